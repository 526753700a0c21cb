// The kolvane program ended from outside at any screen: SIGTERM and SIGHUP sent while it shows
// the directory, the menu, the settings, a half-typed entry, an information page, the quit
// question, a print job still open, and the Videotex terminal on a call with a capture open;
// and its terminal closed under it, with and without the hang-up signal reaching it. It runs
// in the tty front end on a terminal of the test's own (a pseudo-terminal). Each time it ends
// in order: exit code 128 + the signal, the terminal back as it was (out of raw mode, the
// alternate screen left), the capture and the print job complete, the call hung up (the
// service sees the connection closed), the directory and settings files whole.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <mutex>

#include "tests/e2e/fault_fixture.h"

namespace fault_test {
namespace {

struct ScreenCase {
  const char* name;
  const char* keys;  // from the directory to the screen
  bool call;         // the directory's only entry dials a service that stays silent
};

const ScreenCase kScreens[] = {
    {"directory", "", false},
    {"menu", "F6\nwait 1\n", false},
    {"settings", "F6\nF2\nDown\nSpace\nwait 1\n", false},
    {"entry_form", "F3\n\"Half typ\"\n", false},
    {"information_page", "F10\nwait 1\n", false},
    {"quit_question", "F7\nwait 1\n", false},
    {"print_job", "F5\nwait 1\n", false},
    {"videotex_capture", "Enter\nwait 30\nF1\nwait 1\n\"sig\"\nEnter\nwait 2\nEnter\nwait 2\n",
     true},
};

// kolvane in the tty front end on a pseudo-terminal; what it writes there is read all along
// (a terminal that is not read would stop it).
class TtyRun {
 public:
  TtyRun(const std::vector<std::string>& argv, bool controlling, const fs::path& err) {
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    ::tcgetattr(slave_, &before_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      if (controlling) ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(e, 2);
      ::close(master_);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::setenv("TERM", "xterm-256color", 1);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    reader_ = std::thread([this] {
      char buf[8192];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mu_);
        out_.append(buf, size_t(n));
      }
    });
  }
  ~TtyRun() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  pid_t pid() const { return pid_; }
  // The terminal closed: the test's side of it goes away.
  void CloseTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    ::close(master_);
    master_ = -1;
  }
  // The exit status once it has ended within the real time given; -1 when it did not.
  int WaitEnd(double seconds, int* signal = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mu_);
    return out_;
  }
  // The terminal's modes now, and as they were before the program started.
  termios Now() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  const termios& Before() const { return before_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios before_{};
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string out_;
};

class EndedFromOutside : public KolvaneFaults {
 protected:
  // A home filled by a first run, with one entry that dials `port` (0: no service).
  void Prepare(int port) {
    Directory("Silent service | 7000 | | 1200/75 7E1 | Prestel\n");
    Phonebook(port ? "7000 tcp:127.0.0.1:" + std::to_string(port) + "\n" : "");
    ASSERT_EQ(Run("").exit_code, 0);
    records_ = ReadFile(videotex() / "DATABASE.CDA");
    settings_ = ReadFile(videotex() / "VIDEOTEX.SYS");
  }
  // kolvane on the tty front end with the keys, then a long wait; a program on COM2 gives it
  // real time on each wait, so that the wait lasts while the test acts.
  std::unique_ptr<TtyRun> StartAt(const std::string& keys, bool controlling = true) {
    std::ofstream(dir_ / "keys.txt") << "wait 8\nSpace\nwait 2\n"
                                     << keys << Snap("at") << "wait 3600\n";
    fs::remove(dir_ / "at.txt");
    auto run = std::make_unique<TtyRun>(
        std::vector<std::string>{
            std::string(KOLVANE_BIN_DIR) + "/kolvane", "--home", home().string(), "--frontend",
            "tty", "--clock", "simulated", "--keys", (dir_ / "keys.txt").string(), "--dump-screen",
            (dir_ / "screen.txt").string(), "--com2", "exec:sleep 120", "--tty-graphics", "mosaic"},
        controlling, dir_ / "stderr.txt");
    return run;
  }
  bool AwaitScreen() {
    for (int i = 0; i < 3000 && !fs::exists(dir_ / "at.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(dir_ / "at.txt");
  }
  // What every ending leaves: the files as a finished program leaves them.
  void CheckFilesWhole() {
    EXPECT_FALSE(fs::exists(videotex() / "DATABASE.JNL"));
    EXPECT_FALSE(fs::exists(videotex() / "VIDEOTEX.$$$"));
    EXPECT_TRUE(ReadFile(videotex() / "DATABASE.CDA") == records_) << "the directory changed";
    const std::string settings = ReadFile(videotex() / "VIDEOTEX.SYS");
    EXPECT_EQ(settings.size(), 1594u);
    EXPECT_TRUE(settings == settings_) << "the settings changed";
    for (const auto& e : fs::recursive_directory_iterator(home()))
      EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
  }
  void CheckTerminalGivenBack(TtyRun& run) {
    const termios now = run.Now(), before = run.Before();
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(now.c_iflag & ICRNL, before.c_iflag & ICRNL);
    EXPECT_EQ(now.c_oflag & OPOST, before.c_oflag & OPOST);
    // The reader thread may not have taken the program's last bytes off the terminal yet.
    auto left_after_entered = [](const std::string& o) {
      const size_t e = o.rfind("\x1b[?1049h"), l = o.rfind("\x1b[?1049l");
      return e != std::string::npos && l != std::string::npos && l > e;
    };
    for (int i = 0; i < 500 && !left_after_entered(run.Output()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string out = run.Output();
    const size_t entered = out.rfind("\x1b[?1049h"), left = out.rfind("\x1b[?1049l");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_TRUE(left != std::string::npos && left > entered) << "the alternate screen was not left";
  }
  std::string records_, settings_;
};

class AtEveryScreen : public EndedFromOutside,
                      public ::testing::WithParamInterface<std::tuple<int, ScreenCase>> {};

TEST_P(AtEveryScreen, TheProgramEndsInOrder) {
  const auto [sig, screen] = GetParam();
  const int port = screen.call ? StartPeer("silent") : 0;
  Prepare(port);
  auto run = StartAt(screen.keys);
  ASSERT_TRUE(AwaitScreen()) << "the program never reached the screen: "
                             << ReadFile(dir_ / "stderr.txt");
  ASSERT_EQ(::kill(run->pid(), sig), 0);
  int by_signal = 0;
  const int code = run->WaitEnd(20, &by_signal);
  ASSERT_EQ(by_signal, 0) << "ended by the signal itself, not in order";
  EXPECT_EQ(code, 128 + sig) << ReadFile(dir_ / "stderr.txt");
  EXPECT_TRUE(fs::exists(dir_ / "screen.txt"));  // the machine was switched off in order
  CheckTerminalGivenBack(*run);
  CheckFilesWhole();
  if (std::string(screen.name) == "print_job") {
    // The job that was still open is complete, under its own name.
    const fs::path job = home() / "PRINTOUT" / "LPT1-001.PRN";
    ASSERT_TRUE(fs::exists(job));
    EXPECT_NE(ReadFile(job).find("Silent service"), std::string::npos);
    for (const auto& e : fs::directory_iterator(home() / "PRINTOUT"))
      EXPECT_EQ(e.path().filename().string().rfind("LPT1-", 0), 0u) << e.path();
  }
  if (screen.call) {
    // The capture holds the Enter's mark and is closed; the call is hung up.
    EXPECT_EQ(ReadFile(videotex() / "SIG.PRE"), "\xFF");
    const auto report = PeerReport(port);
    EXPECT_EQ(report.at("received"), 1);
    EXPECT_EQ(report.at("caller_closed"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, AtEveryScreen,
    ::testing::Combine(::testing::Values(SIGTERM, SIGHUP), ::testing::ValuesIn(kScreens)),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param) == SIGTERM ? "SIGTERM_" : "SIGHUP_") +
             std::get<1>(param_info.param).name;
    });

class ClosedTerminal : public EndedFromOutside, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosedTerminal, EndsTheProgramAsAHangUp) {
  // Controlling: the system sends SIGHUP when the terminal closes. Not controlling (started
  // with setsid): no signal comes, only a terminal that reads as hung up.
  const int port = StartPeer("silent");
  Prepare(port);
  auto run = StartAt(kScreens[7].keys, GetParam());
  ASSERT_TRUE(AwaitScreen()) << ReadFile(dir_ / "stderr.txt");
  run->CloseTerminal();
  int by_signal = 0;
  const int code = run->WaitEnd(20, &by_signal);
  ASSERT_NE(code, -1) << "still running after its terminal was closed";
  EXPECT_EQ(by_signal, 0);
  EXPECT_EQ(code, 128 + SIGHUP);
  CheckFilesWhole();
  EXPECT_EQ(ReadFile(videotex() / "SIG.PRE"), "\xFF");
  EXPECT_EQ(PeerReport(port).at("caller_closed"), 1);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ClosedTerminal, ::testing::Bool(), [](const auto& param_info) {
  return std::string(param_info.param ? "Controlling" : "Setsid");
});

}  // namespace
}  // namespace fault_test
