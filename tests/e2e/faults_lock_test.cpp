// Two kolvane programs on one home folder: while the first shows the directory, the second
// says the directory is open in another kolvane and waits for it, its keys still working (F7
// quits); once the first has left it, the second takes the directory over and changes it;
// nothing of either is lost. The first program's machine time is held back by a program on
// its COM2 (exec:sleep), which gives it real time on every wait, so that it keeps the
// directory open for a second or two of real time while the second runs.
#include <sys/stat.h>

#include "tests/e2e/fault_fixture.h"

namespace fault_test {
namespace {

class TwoPrograms : public KolvaneFaults {
 protected:
  // A kolvane in the background; its script and final screen are named after `who`.
  pid_t Start(const std::string& who, const std::string& keys, const std::string& options) {
    std::ofstream(dir_ / (who + ".keys")) << "wait 8\nSpace\nwait 2\n" << keys;
    const std::string line = "exec timeout -s KILL 60 " +
                             Kolvane("--keys " + Path(who + ".keys") + " --dump-screen " +
                                     Path(who + ".txt") + " " + options) +
                             " 2>" + Path(who + ".err") + " </dev/null >/dev/null";
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/bash", "bash", "-c", line.c_str(), nullptr);
      ::_exit(127);
    }
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // True once some process holds an flock on the folder of the directory files.
  bool DirectoryLocked() const {
    struct stat st {};
    if (::stat(videotex().c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    while (std::getline(locks, line))
      if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
        return true;
    return false;
  }
  bool AwaitLock(bool held) const {
    for (int i = 0; i < 1000; ++i) {
      if (DirectoryLocked() == held) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(TwoPrograms, TheSecondWaitsForTheDirectoryThenTakesItOver) {
  Directory("Alpha | 1000 | | 1200/75 7E1 | Prestel\nBeta | 2000 | | 1200/75 7E1 | Prestel\n");
  ASSERT_EQ(Run("").exit_code, 0);  // the first start fills the home
  const std::string slow = "--com2 'exec:sleep 30'";
  // The first adds an entry, then stays on the directory for about two seconds.
  const pid_t first =
      Start("first", "F3\n\"From first\"\nEnter\n\"111\"\nF9\nwait 1\nwait 90\n", slow);
  ASSERT_TRUE(AwaitLock(true)) << "the first program never opened the directory";
  // A second one, started now, is told and can quit from the wait.
  const Outcome quit = Run(Snap("waiting") + "F7\nwait 1\n" + Snap("question") + "Enter\n");
  EXPECT_EQ(quit.exit_code, 0) << quit.err;
  EXPECT_LT(quit.seconds, 5);
  EXPECT_TRUE(Shot("waiting").Has("The directory is open in another kolvane"))
      << Shot("waiting").Text();
  EXPECT_TRUE(Shot("question").Has("Quit kolvane")) << Shot("question").Text();
  // Another waits until the first has left, then adds its own entry.
  const pid_t second = Start("second",
                             Snap("second_waiting") + "wait 150\n" + Snap("second_got") +
                                 "F3\n\"From second\"\nEnter\n\"222\"\nF9\nwait 1\n",
                             slow);
  EXPECT_EQ(Wait(first), 0) << ReadFile(dir_ / "first.err");
  EXPECT_EQ(Wait(second), 0) << ReadFile(dir_ / "second.err");
  EXPECT_TRUE(Shot("second_waiting").Has("Waiting for it")) << Shot("second_waiting").Text();
  EXPECT_TRUE(Shot("second_got").Has("Service directory")) << Shot("second_got").Text();
  EXPECT_TRUE(Shot("second_got").Has("From first")) << Shot("second_got").Text();
  // Both changes are there, and the files open without anything to mend.
  const Outcome check = Run(Snap("list"));
  ASSERT_EQ(check.exit_code, 0) << check.err;
  const Screen list = Shot("list");
  for (const char* name : {"Alpha", "Beta", "From first", "From second"})
    EXPECT_TRUE(list.Has(name)) << name << "\n" << list.Text();
  EXPECT_TRUE(list.Has("Choose a service")) << list.Text();  // no notice of a mended file
}

}  // namespace
}  // namespace fault_test
