// The kolvane binary asked to end by a signal: SIGTERM and SIGHUP switch the machine off at its
// next poll, the exit procedures run (the directory files are completed there) and the final
// screen dump is written; the exit code is 128 + the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class ShutdownTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kolvane-shutdown-" + std::to_string(GetParam()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(ShutdownTest, SignalEndsTheProgramInOrder) {
  const int sig = GetParam();
  std::ofstream(dir_ / "keys.txt") << "wait 600\n";
  const std::string bin = std::string(KOLVANE_BIN_DIR) + "/kolvane";
  const std::string home = (dir_ / "home").string(), keys = (dir_ / "keys.txt").string(),
                    dump = (dir_ / "screen.txt").string();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(bin.c_str(), bin.c_str(), "--home", home.c_str(), "--frontend", "headless", "--clock",
            "host", "--keys", keys.c_str(), "--dump-screen", dump.c_str(), nullptr);
    ::_exit(127);
  }
  // The program runs on the host clock: once it has written its settings (while it looks for
  // the modem) the machine is on and the signal comes in the middle of its work.
  const fs::path settings = dir_ / "home" / "VIDEOTEX" / "VIDEOTEX.SYS";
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
