// The tty front end: the PC's text screen on the host terminal (alternate screen, raw mode),
// CP437 shown as Unicode, colours by SGR, only changed cells redrawn; graphics screens through
// the terminal graphics piece; keys decoded from the terminal's escape sequences. The terminal
// is restored on every way out: Stop, exit, fatal signals and crashes; it is lent to a program
// that runs on it (the DOS shell) and taken back afterwards.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontend/frontends.h"
#include "platform/frontend/tty_graphics.h"
#include "platform/frontend/tty_keys.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/video/console_internal.h"
#include "platform/video/video.h"

namespace platform {
namespace {

// Input is read when the machine's idle wait finds the terminal readable; while the program
// is busy and never idles, Pump reads it at this interval (host microseconds).
constexpr uint64_t kInputEvery = 40000;
constexpr uint64_t kTextFrameEvery = 33000;  // at most ~30 text redraws a second
constexpr uint64_t kGraphicsFrameEvery = 200000;
constexpr uint64_t kIdleFrameGap = 8000;   // least time between frames shown when idle
constexpr uint64_t kLoneEscDelay = 50000;  // machine time before a lone ESC is the Esc key

constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";

// What the signal handlers need, kept where they can reach it without locks.
struct TermRestore {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
};
TermRestore g_term;
volatile sig_atomic_t g_resized = 0;
bool g_handlers_installed = false;

void RestoreTerminalNow() {
  if (!g_term.active) return;
  g_term.active = 0;
  ssize_t ignored = ::write(g_term.fd, kLeave, sizeof kLeave - 1);
  (void)ignored;
  ::tcsetattr(g_term.fd, TCSADRAIN, &g_term.saved);
}

void OnFatalSignal(int sig) {
  RestoreTerminalNow();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnResize(int) {
  g_resized = 1;
}

void InstallHandlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  std::atexit(RestoreTerminalNow);
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
    sigaction(sig, &sa, nullptr);
  struct sigaction wa {};
  wa.sa_handler = OnResize;
  sigemptyset(&wa.sa_mask);
  wa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &wa, nullptr);
}

constexpr uint8_t kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class TtyFrontend : public Frontend {
 public:
  ~TtyFrontend() override { Stop(); }

  void Start() override {
    in_ = STDIN_FILENO;
    out_ = STDOUT_FILENO;
    if (!isatty(in_) || !isatty(out_)) {
      own_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (own_ < 0) throw std::runtime_error("the tty front end needs a terminal");
      in_ = out_ = own_;
    }
    termios t;
    if (::tcgetattr(in_, &t) != 0) throw std::runtime_error("cannot read the terminal modes");
    g_term.saved = t;
    g_term.fd = in_;
    InstallHandlers();
    input_.owner = this;
    AddEventSource(&input_);
    if (!EnterRawMode()) throw std::runtime_error("cannot set raw mode");
    const char* ct = std::getenv("COLORTERM");
    truecolor_ = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
    try {
      graphics_mode_ = ParseTtyGraphicsMode(Options().tty_graphics);
    } catch (const std::invalid_argument&) {
      graphics_mode_ = TtyGraphicsMode::Auto;
    }
    Emit(kEnter);
    ReadSize();
    full_ = true;
  }

  void Stop() override {
    RemoveEventSource(&input_);
    if (g_term.active && g_term.fd == in_) {
      RestoreTerminalNow();
      Emit(LeftOnScreen());
    }
    if (own_ >= 0) {
      ::close(own_);
      own_ = -1;
    }
  }

  bool LendTerminal(int* in, int* out) override {
    if (!g_term.active || g_term.fd != in_) return false;
    RemoveEventSource(&input_);
    RestoreTerminalNow();
    Emit(LeftOnScreen());
    pending_.clear();
    esc_since_ = 0;
    lent_ = true;
    *in = in_;
    *out = out_;
    return true;
  }

  void TakeTerminalBack() override {
    if (!lent_) return;
    lent_ = false;
    EnterRawMode();
    AddEventSource(&input_);
    Emit(kEnter);
    ReadSize();
    full_ = true;
    in_graphics_ = false;
  }

  // The terminal has no speaker: a tone after a pause rings its bell once.
  void Tone(uint32_t hz) override {
    uint64_t now = HostMicros();
    if (hz && g_term.active && now - last_tone_ > 300000) Emit("\a");
    if (hz) last_tone_ = now;
  }

  // Only what changed goes out: text cells that differ from what the terminal shows, and of
  // a graphics screen the mosaic cells or picture strips that differ. A redraw that has to
  // wait for the frame interval is a deadline of the machine's idle wait.
  void Pump() override {
    // The terminal was closed under the program (its hang-up signal did not reach it: a
    // program started with setsid, say): it ends as on SIGHUP instead of spinning on a
    // descriptor that is always readable and never gives a byte.
    if (gone_) throw PowerOff{128 + SIGHUP};
    if (!g_term.active) return;
    uint64_t now = HostMicros();
    if (now - last_input_ >= kInputEvery || esc_since_) ReadInput();
    if (Changed()) frame_pending_ = true;
    if (frame_pending_ && now - last_frame_ >= FrameEvery()) {
      frame_pending_ = false;
      last_frame_ = now;
      Draw();
    }
  }

  // The program has nothing more to do for now: what it drew is shown at once (a key's echo
  // waits for no frame interval), unless a frame went out only just before.
  void BeforeWait() override {
    if (!g_term.active || !frame_pending_) return;
    const uint64_t now = HostMicros();
    if (now - last_frame_ >= kIdleFrameGap) {
      frame_pending_ = false;
      last_frame_ = now;
      Draw();
    }
  }

  uint64_t NextDeadline() const override {
    if (!g_term.active || !frame_pending_) return UINT64_MAX;
    const uint64_t host_due = last_frame_ + FrameEvery(), host_now = HostMicros();
    return NowMicros() + (host_due > host_now ? host_due - host_now : 0);
  }

 private:
  static uint64_t FrameEvery() {
    return (Video().graphics || Video().hercules_graphics) ? kGraphicsFrameEvery : kTextFrameEvery;
  }

  // The terminal as a source of the machine's idle wait: readable input, and the moment a
  // lone ESC becomes the Esc key.
  struct Input : EventSource {
    TtyFrontend* owner = nullptr;
    int Fd() const override { return owner->in_; }
    void OnReady() override { owner->ReadInput(); }
    uint64_t NextDeadline() const override {
      return owner->esc_since_ ? owner->esc_since_ + kLoneEscDelay : UINT64_MAX;
    }
  };

  // Raw mode from the modes the terminal had at the start; the restore handlers are armed.
  bool EnterRawMode() {
    termios t = g_term.saved;
    cfmakeraw(&t);
    // Keep Ctrl-C as an interrupt so a stuck program can be left; no suspend or quit keys.
    t.c_lflag |= ISIG;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(in_, TCSADRAIN, &t) != 0) return false;
    g_term.active = 1;
    return true;
  }

  void Emit(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = ::write(out_, s.data() + off, s.size() - off);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;  // terminal gone: nothing more to show
      }
      off += size_t(n);
    }
  }

  void ReadSize() {
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols_ = ws.ws_col;
      rows_ = ws.ws_row;
    } else {
      cols_ = 80;
      rows_ = 25;
    }
  }

  void ReadInput() {
    last_input_ = HostMicros();
    char buf[256];
    for (;;) {
      ssize_t n = ::read(in_, buf, sizeof buf);
      if (n < 0 && errno == EIO) gone_ = true;
      if (n == 0) {
        // Raw mode reads 0 bytes when nothing was typed; with the terminal hung up as well.
        pollfd p{in_, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) gone_ = true;
      }
      if (n <= 0) break;
      pending_.append(buf, size_t(n));
      if (pending_.size() > 4096) pending_.erase(0, pending_.size() - 4096);
    }
    while (!pending_.empty()) {
      bool timed_out = esc_since_ && NowMicros() - esc_since_ >= kLoneEscDelay;
      TtyKey k = DecodeTtyKey(pending_, timed_out);
      if (k.status == TtyKey::Status::NeedMore) {
        if (!esc_since_) esc_since_ = NowMicros() | 1;
        break;
      }
      esc_since_ = 0;
      if (k.status == TtyKey::Status::Key) {
        PushKey(k.key);
        NoteActivity();
      }
      pending_.erase(0, k.used);
    }
  }

  bool Changed() {
    if (g_resized) {
      g_resized = 0;
      ReadSize();
      full_ = true;
    }
    const auto& v = Video();
    int col, row;
    CursorPosition(&col, &row);
    bool graphics = v.graphics || v.hercules_graphics;
    bool visible = CursorVisible();
    uint16_t shape = Read16(0x40, bda::kCursorShape);
    bool changed = full_ || VideoWriteCount() != seen_writes_ || graphics != seen_graphics_ ||
                   v.mode != seen_mode_ || col != seen_col_ || row != seen_row_ ||
                   visible != seen_visible_ || shape != seen_shape_;
    seen_writes_ = VideoWriteCount();
    seen_mode_ = v.mode;
    seen_graphics_ = graphics;
    seen_col_ = col;
    seen_row_ = row;
    seen_visible_ = visible;
    seen_shape_ = shape;
    return changed;
  }

  std::string Sgr(uint8_t attr, bool mono) {
    std::string s = "\x1b[0";
    if (mono) {
      uint8_t f = attr & 7, b = (attr >> 4) & 7;
      if (b == 7 && f == 0)
        s += ";30;47";
      else if (f == 0)
        s += ";30;40";
      else
        s += (attr & 8) ? ";97;40" : ";37;40";
      if (f == 1) s += ";4";
    } else if (truecolor_) {
      uint32_t pal[16];
      internal::TextPalette(pal);
      auto rgb = [&](uint32_t c) {
        return std::to_string(c >> 16) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
               std::to_string(c & 0xFF);
      };
      s += ";38;2;" + rgb(pal[attr & 15]) + ";48;2;" + rgb(pal[(attr >> 4) & 7]);
    } else {
      uint8_t f = attr & 15;
      s += ";" + std::to_string(f < 8 ? 30 + kPcToAnsi[f] : 90 + kPcToAnsi[f - 8]);
      s += ";" + std::to_string(40 + kPcToAnsi[(attr >> 4) & 7]);
    }
    if (attr & 0x80) s += ";5";
    return s + "m";
  }

  // A DOS program's last words stay on the screen when it ends, but the alternate screen goes
  // away with the front end: they are written onto the terminal's own screen instead.
  std::string LeftOnScreen() {
    return TextLeftOnScreen(
        [](uint8_t attr, void* self) {
          auto* tty = static_cast<TtyFrontend*>(self);
          return tty->Sgr(uint8_t(attr & 0x7F), Video().mode == 7);
        },
        this);
  }

  static std::string Goto(int col, int row) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  }

  void Draw() {
    const auto& v = Video();
    std::string out;
    if (v.graphics || v.hercules_graphics) {
      if (!in_graphics_ || full_) {
        out += "\x1b[0m\x1b[2J";
        graphics_shown_ = TtyGraphicsShown{};
        shown_inputs_.clear();
      }
      in_graphics_ = true;
      full_ = false;
      shown_.clear();
      ScreenInputs(inputs_);
      if (inputs_ == shown_inputs_) return;  // written, but the picture is the same
      shown_inputs_.swap(inputs_);
      Framebuffer fb;
      RenderScreen(fb);
      std::string update = TtyGraphicsUpdate(fb, cols_, rows_, graphics_mode_, graphics_shown_);
      if (update.empty() && out.empty()) return;
      out += "\x1b[?25l";
      out += update;
      Emit(out);
      return;
    }
    if (in_graphics_ || full_) {
      out += "\x1b[0m\x1b[2J";
      shown_.clear();
    }
    in_graphics_ = false;
    full_ = false;
    int cols, rows;
    std::vector<TextCell> cells = TextCells(&cols, &rows);
    bool mono = v.mode == 7;
    if (shown_.size() != cells.size() || shown_mono_ != mono) {
      shown_.assign(cells.size(), TextCell{0xFF, 0xFF});
      shown_valid_.assign(cells.size(), false);
      shown_mono_ = mono;
    }
    int cur_attr = -1, at_col = -1, at_row = -1;
    out += "\x1b[?25l";
    for (int r = 0; r < rows && r < rows_; ++r) {
      for (int c = 0; c < cols && c < cols_; ++c) {
        size_t i = size_t(r * cols + c);
        const TextCell& cell = cells[i];
        if (shown_valid_[i] && shown_[i].ch == cell.ch && shown_[i].attr == cell.attr) continue;
        shown_[i] = cell;
        shown_valid_[i] = true;
        if (at_col != c || at_row != r) out += Goto(c, r);
        if (cell.attr != cur_attr) {
          out += Sgr(cell.attr, mono);
          cur_attr = cell.attr;
        }
        out += Utf8(Cp437ToUnicode(cell.ch));
        // Symbols of the control range may be drawn wide by some terminals: place the next
        // cell explicitly after them.
        bool safe = cell.ch >= 0x20 && cell.ch != 0x7F;
        at_col = safe ? c + 1 : -1;
        at_row = r;
      }
    }
    out += "\x1b[0m";
    int col, row;
    CursorPosition(&col, &row);
    if (CursorVisible() && col < cols_ && row < rows_) {
      uint16_t shape = Read16(0x40, bda::kCursorShape);
      bool block = ((shape >> 8) & 0x1F) <= 2;
      out += Goto(col, row);
      out += block ? "\x1b[2 q" : "\x1b[4 q";
      out += "\x1b[?25h";
    }
    Emit(out);
  }

  Input input_;
  int in_ = -1, out_ = -1, own_ = -1;
  int cols_ = 80, rows_ = 25;
  bool truecolor_ = false;
  bool gone_ = false;  // the terminal hung up
  TtyGraphicsMode graphics_mode_ = TtyGraphicsMode::Auto;
  std::string pending_;
  uint64_t esc_since_ = 0;
  uint64_t last_input_ = 0, last_frame_ = 0, last_tone_ = 0;
  uint64_t seen_writes_ = ~uint64_t(0);
  uint8_t seen_mode_ = 0xFF;
  int seen_col_ = -1, seen_row_ = -1;
  bool seen_visible_ = false, seen_graphics_ = false;
  uint16_t seen_shape_ = 0;
  bool full_ = true, in_graphics_ = false, shown_mono_ = false;
  bool lent_ = false;  // the terminal is a program's (LendTerminal)
  std::vector<TextCell> shown_;
  std::vector<bool> shown_valid_;
  bool frame_pending_ = true;
  TtyGraphicsShown graphics_shown_;
  std::vector<uint8_t> inputs_, shown_inputs_;
};

}  // namespace

std::unique_ptr<Frontend> MakeTtyFrontend() {
  return std::make_unique<TtyFrontend>();
}

}  // namespace platform
