// Dialling a directory entry: line and modem settings for the call, the dial command, the wait
// for the connection and redial.
#include "modem/dialling.h"

#include <string>

#include "core/config.h"
#include "modem/profiles.h"
#include "platform/machine/clock.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"

namespace modem {

// Places a call and decides whether it worked. DialEntry builds the dial command once; for each
// attempt PrepareCall then sets the line and the modem and sends it, and WaitForConnection reads
// the modem's result, after which the carrier signal alone counts as success. They share
// serial::line: ModemLine holds the settings of the call, ActiveLine those the port is to run at,
// and a set EscPressed ends the redialling. The result texts and speed commands in profile must be
// filled in before a call.
CallState call;

namespace {

void Log(const std::string& s) {
  if (!serial::line.SerialLogOn || serial::line.SerialLog < 0) return;
  std::string text = s + "\r\n";
  platform::dos::Write(serial::line.SerialLog, text.data(), uint32_t(text.size()));
}

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Allows for the count restarting at midnight: a start 100 ticks before it and a count of 50 now
// give 150. Waits must be shorter than a day.
uint32_t TicksSince(uint32_t start) {
  uint32_t now = platform::TickCount();
  return now >= start ? now - start : now + platform::kTicksPerDay - start;
}

// Digit n of the entry's line settings as its value (0 when the field is short).
uint8_t Digit(const CallEntry& e, size_t n) {
  return n < e.line_settings.size() ? uint8_t(e.line_settings[n] - '0') : 0;
}
// The '\0' of a short field matches no speed code and no terminal type, so SpeedOfCode gives 0 and
// DialEntry leaves TerminalMode alone.
char DigitChar(const CallEntry& e, size_t n) {
  return n < e.line_settings.size() ? e.line_settings[n] : '\0';
}

void ShowAttempt(uint16_t attempt) {
  screens::ShowMessage(65, 23, false);
  const std::string& text = core::support.MessageTable[65];
  // The digit goes to the column given by the message's length, held within 1 to 79. There is one
  // cell for it, so attempt 12 shows as 2.
  uint8_t col = uint8_t(text.size() < 1 ? 1 : text.size() > 79 ? 79 : text.size());
  toolkit::WriteField(col, 23, 1, std::to_string(attempt % 10), screens::UiBright());
}

}  // namespace

uint16_t SpeedOfCode(char code) {
  static const uint16_t kSpeeds[] = {300, 1200, 1275, 2400, 4800, 9600, 19200};
  if (code < '1' || code > '7') return 0;
  return kSpeeds[code - '1'];
}

std::string BuildDialCommand(const std::string& number, char dial_mode, const std::string& prefix) {
  if (number.empty()) return "ATO";
  std::string raw = profile.DialCommandPrefix + dial_mode;
  if (!prefix.empty()) raw += prefix + ",";
  raw += number;
  std::string command;
  // With prefix "0", mode T and number "12-34", raw is "ATD T0,12-34" and the result "ATD
  // T0,T12-T34". Commas inside the prefix get the letter too.
  for (char c : raw) {
    command.push_back(c);
    if (c == ',' || c == '-') command.push_back(dial_mode);
  }
  return command;
}

void DialEntry(const CallEntry& entry) {
  auto& line = serial::line;
  auto& cfg = core::config;
  auto& term = videotex::terminal;

  call.DialCommand = BuildDialCommand(entry.number, cfg.DialMode, cfg.DialPrefix);
  // A redial count of 0 still gives one attempt, because the loop tests at its end. With 3 there
  // are three attempts and a pause after the first two.
  uint16_t redial = entry.number.empty() ? 0 : cfg.DialAttempts;

  term.ScriptActive = !entry.script.empty();
  if (term.ScriptActive) call.ScriptName = entry.script + ".SCR";

  switch (DigitChar(entry, 4)) {
    case '1':
      term.TerminalMode = videotex::kModeAnsi;
      break;
    case '2':
      term.TerminalMode = videotex::kModePrestel;
      break;
    case '3':
      term.TerminalMode = videotex::kModeTeletel;
      break;
    default:
      break;
  }
  term.TeletelDialect = DigitChar(entry, 4) == '3' ? 1 : 0;

  screens::ShowMessage(120, 21, true);
  toolkit::KeyCode wait_key = 0;  // the key of the last wait between attempts
  uint16_t attempt = 1;
  bool carrier = false;
  call.Attempts = 0;
  do {
    if (redial > 0) ShowAttempt(attempt);
    ++call.Attempts;
    PrepareCall(entry, call.DialCommand);
    if (!line.EscPressed) WaitForConnection();
    carrier = serial::CarrierDetect(line.CurrentPort);
    if (line.EscPressed || carrier) break;
    if (attempt < redial) {
      screens::ShowMessage(68, 23, false);
      screens::MenuReadKey(wait_key, 15);
      line.EscPressed = wait_key == toolkit::key::kEsc;
    }
    ++attempt;
  } while (!carrier && !line.EscPressed && attempt <= redial);

  // Esc in the pause between attempts means the last attempt is already over, so wait_key then
  // holds back the carriage return below.
  if (carrier) return;
  toolkit::keys.LastKey = 0;
  toolkit::Beep();
  // A carriage return stops a modem that is still dialling.
  if (wait_key != toolkit::key::kEsc) serial::LineSend('\r', 1);
}

void PrepareCall(const CallEntry& entry, const std::string& dial_command) {
  auto& line = serial::line;
  auto& cfg = core::config;
  std::string reply;

  Log("Init call");
  // ModemLine still holds the settings from before this call. The port goes back to them first, so
  // that the speed command is sent at the old speed.
  line.ActiveLine = line.ModemLine;
  serial::ApplyLineSettings();
  // The entry has stop bits before parity, LineSettings parity before stop bits, hence digit 3
  // before digit 2. "47122" gives 2400 bit/s, 7 data bits, parity 2 and 1 stop bit.
  line.ModemLine = core::LineSettings{SpeedOfCode(DigitChar(entry, 0)), Digit(entry, 1),
                                      Digit(entry, 3), Digit(entry, 2)};
  platform::Delay(200);
  call.NewCallPrepared = true;

  // A reference, so a lowered speed stays in ModemLine and later reaches ActiveLine. An entry at
  // 2400 becomes 300 on kGaspelin and 1200 on kFema, but stays 2400 on kNovikar.
  uint16_t& speed = line.ModemLine.speed;
  if (!ModemIs(kTorva)) {
    if (speed == 2400 && !ModemIs(kNovikar) && !ModemIs(kSelmar) && !ModemIs(kQx8146))
      speed = ModemIs(kGaspelin) ? 300 : 1200;
    if (speed == 1200 && ModemIs(kGaspelin)) speed = 300;
    if (speed == 1275 && ModemIs(kFema)) speed = 1200;
  }
  // This type gets its speed command at the new speed already; for the others the port changes
  // only after the command.
  if (ModemIs(kNovikar)) {
    line.ActiveLine = line.ModemLine;
    serial::ApplyLineSettings();
  }

  const std::string* speed_command = nullptr;
  switch (speed) {
    case 300:
      speed_command = &profile.Cmd300;
      break;
    case 1200:
      speed_command = &profile.Cmd1200;
      break;
    case 1275:
      speed_command = &profile.Cmd1200_75;
      break;
    case 2400:
      speed_command = &profile.Cmd2400;
      break;
    default:
      return;  // no modem call at this speed
  }
  InstructModem(*speed_command, reply);
  Log("New settings put to modem");

  line.ActiveXonXoff = videotex::terminal.TerminalMode == videotex::kModeAnsi;
  line.ActiveLine = line.ModemLine;
  serial::ApplyLineSettings();

  // The link command must go out at the call's speed, before the port moves to 9600. ModemLine
  // keeps the call's speed, which the next PrepareCall starts from.
  if (ModemIs(kNovikar) || ModemIs(kTorva) || ModemIs(kSelmar)) {
    if (cfg.LinkSwitch9600) {
      SendLinkCommand(true);
      line.ActiveLine.speed = 9600;
      serial::ApplyLineSettings();
    } else {
      SendLinkCommand(false);
    }
  }
  Settle();

  // AT&C1 makes the carrier signal follow the real carrier, on which DialEntry and
  // WaitForConnection rely. InstructModem leaves the answer to the command itself unread, so
  // CollectReply follows.
  InstructModem("AT&C1", reply);
  CollectReply(reply);
  Log("****ModemAcknowledge: " + reply + "****");
  Settle();
  if (!cfg.ExtraInitCommand.empty()) {
    InstructModem(cfg.ExtraInitCommand, reply);
    CollectReply(reply);
    Log("****ModemAcknowledge: " + reply + "****");
    Settle();
  }

  // No CollectReply here: it would flush the queue and could lose the connect message, which
  // WaitForConnection has to read.
  InstructModem(dial_command, reply);
  if (line.EscPressed) {
    serial::ResetPort();
    videotex::terminal.ScriptActive = false;
  }
}

// After a connection the rest of the modem's answer ("CONNECT 1200" and its line end) is still
// in the receive queue, and right behind it whatever the service sends first: often its whole
// welcome page. Reads up to the line feed that ends the connect message, for at most 500 ms,
// and leaves the service's bytes in the queue. False when no such line end came in time: the
// caller then discards the queue as after any other answer.
namespace {

bool SkipConnectLine(std::string reply, const std::string& connect_text) {
  uint32_t start = platform::TickCount();
  while (TicksSince(start) < 10) {  // 500 ms
    uint8_t byte = 0;
    serial::LineReceive(byte, 0.1);
    if (toolkit::keys.TimedOut) continue;
    // The line feed counts only once the connect text is in reply. In "\r\nCONNECT 1200\r\n" the
    // first one is passed over and the last ends the reading.
    if (byte == '\n' && Contains(reply, connect_text)) return true;
    if (byte > 31) AppendReply(reply, char(toolkit::UpperCase(std::string(1, char(byte)))[0]));
  }
  return false;
}

}  // namespace

void WaitForConnection() {
  auto& line = serial::line;
  std::string reply, dots;
  // Short beginnings catch related answers as well: "NO" matches NO CARRIER and also NO DIALTONE.
  const std::string no_carrier_text = profile.NoCarrierText.substr(0, 2);
  const std::string connect_text = profile.ConnectText.substr(0, 3);
  const std::string error_text = profile.ErrorText.substr(0, 3);
  uint32_t start = platform::TickCount();
  uint32_t dot_time = start;
  bool done = false;
  do {
    uint8_t byte = 0;
    serial::LineReceive(byte, 3);
    if (byte > 31) AppendReply(reply, char(toolkit::UpperCase(std::string(1, char(byte)))[0]));
    bool no_carrier = Contains(reply, no_carrier_text);
    bool connected = serial::CarrierDetect(line.CurrentPort) || Contains(reply, connect_text);
    bool busy = Contains(reply, profile.BusyText);
    bool error = Contains(reply, error_text);
    bool timed_out = TicksSince(start) > 1638;
    if (platform::KeyWaiting()) {
      toolkit::KeyCode key = 0;
      screens::MenuReadKey(key, 0.1);
      line.EscPressed = key == toolkit::key::kEsc;
    }
    // 18.2 ticks are one second. The 48th dot ends the wait, within the 49 cells of the field.
    if (double(TicksSince(dot_time)) > 18.2) {
      dots += ".";
      toolkit::WriteField(30, 23, 49, dots, toolkit::keys.FieldColour);
      timed_out = dots.size() >= 48;
      dot_time = platform::TickCount();
    }
    done = connected || no_carrier || busy || error || line.EscPressed || timed_out;
  } while (!done);
  bool connected = serial::CarrierDetect(line.CurrentPort) || Contains(reply, connect_text);
  // Once connected, the service's first bytes may already be queued, so the flush is skipped if
  // the connect line was read to its end. Otherwise the pause lets the rest of the answer arrive
  // before it is dropped.
  if (!(connected && SkipConnectLine(reply, connect_text))) {
    platform::Delay(500);
    serial::FlushReceive(line.CurrentPort);
  }
  screens::UpdateCarrierMark(1);
}

}  // namespace modem
