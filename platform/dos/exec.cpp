// implementation of `exec.h`.
#include "platform/dos/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/pty_console.h"
#include "platform/frontend/frontend.h"
#include "platform/frontend/frontends.h"
#include "platform/machine/clock.h"
#include "platform/machine/host_io.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

extern char** environ;

namespace platform::dos {
namespace {

namespace fs = std::filesystem;

// On the simulated clock machine time runs ahead of a child, which lives in real time, so
// machine time waits for it: up to kFirstOutputWait for the first thing it writes (a shell's
// prompt), and after a command line was sent (a key sequence with a CR) for as long as the
// child goes on writing, until it has been quiet for kChildSettle; meanwhile each idle turn
// gives it up to kChildTurnMs of real time before machine time moves on. Typing alone does not
// wait: the terminal echoes at once.
constexpr uint64_t kFirstOutputWait = 5000000;  // host microseconds
constexpr uint64_t kChildSettle = 500000;
constexpr int kChildTurnMs = 25;
constexpr size_t kToChildLimit = 4096;  // keys waiting for the child; more stay in the BIOS
constexpr int kHangUpGraceMs = 1000;    // a child hung up has this long before SIGKILL

int g_last_exit_code = 0;

enum class Flavour { Bash, Zsh, Ksh, Sh, Other };

std::string BaseName(const std::string& path) {
  std::string b = path.substr(path.find_last_of('/') + 1);
  if (!b.empty() && b[0] == '-') b.erase(0, 1);  // a login shell's name
  return b;
}

Flavour FlavourOf(const std::string& shell) {
  const std::string b = BaseName(shell);
  if (b == "bash") return Flavour::Bash;
  if (b == "zsh") return Flavour::Zsh;
  for (const char* k : {"ksh", "ksh93", "mksh", "lksh", "pdksh", "oksh"})
    if (b == k) return Flavour::Ksh;
  for (const char* s : {"sh", "dash", "ash", "busybox", "yash", "posh"})
    if (b == s) return Flavour::Sh;
  return Flavour::Other;
}

// One literal character in the prompt language of the flavour.
std::string Literal(Flavour f, char32_t c) {
  const std::string u = Utf8(c);
  switch (f) {
    case Flavour::Bash:
      // Bash decodes its backslash escapes first and then expands the result.
      if (c == '\\') return "\\\\\\\\";
      if (c == '$' || c == '`') return "\\\\" + u;
      return u;
    case Flavour::Zsh:
      return c == '%' ? "%%" : u;
    case Flavour::Ksh:
      if (c == '!') return "!!";
      [[fallthrough]];
    default:
      if (c == '\\' || c == '$' || c == '`') return "\\" + u;
      return u;
  }
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A private folder (mode 0700) for what the child is given on disk: the terminfo entry and the
// start-up files that put the prompt in place. Removed when the child has ended.
class SessionFolder {
 public:
  ~SessionFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  bool Make() {
    std::string base;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* v = std::getenv(var);
      std::error_code ec;
      if (v && *v && fs::is_directory(v, ec) && ::access(v, W_OK | X_OK) == 0) {
        base = v;
        break;
      }
    }
    if (base.empty()) base = "/tmp";
    std::string tmpl = base + "/kolvane-shell-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return false;
    path_ = tmpl;
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A word in single quotes for sh, bash and zsh.
std::string SingleQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Start-up files of an interactive shell: the user's own, then the prompt. (Debian's bash
// reads /etc/bash.bashrc before the --rcfile as well.)
std::string BashRc(const std::string& prompt) {
  return "# Written by kolvane for its DOS shell: the user's start-up file, then the prompt.\n"
         "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n"
         "PS1=" +
         SingleQuoted(prompt) + "\n";
}
// zsh reads .zshenv and .zshrc from ZDOTDIR: these run the user's own from the folder they
// are in (KOLVANE_ZDOTDIR, the ZDOTDIR that was set, else HOME), then set the prompt.
constexpr char kZshEnv[] =
    "# Written by kolvane for its DOS shell: the user's .zshenv, then back here for .zshrc.\n"
    "__kolvane_dir=$ZDOTDIR\n"
    "ZDOTDIR=${KOLVANE_ZDOTDIR:-$HOME}\n"
    "[[ -f $ZDOTDIR/.zshenv ]] && source $ZDOTDIR/.zshenv\n"
    "__kolvane_user_dir=$ZDOTDIR\n"
    "ZDOTDIR=$__kolvane_dir\n";
std::string ZshRc(const std::string& prompt) {
  return "# Written by kolvane for its DOS shell: the user's .zshrc, then the prompt.\n"
         "ZDOTDIR=$__kolvane_user_dir\n"
         "unset __kolvane_dir __kolvane_user_dir\n"
         "[[ -f $ZDOTDIR/.zshrc ]] && source $ZDOTDIR/.zshrc\n"
         "PROMPT=" +
         SingleQuoted(prompt) + "\n";
}

// What is started, prepared before the fork.
struct Launch {
  std::string path;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=value
  std::string folder;            // host folder to start in
  std::string banner;            // CP437 text written before the start
};

// The host environment without the names in `drop`, then `add`.
std::vector<std::string> Environment(const std::vector<std::string>& drop,
                                     const std::vector<std::string>& add) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const std::string& d : drop) dropped = dropped || d == name;
    for (const std::string& a : add)
      dropped = dropped || a.compare(0, name.size() + 1, name + "=") == 0;
    if (!dropped) out.push_back(entry);
  }
  out.insert(out.end(), add.begin(), add.end());
  return out;
}

// Fills `l` for the command interpreter with the tail; 0 or a DOS error code.
int ShellLaunch(const std::string& params, bool pty, const SessionFolder& session, Launch& l) {
  l.path = HostShell();
  const Flavour flavour = FlavourOf(l.path);
  l.argv = {BaseName(l.path)};
  std::vector<std::string> drop = {"PS1", "PROMPT"}, add;
  size_t start = params.find_first_not_of(" \t");
  std::string tail = start == std::string::npos ? "" : params.substr(start);
  const bool command = tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c');
  std::optional<ShellPrompt> prompt;
  if (auto dos_prompt = GetEnv("PROMPT")) {
    prompt = HostShellPrompt(l.path, *dos_prompt);
    add.push_back(prompt->variable + "=" + prompt->value);
    if (!command) l.banner = prompt->banner;
  }
  std::string error;
  if (command) {
    const size_t b = tail.find_first_not_of(" \t", 2);
    l.argv.push_back("-c");
    l.argv.push_back(b == std::string::npos ? "" : tail.substr(b));
  } else if (flavour == Flavour::Bash && prompt) {
    const std::string rc = session.path() + "/bashrc";
    if (!WriteWholeFile(rc, BashRc(prompt->value), &error)) return kNotEnoughMemory;
    l.argv.push_back("--rcfile");
    l.argv.push_back(rc);
  } else if (flavour == Flavour::Zsh && prompt) {
    if (!WriteWholeFile(session.path() + "/.zshenv", kZshEnv, &error) ||
        !WriteWholeFile(session.path() + "/.zshrc", ZshRc(prompt->value), &error))
      return kNotEnoughMemory;
    drop.push_back("ZDOTDIR");
    drop.push_back("KOLVANE_ZDOTDIR");
    if (const char* z = std::getenv("ZDOTDIR")) add.push_back(std::string("KOLVANE_ZDOTDIR=") + z);
    add.push_back("ZDOTDIR=" + session.path());
  }
  if (pty) {
    for (const char* name : {"TERM", "TERMINFO", "COLUMNS", "LINES"}) drop.push_back(name);
    add.push_back(std::string("TERM=") + kPtyTerminalType);
    add.push_back("TERMINFO=" + session.path() + "/terminfo");
  }
  l.env = Environment(drop, add);
  return 0;
}

// Fills `l` for another program (a DOS path of a host executable); 0 or a DOS error code.
int ProgramLaunch(const std::string& program, const std::string& params, bool pty,
                  const SessionFolder& session, Launch& l) {
  auto host = HostPath(program);
  if (!host) return kPathNotFound;
  std::error_code ec;
  if (!fs::is_regular_file(*host, ec)) return kFileNotFound;
  l.path = *host;
  l.argv = {BaseName(*host)};
  for (const std::string& w : Words(params)) l.argv.push_back(w);
  std::vector<std::string> drop, add;
  if (pty) {
    drop = {"TERM", "TERMINFO", "COLUMNS", "LINES"};
    add = {std::string("TERM=") + kPtyTerminalType, "TERMINFO=" + session.path() + "/terminfo"};
  }
  l.env = Environment(drop, add);
  return 0;
}

// How the child is joined to its terminal.
struct Terminal {
  int in = -1, out = -1;
  bool new_session = false;  // a pseudo-terminal: the child leads a session on it
  bool own_group = false;    // the host terminal with job control: the child's own group leads
};

// Starts the child; its pid, or -1 with the errno of what failed in *error. Everything the
// child needs is made before the fork, which is followed only by async-signal-safe calls.
pid_t Spawn(const Launch& l, const Terminal& t, int* error) {
  std::vector<char*> argv, envp;
  for (const std::string& a : l.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *error = errno;
    return -1;
  }
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);  // no handler of ours runs in the child
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto fail = [&](int e) {
      ssize_t ignored = ::write(report[1], &e, sizeof e);
      (void)ignored;
      ::_exit(127);
    };
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
    if (t.new_session) {
      if (::setsid() < 0 || ::ioctl(t.in, TIOCSCTTY, 0) != 0) fail(errno);
    } else if (t.own_group) {
      ::setpgid(0, 0);
      ::tcsetpgrp(t.in, ::getpid());  // SIGTTOU is blocked here
    }
    if (::dup2(t.in, 0) < 0 || ::dup2(t.out, 1) < 0 || ::dup2(t.out, 2) < 0) fail(errno);
    if (::chdir(l.folder.c_str()) != 0) fail(errno);
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(l.path.c_str(), argv.data(), envp.data());
    fail(errno);
  }
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    *error = fork_errno;
    return -1;
  }
  if (t.own_group) ::setpgid(pid, pid);
  int child_errno = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == ssize_t(sizeof child_errno)) {
    ::waitpid(pid, nullptr, 0);
    *error = child_errno;
    return -1;
  }
  return pid;
}

// Gives the terminal's foreground to a process group, as a job-control shell does.
void Foreground(int fd, pid_t group) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &before);
  ::tcsetpgrp(fd, group);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The running child as a source of the machine's idle wait: its pidfd (where the kernel has
// them) is readable when it ends.
class Child : public EventSource {
 public:
  // job_control: stops are answered with the foreground and SIGCONT; leads_group: the child
  // leads a process group of its own, which a hang-up reaches whole.
  Child(pid_t pid, bool job_control, bool leads_group, int tty)
      : pid_(pid), job_control_(job_control), leads_group_(leads_group), tty_(tty) {
#ifdef SYS_pidfd_open
    pidfd_ = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    AddEventSource(this);
  }
  ~Child() override {
    RemoveEventSource(this);
    if (!done_) HangUp();
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  int Fd() const override {
    return done_ ? -1 : pidfd_;
  }
  bool Live() const override {
    return !done_;
  }
  int PollFd() const {
    return Fd();
  }

  // True once the child has ended. A child stopped by the terminal (job control) goes on.
  bool Ended() {
    if (done_) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG | (job_control_ ? WUNTRACED : 0));
    if (r == pid_ && WIFSTOPPED(status)) {
      Foreground(tty_, pid_);
      ::kill(-pid_, SIGCONT);
    } else if (r == pid_ || (r < 0 && errno == ECHILD)) {
      done_ = true;
      g_last_exit_code = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    return done_;
  }

 private:
  // The machine is going off with the child still there: hang it up, give it a moment, then
  // end it.
  void HangUp() {
    const pid_t group = leads_group_ ? -pid_ : pid_;
    ::kill(group, SIGHUP);
    ::kill(group, SIGCONT);
    for (int waited = 0; waited < kHangUpGraceMs; waited += 10) {
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) return;
      ::usleep(10000);
    }
    ::kill(group, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  pid_t pid_;
  bool job_control_, leads_group_;
  int tty_;
  int pidfd_ = -1;
  bool done_ = false;
};

// The pseudo-terminal: its master as a source of the machine's idle wait.
class Pty : public EventSource {
 public:
  ~Pty() override {
    RemoveEventSource(this);
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  // 0 or the errno of what failed.
  int Open(int cols, int rows) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0) return errno;
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0)
      return errno;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return errno;
    termios t;
    if (::tcgetattr(slave_, &t) == 0) {
      t.c_cc[VERASE] = 0x08;  // Backspace sends BS, as the terminal type says
      t.c_iflag |= IUTF8;
      ::tcsetattr(slave_, TCSANOW, &t);
    }
    winsize ws{};
    ws.ws_col = uint16_t(cols);
    ws.ws_row = uint16_t(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);
    AddEventSource(this);
    return 0;
  }
  int slave() const { return slave_; }
  void CloseSlave() {
    ::close(slave_);
    slave_ = -1;
  }
  int Fd() const override { return closed_ ? -1 : master_; }
  bool Live() const override { return !closed_; }

  // Moves keys to the child and its output to the screen.
  struct Moved {
    bool keys = false, command = false, output = false;
  };
  Moved Transfer() {
    Moved moved;
    while (KeyBufferCount() > 0 && to_child_.size() < kToChildLimit)
      to_child_ += TerminalBytesOfKey(TakeKey());
    while (!to_child_.empty() && !closed_) {
      const ssize_t n = ::write(master_, to_child_.data(), to_child_.size());
      if (n <= 0) break;  // the child's input is full: the rest waits
      moved.command = moved.command || to_child_.find('\r') < size_t(n);
      to_child_.erase(0, size_t(n));
      moved.keys = true;
    }
    moved.output = ReadOutput();
    return moved;
  }

  // What the child has written so far, onto the screen; true when there was some.
  bool ReadOutput() {
    bool got = false;
    char buf[4096];
    while (!closed_) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        WriteStdout(filter_.Feed(std::string_view(buf, size_t(n))));
        got = true;
        if (size_t(n) < sizeof buf) break;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
      closed_ = true;  // EIO: nothing has the terminal open any more
    }
    return got;
  }

 private:
  int master_ = -1, slave_ = -1;
  bool closed_ = false;
  std::string to_child_;
  ConsoleFilter filter_;
};

// Lets machine time pass while the child runs; see kFirstOutputWait.
class ChildTime {
 public:
  void Output() {
    wrote_ = true;
    if (awaiting_) last_ = HostMicros();
  }
  void Command() {
    awaiting_ = true;
    last_ = HostMicros();
  }
  void IdleTurn(int child_fd) {
    const uint64_t now = HostMicros();
    int wait_ms = 0;
    if (!wrote_ && now - start_ < kFirstOutputWait)
      wait_ms = int((kFirstOutputWait - (now - start_)) / 1000) + 1;
    else if (awaiting_ && now - last_ < kChildSettle)
      wait_ms = kChildTurnMs;
    else
      awaiting_ = false;
    if (ClockIsSimulated() && child_fd >= 0 && wait_ms > 0) {
      pollfd p{child_fd, POLLIN, 0};
      ::poll(&p, 1, wait_ms);
    }
    IdleWait(UINT64_MAX);
  }

 private:
  uint64_t start_ = HostMicros(), last_ = HostMicros();
  bool wrote_ = false, awaiting_ = true;
};

// Runs the machine until the child has ended; `pty` moves its terminal's bytes when given.
void RunMachineWhile(Child& child, Pty* pty) {
  ChildTime time;
  if (!pty) time.Output();  // what it writes is not seen: only the settling time of the start
  while (!child.Ended()) {
    Poll();
    if (pty) {
      const Pty::Moved moved = pty->Transfer();
      if (moved.output) time.Output();
      if (moved.command) time.Command();
      if (moved.output || moved.keys) continue;
    }
    if (KeyBufferCount() == 0) BeginKeyWait();  // a used-up headless key script ends here
    time.IdleTurn(pty ? pty->Fd() : child.PollFd());
  }
  if (pty) pty->ReadOutput();  // what it wrote last
}

// The child on a pseudo-terminal drawn onto the text screen.
int RunOnPty(Launch& l, const SessionFolder& session) {
  std::string error;
  if (!WriteTerminfo(session.path() + "/terminfo", &error)) return kNotEnoughMemory;
  Pty pty;
  const int cols = std::max<int>(1, Read16(0x40, bda::kColumns));
  const int rows = Read8(0x40, bda::kRows) + 1;
  if (pty.Open(cols, rows) != 0) return kNotEnoughMemory;  // no pseudo-terminal to be had
  if (!l.banner.empty()) WriteStdout(l.banner + "\r\n");
  Terminal t;
  t.in = t.out = pty.slave();
  t.new_session = true;
  int e = 0;
  const pid_t pid = Spawn(l, t, &e);
  pty.CloseSlave();
  if (pid < 0) return ErrnoToDos(e);
  Child child(pid, /*job_control=*/false, /*leads_group=*/true, -1);
  RunMachineWhile(child, &pty);
  return 0;
}

// The child on the host terminal, lent by the tty front end.
int RunOnHostTerminal(Frontend& front, Launch& l) {
  if (!l.banner.empty()) WriteStdout(l.banner + "\r\n");
  Terminal t;
  if (!front.LendTerminal(&t.in, &t.out)) return kAccessDenied;
  // Job control as a shell does it, when kolvane has the terminal's foreground to give.
  t.own_group = ::tcgetpgrp(t.in) == ::getpgrp();
  struct GiveBack {
    Frontend& front;
    int tty;
    bool group;
    ~GiveBack() {
      if (group) Foreground(tty, ::getpgrp());
      front.TakeTerminalBack();
    }
  } give_back{front, t.in, t.own_group};
  int e = 0;
  const pid_t pid = Spawn(l, t, &e);
  if (pid < 0) return ErrnoToDos(e);
  if (t.own_group) Foreground(t.in, pid);
  Child child(pid, t.own_group, t.own_group, t.in);
  RunMachineWhile(child, nullptr);
  return 0;
}

}  // namespace

std::string HostShell() {
  auto shell = GetEnv("SHELL");
  return shell && !shell->empty() ? *shell : "/bin/sh";
}

ShellPrompt HostShellPrompt(const std::string& shell_path, const std::string& dos_prompt) {
  const Flavour flavour = FlavourOf(shell_path);
  const Flavour form = flavour == Flavour::Other ? Flavour::Sh : flavour;
  ShellPrompt p;
  p.variable = flavour == Flavour::Zsh ? "PROMPT" : "PS1";
  size_t last_literal = std::string::npos;  // where the last literal character starts
  bool first_line = true;
  auto literal = [&](char32_t c, uint8_t pc) {
    last_literal = p.value.size();
    p.value += Literal(form, c);
    if (first_line) p.banner += char(pc);
  };
  for (size_t i = 0; i < dos_prompt.size(); ++i) {
    const uint8_t b = uint8_t(dos_prompt[i]);
    if (b != '$') {
      literal(Cp437ToUnicode(b), b);
      continue;
    }
    if (++i >= dos_prompt.size()) break;
    switch (std::toupper(static_cast<unsigned char>(dos_prompt[i]))) {
      case 'P':
        p.value += form == Flavour::Zsh ? "%/" : "$PWD";
        last_literal = std::string::npos;
        break;
      case 'G':
        literal('>', '>');
        break;
      case 'L':
        literal('<', '<');
        break;
      case 'B':
        literal('|', '|');
        break;
      case 'Q':
        literal('=', '=');
        break;
      case '$':
        literal('$', '$');
        break;
      case 'E':
        literal(0x1B, 0x1B);
        break;
      case '_':
        p.value += '\n';
        first_line = false;
        last_literal = std::string::npos;
        break;
      case 'H':
        if (last_literal != std::string::npos) p.value.erase(last_literal);
        if (first_line && !p.banner.empty()) p.banner.pop_back();
        last_literal = std::string::npos;
        break;
      case 'T':
        p.value += form == Flavour::Bash ? "\\t" : form == Flavour::Zsh ? "%*" : "";
        break;
      case 'D':
        p.value += form == Flavour::Bash ? "\\d" : form == Flavour::Zsh ? "%D{%a %m/%d/%Y}" : "";
        break;
      default:
        break;  // $N, $V and unknown metastrings show nothing
    }
  }
  while (!p.banner.empty() && p.banner.back() == ' ') p.banner.pop_back();
  if (flavour != Flavour::Other) p.banner.clear();
  return p;
}

int LastExitCode() {
  return g_last_exit_code;
}

int Exec(const std::string& program, const std::string& params) {
  g_last_exit_code = 0;
  Frontend* front = ActiveFrontend();
  // The tty front end lends its terminal; the others show a pseudo-terminal on the screen.
  const bool on_host_terminal = front && Options().frontend == FrontendKind::Tty;
  SessionFolder session;
  if (!session.Make()) return kNotEnoughMemory;
  Launch l;
  auto folder = HostPath(GetCurDir());
  if (!folder) return kPathNotFound;
  l.folder = *folder;
  const auto comspec = GetEnv("COMSPEC");
  int r = comspec && SameIgnoringCase(program, *comspec)
              ? ShellLaunch(params, !on_host_terminal, session, l)
              : ProgramLaunch(program, params, !on_host_terminal, session, l);
  if (r != 0) return r;
  return on_host_terminal ? RunOnHostTerminal(*front, l) : RunOnPty(l, session);
}

}  // namespace platform::dos
