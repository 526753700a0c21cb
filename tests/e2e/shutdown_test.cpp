// The kolvane binary asked to end by a signal: SIGTERM and SIGHUP switch the machine off at its
// next poll, the exit procedures run (the directory files are completed there) and the final
// screen dump is written; the exit code is 128 + the signal.
#include <signal.h>

#include <thread>

#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;

class ShutdownTest : public e2e::ProgramTest, public ::testing::WithParamInterface<int> {
 protected:
  ShutdownTest() : e2e::ProgramTest("shutdown", false) {}
};

TEST_P(ShutdownTest, SignalEndsTheProgramInOrder) {
  const int sig = GetParam();
  std::ofstream(dir_ / "keys.txt") << "wait 600\n";
  const std::string bin = std::string(KOLVANE_BIN_DIR) + "/kolvane";
  const std::string home = this->home().string(), keys = Path("keys.txt"),
                    dump = Path("screen.txt");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(bin.c_str(), bin.c_str(), "--home", home.c_str(), "--frontend", "headless", "--clock",
            "host", "--keys", keys.c_str(), "--dump-screen", dump.c_str(), nullptr);
    ::_exit(127);
  }
  // The program runs on the host clock: once it has written its settings (while it looks for
  // the modem) the machine is on and the signal comes in the middle of its work.
  const fs::path settings = videotex() / "VIDEOTEX.SYS";
  for (int i = 0; i < 1000 && !fs::exists(settings); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(settings));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(pid, sig), 0);
  int status = 0;
  auto start = std::chrono::steady_clock::now();
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the program did not end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not in order";
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
  EXPECT_TRUE(fs::exists(dump));  // written when the machine is switched off
}

INSTANTIATE_TEST_SUITE_P(Signals, ShutdownTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& param_info) {
                           return param_info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
                         });

}  // namespace
