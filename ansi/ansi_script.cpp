// The ASCII/ANSI terminal's script player and recorder.
#include "ansi/ansi_script.h"

#include <algorithm>

#include "ansi/ansi_terminal.h"
#include "core/config.h"
#include "core/startup.h"
#include "modem/dialling.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"

namespace ansi {

// Plays a log-on script to the host, or records one from the user's typing when the file cannot be
// opened. Both ways run the terminal's receive step as they go, so the screen stays live, and both
// collect incoming bytes in this shared state: the player searches it for a wait text, the
// recorder takes its tail as the next wait text. Clearing it after each use makes the next wait
// depend on new input. F9 or a lost carrier ends either one.
ScriptState script_state;

namespace {

namespace key = toolkit::key;
using serial::line;

constexpr uint32_t kTicksPerDay = 1573040;
constexpr size_t kReceivedLimit = 100, kReceivedKeep = 16;

// Adding a day before subtracting keeps the result right across midnight, when the tick count
// restarts: from 1573000 to 40 gives 80 ticks.
uint32_t TicksSince(uint32_t start) {
  return (platform::TickCount() + kTicksPerDay - start) % kTicksPerDay;
}

bool LineUp() {
  return serial::CarrierDetect(line.CurrentPort);
}

// The flag is needed because the same code without it is an ordinary typed character.
bool F9(toolkit::KeyCode k) {
  return k == key::kF9 && toolkit::keys.ExtendedKey;
}

// Reads a key when one is waiting, into LastKey.
void KeyStep() {
  // Returns at once when no key waits, so the receive loops are not held up. A key read here is
  // not sent to the host; it just lets Stopped see F9.
  if (!platform::KeyWaiting()) return;
  toolkit::KeyCode k = 0;
  serial::LineReadKey(k, 0.01);
  toolkit::keys.LastKey = k;
}

bool Stopped() {
  return F9(toolkit::keys.LastKey) || !LineUp();
}

// Buffers reads from a DOS handle that the caller opens and closes.
class ScriptFile {
 public:
  explicit ScriptFile(int h) : h_(h) {}
  // The next character, or -1 at the end of the file.
  int Next() {
    if (pos_ == len_) {
      const long n = platform::dos::Read(h_, buf_, sizeof buf_);
      // A read error counts as the end of the file.
      if (n <= 0) return -1;
      len_ = size_t(n);
      pos_ = 0;
    }
    // The buffer is unsigned, so byte 0xFF comes back as 255 and not as the end mark -1.
    return buf_[pos_++];
  }
  bool AtEnd() {
    // The buffer is asked first because DOS may be at the end already: a 10-byte file is read
    // whole by the first Next, with 9 characters still to hand out.
    if (pos_ < len_) return false;
    return platform::dos::AtEof(h_);
  }

 private:
  int h_;
  uint8_t buf_[256];
  size_t pos_ = 0, len_ = 0;
};

// Characters up to the next `end` (or the end of the file); false when the file ended first.
bool ReadUntil(ScriptFile& f, char end, std::string& out) {
  out.clear();
  for (;;) {
    const int c = f.Next();
    if (c < 0) return false;
    if (c == end) return true;
    out += char(c);
  }
}

}  // namespace

void AppendReceived(uint8_t byte) {
  // Zero is what the receive step leaves when nothing arrived.
  if (byte == 0) return;
  auto& t = script_state.ReceivedText;
  t += char(byte);
  // Cut to the tail, but keep enough of it that a wait text straddling the cut is still found.
  const size_t keep = std::max(kReceivedKeep, script_state.WaitLength);
  // The limit lies at least 16 above the kept part, so cuts stay infrequent. With no wait, 100
  // bytes are cut to 16; with a wait text of 200, 216 are cut to 200.
  const size_t limit = std::max(kReceivedLimit, keep + kReceivedKeep);
  if (t.size() >= limit) t.erase(0, t.size() - keep);
}

void ScriptReceiveStep() {
  AnsiReceive();
  // LastReceived is the byte AnsiReceive itself read; what ParseEscape reads after an ESC is not
  // added.
  AppendReceived(ansi_state.LastReceived);
}

void AnsiPlayScript() {
  const std::string path = core::app.HomeDirectory + modem::call.ScriptName;
  const int h = platform::dos::Open(path, platform::dos::Mode::Read);
  if (h < 0) {
    AnsiLearnScript();
    return;
  }
  toolkit::WriteField(1, 25, 80, core::support.MessageTable[123], screens::UiInverted());
  SelectKeyWindow();
  line.EscPressed = false;
  script_state.ReceivedText.clear();
  script_state.WaitLength = 0;
  // An F9 left from before would stop the script at its first check.
  toolkit::keys.LastKey = 0;
  ScriptFile f(h);
  for (;;) {
    const int c = f.Next();
    if (c < 0) break;
    bool file_ended = false;
    if (c == '\r' || c == '\n') {
      // nothing
    } else if (c == ',') {
      serial::LineSend(0x0D, 0.01);
    } else if (c == ':') {
      std::string digits;
      // A missing second ":" still leaves the digits usable: ":10" at the very end waits ten
      // seconds, then the script ends.
      file_ended = !ReadUntil(f, ':', digits);
      bool valid = !digits.empty() && digits.size() <= 5 &&
                   std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; });
      if (valid) {
        // The clock runs at about 18.2 ticks a second, so ":5:" waits 91 ticks.
        const double ticks = std::stod(digits) * 18.2;
        const uint32_t start = platform::TickCount();
        while (double(TicksSince(start)) < ticks && !Stopped()) {
          ScriptReceiveStep();
          KeyStep();
        }
      }
    } else if (c == '=') {
      std::string target;
      file_ended = !ReadUntil(f, '=', target);
      if (!file_ended) {
        // Set before receiving, so that AppendReceived keeps enough text for a long target.
        script_state.WaitLength = target.size();
        // The text is searched before the first receive, so a prompt that came while earlier
        // characters were sent matches at once; an empty "==" does not wait.
        while (script_state.ReceivedText.find(target) == std::string::npos && !Stopped()) {
          ScriptReceiveStep();
          KeyStep();
        }
        script_state.WaitLength = 0;
        script_state.ReceivedText.clear();
      }
    } else if (c == '{') {
      // A comment; one without its "}" ends at the end of the file.
      for (;;) {
        // Each comment character costs one receive step, so incoming text goes on being shown
        // while a comment is skipped.
        ScriptReceiveStep();
        KeyStep();
        if (Stopped()) break;
        const int n = f.Next();
        if (n < 0 || n == '}') break;
      }
    } else {
      serial::LineSend(uint8_t(c), 0.01);
    }
    // The script is no longer pending once it has begun, so entering the terminal again does not
    // replay it.
    videotex::terminal.ScriptActive = false;
    if (Stopped()) break;
    ScriptReceiveStep();
    // Asks before reading on, which also ends the script after an item that ran into the end of
    // the file.
    if (file_ended || f.AtEnd()) break;
  }
  platform::dos::Close(h);
  videotex::terminal.ScriptActive = false;
  line.EscPressed = false;
  ClearStatus();
  SelectKeyWindow();
}

void AnsiLearnScript() {
  std::string row = core::support.MessageTable[122];
  // Padding makes sure that positions 40 to 51, where the name goes, exist.
  if (row.size() < 80) row.resize(80, ' ');
  const std::string& name = modem::call.ScriptName;
  for (size_t i = 0; i < 12; ++i) row[40 + i] = i < name.size() ? name[i] : ' ';
  toolkit::WriteField(1, 25, 80, row, screens::UiInverted());
  SelectKeyWindow();
  script_state.ReceivedText.clear();
  script_state.WaitLength = 0;
  const std::string path = core::app.HomeDirectory + name;
  // What the user types is often a password: the file is the user's alone.
  int h = platform::dos::CreatePrivate(path);
  long written = 0;
  bool write_failed = h < 0;
  auto write = [&](const std::string& s) {
    if (write_failed) return;
    // A short write, as on a full disk, counts as a failure, and later writes are then skipped.
    if (platform::dos::Write(h, s.data(), uint32_t(s.size())) != long(s.size())) {
      write_failed = true;
      return;
    }
    written += long(s.size());
  };
  toolkit::KeyCode k = 0;
  do {
    ScriptReceiveStep();
    if (!LineUp()) break;
    // In this loop continue goes on to the LineUp test, so a dropped line still ends the
    // recording.
    if (!platform::KeyWaiting()) continue;
    serial::LineReadKey(k, 0.01);
    const bool ext = toolkit::keys.ExtendedKey;
    if (F9(k)) break;
    if (ext || k == 0) continue;  // other function and cursor keys are not recorded
    serial::LineSend(k == key::kEnter ? 0x0D : k, 0.01);
    // Text that arrived before the key becomes a wait in front of it. After "Login: " a typed j is
    // recorded as "=gin: =j", since the last five characters are kept.
    if (!script_state.ReceivedText.empty()) {
      const std::string& t = script_state.ReceivedText;
      std::string tail = t.size() > 5 ? t.substr(t.size() - 5) : t;
      // "=" ends a wait text: only what follows the last one can be waited for.
      const size_t eq = tail.find_last_of('=');
      if (eq != std::string::npos) tail.erase(0, eq + 1);
      if (!tail.empty()) write("=" + tail + "=");
      script_state.ReceivedText.clear();
    }
    write(k == key::kEnter ? std::string(",") : std::string(1, char(k)));
    if (write_failed) break;
  } while (LineUp());
  if (h >= 0) platform::dos::Close(h);
  if (write_failed) {
    toolkit::Beep();
    ShowStatus(" " + name + " cannot be written (disk full?) - learning stopped.");
    toolkit::KeyCode any = 0;
    toolkit::ReadKeyTimeout(any, 5, nullptr, 0);
  }
  // An empty file would be opened and played the next time; without it AnsiPlayScript goes back to
  // learning.
  if (h >= 0 && written == 0) platform::dos::Erase(path);
  videotex::terminal.ScriptActive = false;
  toolkit::keys.LastKey = 0;
  ClearStatus();
  SelectKeyWindow();
}

}  // namespace ansi
