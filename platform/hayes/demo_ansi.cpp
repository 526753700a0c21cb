// The ANSI bulletin-board side of the demo host ("demo:ansi", number 2000): a menu in colour,
// an art screen, KOLVANE.TXT to download by XMODEM (the side sends), a place to upload (the side
// receives and says what came), a chat that echoes each line, and the in-band switch to the
// Prestel and Teletel sides. Its screens are data/demo/ansi/*.txt: text lines sent with CR LF,
// "\e" for ESC, box and block characters written as they look and sent in code page 437.
#include <cstdio>
#include <string>

#include "platform/hayes/demo_service.h"

namespace platform {
namespace {

constexpr uint8_t kSoh = 0x01, kEot = 0x04, kAck = 0x06, kNak = 0x15, kCan = 0x18;
constexpr uint64_t kSecond = 1000000;

// The few characters beyond ASCII the screens use, in code page 437.
char Cp437(char32_t c) {
  switch (c) {
    case U'█':
      return char(0xDB);
    case U'▄':
      return char(0xDC);
    case U'▀':
      return char(0xDF);
    case U'░':
      return char(0xB0);
    case U'▒':
      return char(0xB1);
    case U'▓':
      return char(0xB2);
    case U'─':
      return char(0xC4);
    case U'│':
      return char(0xB3);
    case U'┌':
      return char(0xDA);
    case U'┐':
      return char(0xBF);
    case U'└':
      return char(0xC0);
    case U'┘':
      return char(0xD9);
    case U'·':
      return char(0xFA);
    default:
      return '?';
  }
}

// A screen source: comment lines dropped, escapes and UTF-8 turned into the bytes sent.
std::string Screen(const std::string& source, bool raw_text) {
  std::string out;
  size_t pos = 0;
  bool in_header = true;
  while (pos < source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(pos, end - pos);
    pos = end + 1;
    if (in_header && !line.empty() && line[0] == '#') continue;
    in_header = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (!raw_text && c == '\\' && i + 1 < line.size()) {
        const char n = line[++i];
        out += n == 'e' ? '\x1b' : n;
      } else if (c >= 0x80) {
        // UTF-8: two or three bytes for the characters used here.
        char32_t u = 0;
        int more = 0;
        if ((c & 0xE0) == 0xC0)
          u = c & 0x1F, more = 1;
        else if ((c & 0xF0) == 0xE0)
          u = c & 0x0F, more = 2;
        else
          u = c & 0x07, more = 3;
        for (; more > 0 && i + 1 < line.size(); --more)
          u = (u << 6) | (static_cast<unsigned char>(line[++i]) & 0x3F);
        out += Cp437(u);
      } else if (c != '\r') {
        out += char(c);
      }
    }
    if (pos <= source.size()) out += "\r\n";
  }
  return out;
}

std::string Source(const std::string& name) {
  for (const DemoSourceFile& f : DemoSources())
    if (f.path == "ansi/" + name) return f.text;
  return "\\e[1;31m(" + name + " is missing from the demo pages)\\e[0m";
}

class AnsiSide : public DemoSide {
 public:
  void Start(DemoSession& s, const std::string&) override { Menu(s); }

  void Receive(DemoSession& s, uint8_t b) override {
    switch (mode_) {
      case Mode::Menu:
        Choose(s, b);
        break;
      case Mode::AnyKey:
        Menu(s);
        break;
      case Mode::Chat:
        ChatByte(s, b);
        break;
      case Mode::Send:
        SendByte(s, b);
        break;
      case Mode::Upload:
        UploadByte(s, b);
        break;
    }
  }

  void Tick(DemoSession& s) override {
    if (deadline_ == UINT64_MAX || s.Now() < deadline_) return;
    deadline_ = UINT64_MAX;
    if (mode_ == Mode::Send) {
      // No answer to a block (or to the wait for the first NAK): give up after a while.
      if (++retries_ > 10) return EndTransfer(s, "The download timed out.");
      if (started_)
        SendBlock(s);
      else
        deadline_ = s.Now() + 10 * kSecond;
    } else if (mode_ == Mode::Upload) {
      if (++retries_ > 10) return EndTransfer(s, "The upload timed out.");
      rx_.clear();
      s.Send(std::string(1, char(kNak)));
      deadline_ = s.Now() + (got_ ? 10 : 3) * kSecond;
    }
  }

  uint64_t NextDeadline() const override { return deadline_; }

 private:
  enum class Mode { Menu, AnyKey, Chat, Send, Upload };

  void Menu(DemoSession& s) {
    mode_ = Mode::Menu;
    deadline_ = UINT64_MAX;
    s.Send(Screen(Source("menu.txt"), false));
  }

  void Choose(DemoSession& s, uint8_t b) {
    switch (b) {
      case '1':
        mode_ = Mode::AnyKey;
        s.Send(Screen(Source("art.txt"), false));
        break;
      case '2': {
        file_ = Screen(Source("kolvane.txt"), true);
        const size_t blocks = (file_.size() + 127) / 128;
        s.Send("\r\n\x1b[1;33mKOLVANE.TXT\x1b[0m, " + std::to_string(file_.size()) + " bytes, " +
               std::to_string(blocks) +
               " blocks. Start your XMODEM receive now (PgDn in kolvane).\r\n");
        s.Keep();
        mode_ = Mode::Send;
        block_ = 1;
        offset_ = 0;
        retries_ = 0;
        started_ = false;
        deadline_ = s.Now() + 60 * kSecond;
        break;
      }
      case '3':
        s.Send("\r\n\x1b[1;33mUpload:\x1b[0m start your XMODEM send now (PgUp in kolvane).\r\n");
        s.Keep();
        mode_ = Mode::Upload;
        got_ = 0;
        upload_.clear();
        rx_.clear();
        retries_ = 0;
        deadline_ = s.Now() + 3 * kSecond;
        break;
      case '4':
        mode_ = Mode::Chat;
        line_.clear();
        s.Send(
            "\r\n\x1b[1;36mChat:\x1b[0m type a line and Enter; the board says it back. "
            "A line of a full stop alone leaves.\r\n");
        break;
      case '5':
      case '6': {
        const std::string side = b == '5' ? "prestel" : "teletel";
        if (!s.HasSide(side)) {
          s.Send("\r\nThat side is not in this build.\r\n");
          break;
        }
        // ESC "%", two characters of which the second picks the dialect, and "@".
        s.Interrupt();
        s.Send(std::string("\x1b%D") + (b == '5' ? 'b' : 'a') + "@");
        s.Keep();
        s.SwitchSide(side);
        break;
      }
      case 'g':
      case 'G':
        s.Send("\r\n\x1b[1;31mGoodbye.\x1b[0m\r\n");
        s.HangUp();
        break;
      default:
        Menu(s);
        break;
    }
  }

  void ChatByte(DemoSession& s, uint8_t b) {
    if (b == '\r') {
      if (line_ == ".") return Menu(s);
      s.Send("\r\n\x1b[1;35mboard:\x1b[0m " + line_ + "\r\n");
      line_.clear();
    } else if (b == '\n') {
      // the line feed some terminals add after CR
    } else if (b == 8 && !line_.empty()) {
      line_.pop_back();
    } else if (b >= 32 && line_.size() < 200) {
      line_ += char(b);
    }
  }

  // The side as an XMODEM sender.
  void SendBlock(DemoSession& s) {
    std::string data = file_.substr(offset_, 128);
    data.resize(128, '\x1a');
    uint8_t sum = 0;
    for (char c : data) sum = uint8_t(sum + uint8_t(c));
    s.Send(std::string{char(kSoh), char(block_), char(255 - block_)} + data + char(sum));
    deadline_ = s.Now() + 10 * kSecond;
  }
  void SendByte(DemoSession& s, uint8_t b) {
    if (b == kCan) return EndTransfer(s, "The download was cancelled.");
    if (!started_) {
      if (b != kNak) return;
      started_ = true;
      retries_ = 0;
      if (file_.empty()) {
        s.Send(std::string(1, char(kEot)));
        deadline_ = s.Now() + 10 * kSecond;
        return;
      }
      return SendBlock(s);
    }
    if (offset_ >= file_.size()) {  // EOT sent
      if (b == kAck) return EndTransfer(s, "Download complete: KOLVANE.TXT.");
      s.Send(std::string(1, char(kEot)));
      return;
    }
    if (b == kAck) {
      retries_ = 0;
      offset_ += 128;
      ++block_;
      if (offset_ >= file_.size()) {
        s.Send(std::string(1, char(kEot)));
        deadline_ = s.Now() + 10 * kSecond;
      } else {
        SendBlock(s);
      }
    } else if (b == kNak) {
      if (++retries_ > 10) return EndTransfer(s, "The download failed.");
      SendBlock(s);
    }
  }

  // The side as an XMODEM receiver: it keeps what comes and says how much it was.
  void UploadByte(DemoSession& s, uint8_t b) {
    if (rx_.empty()) {
      if (b == kEot) {
        s.Send(std::string(1, char(kAck)));
        s.Keep();
        char sum[16];
        uint32_t total = 0;
        for (char c : upload_) total = (total * 31 + uint8_t(c)) & 0xFFFFFF;
        std::snprintf(sum, sizeof sum, "%06X", unsigned(total));
        return EndTransfer(s, "Upload complete: " + std::to_string(upload_.size()) + " bytes in " +
                                  std::to_string(got_) + " blocks (check " + sum + ").");
      }
      if (b == kCan) return EndTransfer(s, "The upload was cancelled.");
      if (b != kSoh) return;
    }
    rx_ += char(b);
    if (rx_.size() < 132) return;
    const uint8_t n = uint8_t(rx_[1]), inv = uint8_t(rx_[2]);
    uint8_t sum = 0;
    for (size_t i = 3; i < 131; ++i) sum = uint8_t(sum + uint8_t(rx_[i]));
    const bool good = uint8_t(n + inv) == 255 && sum == uint8_t(rx_[131]);
    if (good && n == uint8_t(got_ + 1)) {
      upload_ += rx_.substr(3, 128);
      ++got_;
      s.Send(std::string(1, char(kAck)));
    } else if (good && n == uint8_t(got_)) {
      s.Send(std::string(1, char(kAck)));  // a repeat of the block already taken
    } else {
      s.Send(std::string(1, char(kNak)));
    }
    rx_.clear();
    retries_ = 0;
    deadline_ = s.Now() + 10 * kSecond;
  }

  void EndTransfer(DemoSession& s, const std::string& text) {
    mode_ = Mode::AnyKey;
    deadline_ = UINT64_MAX;
    s.Send("\r\n\x1b[1;33m" + text + "\x1b[0m Press a key for the menu.\r\n");
  }

  Mode mode_ = Mode::Menu;
  uint64_t deadline_ = UINT64_MAX;
  std::string line_;
  // Transfers.
  std::string file_, upload_, rx_;
  size_t offset_ = 0;
  uint8_t block_ = 1;
  uint32_t got_ = 0;
  int retries_ = 0;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<DemoSide> MakeAnsiDemoSide() {
  return std::make_unique<AnsiSide>();
}

}  // namespace platform
