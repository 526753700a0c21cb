// The directory killed at random moments: a child process makes random changes (add, rename,
// change the number, delete) and tells the test before and after each one; the test kills it
// with SIGKILL, opens the directory (mending it where the kill left it half written) and checks
// that it holds exactly the entries of every change that had completed, the change under way
// either done or not. KOLVANE_CRASH_RUNS sets the number of runs (tools/crash-test.sh).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "directory/directory_files.h"
#include "platform/machine/machine.h"
#include "tests/directory/db_fixture.h"

namespace {

using namespace directory;

// What the directory must hold: name -> number.
using Model = std::map<std::string, std::string>;

struct Change {
  char op = 0;  // 'A' add, 'C' change, 'X' delete
  std::string name, new_name, number;
};

Model Applied(Model m, const Change& c) {
  if (c.op == 'A') m[c.name] = c.number;
  if (c.op == 'C') {
    m.erase(c.name);
    m[c.new_name] = c.number;
  }
  if (c.op == 'X') m.erase(c.name);
  return m;
}

// Every entry of the open directory, through the index, and the check of its files.
Model Held(std::string* fault) {
  Model m;
  std::vector<IndexItem> items;
  *fault = CheckKeyIndex(files.index, &items);
  for (const auto& it : items) {
    DirectoryEntry e = ReadEntry(it.ref);
    if (e.status != 0 || EntryKey(e.name) != it.key) *fault = "item without its entry";
    if (!m.emplace(e.name, e.number).second) *fault = "name twice";
  }
  std::vector<int32_t> chain;
  if (!ReadFreeChain(files.records, chain)) *fault = "free chain";
  if (LiveRecordCount(files.records) != int32_t(items.size())) *fault = "count";
  return m;
}

void Say(int fd, const std::string& line) {
  std::string s = line + "\n";
  ssize_t ignored = ::write(fd, s.data(), s.size());
  (void)ignored;
}

// The child: opens the directory and makes changes until it is killed. Names are unique: an
// entry is E<serial>.
[[noreturn]] void ChildEdits(int fd, uint32_t seed, bool commit) {
  try {
    InitDatabase();
    db.CommitWrites = commit;
    core::app.HomeDirectory = "C:\\";
    OpenDirectory();
    std::vector<std::pair<int32_t, std::string>> live;  // record, name
    ResetPosition(files.index);
    int32_t ref = 0;
    std::string key;
    for (StepForward(files.index, ref, key); db.DbSuccess; StepForward(files.index, ref, key))
      live.push_back({ref, ReadEntry(ref).name});
    Say(fd, "R");
    std::mt19937 rng(seed);
    for (int i = 0; i < 100000; ++i) {
      int roll = int(rng() % 100);
      if (live.size() < 120) roll = roll % 40;       // mostly adds
      if (live.size() > 260) roll = 60 + roll % 40;  // mostly deletes
      DirectoryEntry e = NewEntry();
      std::ostringstream num;
      num << rng() % 100000;
      e.number = num.str();
      if (roll < 40) {
        e.name = "E" + std::to_string(seed) + "." + std::to_string(i);
        Say(fd, "B A " + e.name + " " + e.number);
        int32_t n = 0;
        StoreNewEntry(e, n);
        live.push_back({n, e.name});
      } else {
        size_t pick = rng() % live.size();
        auto [n, name] = live[pick];
        if (roll < 60) {
          e.name = name;  // the number only
          Say(fd, "B C " + name + " " + name + " " + e.number);
          StoreChangedEntry(n, e);
        } else if (roll < 75) {
          e.name = "R" + std::to_string(seed) + "." + std::to_string(i);
          Say(fd, "B C " + name + " " + e.name + " " + e.number);
          StoreChangedEntry(n, e);
          live[pick].second = e.name;
        } else {
          Say(fd, "B X " + name + " -");
          RemoveStoredEntry(n);
          live.erase(live.begin() + long(pick));
        }
      }
      Say(fd, "D");
    }
  } catch (...) {
    Say(fd, "F");
  }
  ::_exit(0);
}

class CrashTest : public db_test::DbTest {};

TEST_F(CrashTest, KilledAtRandomMomentsLosesNoEntry) {
#if defined(__SANITIZE_ADDRESS__)
  int runs = 100;  // the sanitizer build looks for memory faults; the runs take longer there
#else
  int runs = 200;
#endif
  if (const char* r = std::getenv("KOLVANE_CRASH_RUNS")) runs = std::max(1, std::atoi(r));
  std::mt19937 rng(20240611);

  // A directory of 150 entries to start from.
  Model model;
  OpenDirectory();
  for (int i = 0; i < 150; ++i) {
    DirectoryEntry e = NewEntry();
    e.name = "S" + std::to_string(i);  // no spaces: the reports are split at them
    e.number = std::to_string(1000 + i);
    int32_t n = 0;
    StoreNewEntry(e, n);
    model[e.name] = e.number;
  }
  CloseDirectory();

  int kills_mid_change = 0, mended = 0, lost = 0, extra = 0, faults = 0, changes = 0;
  for (int run = 0; run < runs; ++run) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const bool commit = run % 2 == 0;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      ChildEdits(pipe_fds[1], uint32_t(run + 1), commit);
    }
    ::close(pipe_fds[1]);
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    // Read what the child says while it runs; kill it at a random moment, most often after it
    // has opened the directory, sometimes while it still opens (and mends) it.
    std::string said;
    auto drain = [&] {
      char buf[4096];
      for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    };
    const bool wait_ready = rng() % 4 != 0;
    auto start = std::chrono::steady_clock::now();
    while (wait_ready && said.find('R') == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      drain();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 3000);
    while (std::chrono::steady_clock::now() < deadline) {
      drain();
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    drain();
    ::close(pipe_fds[0]);
    ASSERT_EQ(said.find('F'), std::string::npos) << "the child failed";

    // Completed changes update the model; the last one begun and not completed may have
    // happened or not.
    std::istringstream lines(said);
    std::string line;
    Change pending;
    bool in_flight = false;
    while (std::getline(lines, line)) {
      if (line.empty() || line == "R") continue;
      if (line == "D") {
        if (in_flight) model = Applied(model, pending);
        in_flight = false;
        ++changes;
        continue;
      }
      std::istringstream w(line.substr(2));
      pending = Change{};
      pending.op = line[2];
      std::string tag;
      w >> tag;
      if (pending.op == 'A') w >> pending.name >> pending.number;
      if (pending.op == 'C') w >> pending.name >> pending.new_name >> pending.number;
      if (pending.op == 'X') w >> pending.name;
      in_flight = true;
    }
    if (in_flight) ++kills_mid_change;

    InitDatabase();
    OpenDirectory();
    if (!files.notice.empty()) ++mended;
    std::string fault;
    Model held = Held(&fault);
    CloseDirectory();
    if (!fault.empty()) {
      ++faults;
      ADD_FAILURE() << "run " << run << ": " << fault;
    }
    Model done = in_flight ? Applied(model, pending) : model;
    if (held == done) {
      model = done;
    } else if (held != model) {
      for (const auto& [name, number] : model)
        if (!held.count(name) && !done.count(name)) ++lost;
      for (const auto& [name, number] : held)
        if (!model.count(name) && !done.count(name)) ++extra;
      std::string diff;
      for (const auto& [name, number] : held)
        if (!model.count(name) || model.at(name) != number) diff += " +" + name + "=" + number;
      for (const auto& [name, number] : model)
        if (!held.count(name) || held.at(name) != number) diff += " -" + name + "=" + number;
      ADD_FAILURE() << "run " << run << ": the directory does not hold what was stored:" << diff
                    << (in_flight ? " (in flight: " + std::string(1, pending.op) + " " +
                                        pending.name + ")"
                                  : "");
      model = held;
    }
  }
  std::printf(
      "[ crash    ] %d runs, %d changes completed, %d kills during a change, %d opens mended "
      "the files, %d entries lost, %d entries that were never stored, %d damaged files\n",
      runs, changes, kills_mid_change, mended, lost, extra, faults);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(extra, 0);
  EXPECT_GT(kills_mid_change, runs / 3);
  EXPECT_GT(mended, 0);
}

// SIGTERM (kill), SIGHUP (a closed terminal) and SIGINT (Ctrl-C) switch the machine off at its
// next poll: the exit procedures run and the engine completes the files, even changes that
// were still only in the page cache.
TEST_F(CrashTest, EndSignalsCompleteTheFilesThroughTheExitProcedures) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(home / "DATABASE.CDA");
    std::filesystem::remove(home / "DATABASE.CIX");
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      int code = 1;
      try {
        InitDatabase();
        OpenDirectory();
        for (int i = 0; i < 40; ++i) {
          DirectoryEntry e = NewEntry();
          e.name = "Cached" + std::to_string(i);
          auto rec = EncodeEntry(e);
          int32_t n = 0;
          InsertRecord(files.records, n, rec.data());  // not written through
          std::string key = EntryKey(e.name);
          InsertKey(files.index, n, key);
        }
        Say(pipe_fds[1], "R");
        for (;;) {
          platform::Poll();
          platform::NoteEmptyPoll();
        }
      } catch (const platform::PowerOff& e) {
        code = e.code;
      } catch (...) {
      }
      platform::RunExitProcedures();
      ::_exit(code);
    }
    ::close(pipe_fds[1]);
    char c = 0;
    ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1);
    ::close(pipe_fds[0]);
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    InitDatabase();
    OpenDirectory();
    EXPECT_EQ(files.notice, "");  // nothing to mend: the files were complete
    EXPECT_EQ(LiveRecordCount(files.records), 40);
    std::string fault;
    EXPECT_EQ(Held(&fault).size(), 40u);
    EXPECT_EQ(fault, "");
    CloseDirectory();
  }
}

}  // namespace
