// The directory under two programs at once (child processes of the test, each a machine of
// its own on the same folder): while one has it open, the other's OpenDirectory opens nothing
// and says the directory is in use; two programs that take turns adding entries, each
// opening, changing and closing as the directory screen does, lose none and leave the files
// whole.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "directory/directory_files.h"
#include "tests/directory/db_fixture.h"

namespace {

using namespace directory;

class LockTest : public db_test::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    db.CommitWrites = false;  // the lock is what is tested, not the disk's speed
  }
};

// A byte on a pipe: one process tells the other it may go on.
void Signal(int fd) {
  const char c = 1;
  ssize_t ignored = ::write(fd, &c, 1);
  (void)ignored;
}
void AwaitSignal(int fd) {
  char c;
  ssize_t ignored = ::read(fd, &c, 1);
  (void)ignored;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

std::set<std::string> Names() {
  std::set<std::string> names;
  std::vector<IndexItem> items;
  EXPECT_EQ(CheckKeyIndex(files.index, &items), "");
  for (const auto& it : items) names.insert(ReadEntry(it.ref).name);
  EXPECT_EQ(LiveRecordCount(files.records), int32_t(items.size()));
  return names;
}

TEST_F(LockTest, TheSecondProgramFindsTheDirectoryInUseUntilTheFirstClosesIt) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The second program: refused while the first has it open, then it opens and adds.
    AwaitSignal(to_child[0]);
    OpenDirectory();
    const bool refused = files.in_use && !files.open;
    Signal(to_parent[1]);
    AwaitSignal(to_child[0]);
    OpenDirectory();
    if (files.in_use || !files.open) ::_exit(2);
    DirectoryEntry e = NewEntry();
    e.name = "Second";
    int32_t n = 0;
    StoreNewEntry(e, n);
    CloseDirectory();
    ::_exit(refused ? 0 : 1);
  }
  OpenDirectory();
  ASSERT_TRUE(files.open);
  ASSERT_FALSE(files.in_use);
  DirectoryEntry e = NewEntry();
  e.name = "First";
  int32_t n = 0;
  StoreNewEntry(e, n);
  Signal(to_child[1]);
  AwaitSignal(to_parent[0]);  // the child tried while the directory was open here
  CloseDirectory();
  Signal(to_child[1]);
  EXPECT_EQ(ExitCodeOf(pid), 0) << "1: not refused while in use; 2: not opened after";
  OpenDirectory();
  EXPECT_EQ(Names(), (std::set<std::string>{"First", "Second"}));
  CloseDirectory();
}

TEST_F(LockTest, TwoProgramsTakingTurnsLoseNoEntry) {
  constexpr int kEach = 60;
  std::vector<pid_t> children;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  for (int who = 0; who < 2; ++who) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      AwaitSignal(start[0]);
      int refusals = 0;
      for (int i = 0; i < kEach;) {
        OpenDirectory();
        if (files.in_use) {
          ++refusals;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        DirectoryEntry e = NewEntry();
        e.name = "P" + std::to_string(who) + "-" + std::to_string(i++);
        int32_t n = 0;
        StoreNewEntry(e, n);
        CloseDirectory();
      }
      ::_exit(refusals > 0 ? 0 : 3);  // 3: they never met, the test proved nothing
    }
    children.push_back(pid);
  }
  Signal(start[1]);
  Signal(start[1]);
  int met = 0;
  for (pid_t pid : children) {
    const int code = ExitCodeOf(pid);
    EXPECT_TRUE(code == 0 || code == 3) << code;
    met += code == 0;
  }
  OpenDirectory();
  ASSERT_TRUE(files.notice.empty()) << files.notice;  // nothing to mend
  const std::set<std::string> names = Names();
  CloseDirectory();
  EXPECT_EQ(names.size(), size_t(2 * kEach));
  for (int who = 0; who < 2; ++who)
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(names.count("P" + std::to_string(who) + "-" + std::to_string(i)));
  RecordProperty("programs_that_met_a_refusal", met);
}

}  // namespace
