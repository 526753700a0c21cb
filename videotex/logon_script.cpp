// Log-on scripts: playing a script file and learning one from a session.
#include "videotex/logon_script.h"

#include <algorithm>
#include <cstdlib>

#include "core/config.h"
#include "core/startup.h"
#include "display/status_row.h"
#include "modem/dialling.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/key_tables.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"
#include "videotex/videotex_terminal.h"

namespace videotex {

ScriptState script;

namespace {

namespace k = toolkit::key;

// Scripts are small text files; anything longer is not one.
constexpr long kMaxScriptSize = 65536;

bool Teletel() {
  return terminal.TeletelDialect != 0;
}

char UpperIfTeletel(char c) {
  if (Teletel() && c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  return c;
}

const std::string& EnterBytes() {
  return Teletel() ? kTeletelEnter : kPrestelEnter;
}

bool Carrier() {
  return serial::CarrierDetect(serial::line.CurrentPort);
}

// Ticks since start on the BIOS clock, across midnight.
uint32_t TicksSince(uint32_t start) {
  const uint32_t now = platform::TickCount();
  return now >= start ? now - start : now + platform::kTicksPerDay - start;
}

void RedrawCurrentRow() {
  if (!Teletel() && CurrentDialect().RedrawCurrentRow) CurrentDialect().RedrawCurrentRow();
}

// One receive poll for a script: the byte goes to the page and into the received text.
void ScriptPoll(double seconds, size_t wait_length = 0) {
  AppendReceived(script.ReceivedTail, PollLine(seconds), wait_length);
}

// A waiting step looks at the keyboard: F9 ends the script, other keys are taken and
// dropped. True when the script is to end (F9, or the line is gone).
bool WaitInterrupted(bool* key_pressed = nullptr) {
  if (!Carrier()) {
    script.Stopped = true;
    return true;
  }
  if (!platform::KeyPending()) return false;
  toolkit::KeyCode key = 0;
  toolkit::ReadKeyTimeout(key, 0.01, nullptr, 0);
  if (key_pressed) *key_pressed = true;
  if (toolkit::keys.ExtendedKey && key == k::kF9) {
    script.Stopped = true;
    return true;
  }
  return false;
}

// "." : until the user presses a key, with the page arriving meanwhile.
void WaitForKey() {
  bool pressed = false;
  while (!WaitInterrupted(&pressed) && !pressed) ScriptPoll(0.1);
}

// ":n:" : n seconds of the clock, with the page arriving meanwhile.
void WaitSeconds(double seconds) {
  const uint32_t start = platform::TickCount();
  const double ticks = seconds * 18.2;
  while (double(TicksSince(start)) < ticks) {
    if (WaitInterrupted()) return;
    ScriptPoll(std::min(0.1, (ticks - double(TicksSince(start))) / 18.2));
  }
}

// "=text=" : until the service has sent text.
void WaitForText(const std::string& text) {
  while (script.ReceivedTail.find(text) == std::string::npos) {
    if (WaitInterrupted()) return;
    ScriptPoll(0.1, text.size());
  }
  RedrawCurrentRow();
  script.ReceivedTail.clear();
}

bool ParseCount(const std::string& s, double& n) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  n = std::atof(s.c_str());
  return true;
}

}  // namespace

void AppendReceived(std::string& tail, uint8_t b, size_t wait_length) {
  if (b == 0) return;
  tail.push_back(char(b));
  const size_t limit = std::max(kTailLimit, 2 * wait_length);
  if (tail.size() >= limit) {
    const size_t keep = std::max(kTailKeep, wait_length);
    tail.erase(0, tail.size() - keep);
  }
}

std::string LearnedWaitText(const std::string& tail) {
  std::string last = tail.substr(tail.size() > 5 ? tail.size() - 5 : 0);
  const size_t eq = last.rfind('=');
  if (eq == std::string::npos) return last;
  std::string after = last.substr(eq + 1);
  if (!after.empty()) return after;
  // The service's text ends in "=" (a prompt such as "PIN="): wait for what stands before it.
  std::string before = tail.substr(0, tail.rfind('='));
  const size_t prev = before.rfind('=');
  if (prev != std::string::npos) before = before.substr(prev + 1);
  return before.substr(before.size() > 5 ? before.size() - 5 : 0);
}

void PlayScript() {
  const std::string& name = modem::call.ScriptName;
  script.Stopped = false;
  if (name.empty()) {
    terminal.ScriptActive = false;
    return;
  }
  const platform::dos::Handle h =
      platform::dos::Open(core::app.HomeDirectory + name, platform::dos::Mode::Read);
  if (h < 0) {
    LearnScript();
    return;
  }
  std::string text;
  const long size = std::min(platform::dos::Size(h), kMaxScriptSize);
  if (size > 0) {
    text.resize(size_t(size));
    const long got = platform::dos::Read(h, text.data(), uint32_t(size));
    text.resize(got > 0 ? size_t(got) : 0);
  }
  platform::dos::Close(h);

  display::ShowScriptStatus();
  Dialect& d = CurrentDialect();
  const bool cursor_kept = d.CursorShown ? d.CursorShown() : false;
  if (d.EchoNext) d.EchoNext();
  script.ReceivedTail.clear();

  size_t i = 0;
  // The characters of a waiting step up to its closing mark; false when the file ended first.
  auto read_until = [&](char mark, std::string& out) {
    out.clear();
    while (i < text.size()) {
      const char c = text[i++];
      if (c == mark) return true;
      out.push_back(c);
    }
    return false;
  };
  while (i < text.size() && !script.Stopped) {
    if (!Carrier()) {
      script.Stopped = true;
      break;
    }
    const char c = UpperIfTeletel(text[i++]);
    if (CurrentDialect().SetCursorShown) CurrentDialect().SetCursorShown(false);
    std::string arg;
    switch (c) {
      case '\r':
      case '\n':
        break;
      case ',':
        SendToService(EnterBytes(), 0.01);
        break;
      case '.':
        WaitForKey();
        break;
      case ':': {
        read_until(':', arg);
        double n = 0;
        if (ParseCount(arg, n)) WaitSeconds(n);
        break;
      }
      case '=':
        if (read_until('=', arg)) WaitForText(arg);
        break;
      case '{':
        // A comment runs to "}", or to the end of the file when it is never closed.
        read_until('}', arg);
        break;
      default:
        serial::LineSend(uint8_t(c), 0.01);
        break;
    }
    if (!script.Stopped) ScriptPoll(0.01);
  }
  RedrawCurrentRow();
  if (CurrentDialect().SetCursorShown) CurrentDialect().SetCursorShown(cursor_kept);
  terminal.ScriptActive = false;
}

void LearnScript() {
  const std::string& name = modem::call.ScriptName;
  // The file records what the user typed (a password, often): only its owner may read it.
  const platform::dos::Handle h =
      platform::dos::Create(core::app.HomeDirectory + name, /*owner_only=*/true);
  if (h < 0) {
    toolkit::Beep();
    display::ShowStatusMessage(core::support.MessageTable[75], page.Palette[1]);
    platform::Delay(2000);
    display::ClearStatusRow();
    terminal.ScriptActive = false;
    return;
  }
  script.LearningScript = true;
  display::status_row.LearningScript = true;
  display::status_row.LearnFileName = name;
  display::ShowScriptStatus();
  script.ReceivedTail.clear();
  long written = 0;
  bool write_failed = false;
  auto record = [&](const std::string& s) {
    if (write_failed || s.empty()) return;
    if (platform::dos::Write(h, s.data(), uint32_t(s.size())) != long(s.size())) {
      write_failed = true;
      toolkit::Beep();
      return;
    }
    written += long(s.size());
  };

  while (Carrier() && !write_failed) {
    AppendReceived(script.ReceivedTail, PollLine(0.25), 0);
    if (!platform::KeyPending()) continue;
    toolkit::KeyCode key = 0;
    toolkit::ReadKeyTimeout(key, 0.01, nullptr, 0);
    const bool ext = toolkit::keys.ExtendedKey;
    RedrawCurrentRow();
    if (CurrentDialect().EchoNext) CurrentDialect().EchoNext();
    if (ext && key == k::kF9) break;
    if (ext || key == 0) continue;  // function and cursor keys are not part of a log-on
    if (key != k::kEnter) serial::LineSend(uint8_t(UpperIfTeletel(char(key))), 5.0);
    if (!script.ReceivedTail.empty()) {
      const std::string wait = LearnedWaitText(script.ReceivedTail);
      if (!wait.empty()) record("=" + wait + "=");
      script.ReceivedTail.clear();
    }
    if (key == k::kEnter) {
      SendToService(EnterBytes(), 5.0);
      MarkPageRequest();
      record(",");
    } else {
      record(std::string(1, char(key)));
    }
  }
  platform::dos::Close(h);
  if (written == 0) platform::dos::Erase(core::app.HomeDirectory + name);
  script.LearningScript = false;
  display::status_row.LearningScript = false;
  terminal.ScriptActive = false;
  display::ClearStatusRow();
  prestel.MovedByControl = false;  // the next character from the host is no typed one
}

}  // namespace videotex
