// Modem types, detection, identification and the command dialogue with the modem.
#include "modem/profiles.h"

#include <string>

#include "core/config.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/video/crt.h"
#include "screens/fatal_error.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"

namespace modem {

// Finds the modem, names its type and carries on the command dialogue with it. SelectModem takes
// port and speed from two program arguments or has DetectModem try speeds and ports, then fills
// profile with the type's commands and saves the settings. Detection talks to a port given by
// number, while InstructModem and CollectReply use the current line once a port is chosen.
// SetFixedTexts must run first, since both ways of reading compare answers with its texts. A
// waiting key cuts detection short, and EscPressed ends a dialogue.
ModemProfile profile;
DetectionState detection;

namespace {

constexpr size_t kReplyCapacity = 255;

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// Writes the text exactly as given, so single received bytes can be logged; callers add their own
// line ends.
void Log(const std::string& s) {
  if (!serial::line.SerialLogOn || serial::line.SerialLog < 0) return;
  platform::dos::Write(serial::line.SerialLog, s.data(), uint32_t(s.size()));
}

const char* TrueFalse(bool b) {
  return b ? "TRUE" : "FALSE";
}

// BIOS mode 7 is the monochrome text mode, with its cells at B000; the colour text modes have
// theirs at B800.
uint16_t TextSegment() {
  return platform::Read8(0x40, platform::bda::kVideoMode) == 7 ? 0xB000 : 0xB800;
}

// Text straight into the text screen from (col, row) in the console's current colour; the
// colour codes of a message take no cell. With clear_rest the row is blanked to its end.
// Returns the column after the text.
int PutText(int col, int row, const std::string& text, bool clear_rest) {
  uint16_t seg = TextSegment();
  uint8_t attr = platform::crt::TextAttr();
  for (unsigned char c : text) {
    if (c >= 1 && c <= 22) continue;
    // Stops at the right edge, as the next cell in memory is column 1 of the row below.
    if (col > 80) break;
    // A cell is a character byte and an attribute byte, 160 bytes to a row: row 25, column 1 is at
    // offset 3840.
    uint16_t off = uint16_t((row - 1) * 160 + (col - 1) * 2);
    platform::Write8(seg, off, c);
    platform::Write8(seg, uint16_t(off + 1), attr);
    ++col;
  }
  if (clear_rest) {
    for (int c = col; c <= 80; ++c) {
      uint16_t off = uint16_t((row - 1) * 160 + (c - 1) * 2);
      platform::Write8(seg, off, ' ');
      platform::Write8(seg, uint16_t(off + 1), attr);
    }
  }
  return col;
}

// Ticks since start, allowing for the count starting again at midnight.
uint32_t TicksSince(uint32_t start) {
  uint32_t now = platform::TickCount();
  return now >= start ? now - start : now + platform::kTicksPerDay - start;
}

bool Torva() {
  return ModemIs(kTorva);
}

// Sends one character of a command with its pause, taking the echo on modems that echo.
void SendCommandChar(char c) {
  serial::LineSend(uint8_t(c), 1);
  platform::Delay(50);
  if (!Torva()) {
    uint8_t echo = 0;
    serial::LineReceive(echo, 1);
  }
}

// Takes at most the echo of the carriage return; the answer behind it stays queued for
// CollectReply.
void SendCommandEnd() {
  serial::LineSend('\r', 5);
  platform::Delay(50);
  if (!Torva()) {
    uint8_t echo = 0;
    serial::LineReceive(echo, 1);
  }
}

int g_caption_end = 1;  // column after the detection caption on row 25

// The command whose answer CollectReply waits for, for what row 25 says about it.
std::string g_awaited_command;

constexpr double kQuietTicks = 54.6;  // 3 seconds without an answer: say what is awaited

// Modes 0 to 3 and 7 are the BIOS text modes. CollectReply asks this before touching row 25, since
// character cells written in a graphics mode would show up as stray dots.
bool TextMode() {
  const uint8_t mode = platform::Read8(0x40, platform::bda::kVideoMode);
  return mode <= 3 || mode == 7;
}

// Row 25 of the text screen, kept while CollectReply writes there and put back afterwards.
struct SavedStatusRow {
  uint8_t cells[160];
  void Save() {
    for (uint16_t i = 0; i < 160; ++i)
      cells[i] = platform::Read8(TextSegment(), uint16_t(24 * 160 + i));
  }
  void Restore() const {
    for (uint16_t i = 0; i < 160; ++i)
      platform::Write8(TextSegment(), uint16_t(24 * 160 + i), cells[i]);
  }
};

// The modem's ERROR answer: its text, or its numeric code 4 on a line of its own.
bool IsErrorReply(const std::string& reply) {
  // The test for an empty text is needed because an empty string is found in every reply. For the
  // numeric form, "\r\n4\r" is an error but "14\r" is not, and a 4 is judged only when the byte
  // after it has come.
  if (!profile.ErrorText.empty() && Contains(reply, profile.ErrorText)) return true;
  for (size_t i = 0; i + 1 < reply.size(); ++i)
    if (reply[i] == '4' && reply[i + 1] == '\r' &&
        (i == 0 || reply[i - 1] == '\r' || reply[i - 1] == '\n'))
      return true;
  return false;
}

}  // namespace

void AppendReply(std::string& reply, char c) {
  // At 255 characters the oldest one goes before the new one is added, so a long answer still ends
  // with its newest text, where the result word is looked for.
  if (reply.size() >= kReplyCapacity) reply.erase(0, reply.size() - kReplyCapacity + 1);
  reply.push_back(c);
}

// With an empty Acknowledgement every reply would count as OK. ProbeCommand is only a starting
// value here, which FillModemCommands replaces for the types it knows.
void SetFixedTexts() {
  profile.AttentionPrefix = "AT";
  profile.Acknowledgement = "OK";
  profile.ProbeCommand = "AT";
  profile.IdentifyQuery = "ATI3";
  profile.DialCommandPrefix = "ATD ";
  profile.ConnectText = "CONNECT";
  profile.NoCarrierText = "NO CARRIER";
  profile.BusyText = "BUSY";
  profile.ErrorText = "ERROR";
}

bool ModemIs(const char* name) {
  return core::config.ModemName == name;
}

// The first match wins, so a reply with both "240" and "FEMA" gives kNovikar. Anything unknown
// becomes kTorva, whose commands are the user's own strings.
std::string IdentifyModem(const std::string& reply) {
  std::string r = toolkit::UpperCase(reply);
  if (Contains(r, "240")) return kNovikar;
  if (Contains(r, "HOLVENT XS") || Contains(r, "ORLANDA")) return kKr7700;
  if (Contains(r, "FEMA")) return kFema;
  if (Contains(r, "BELKO")) return kBelko;
  if (Contains(r, "GASPELIN")) return kGaspelin;
  if (Contains(r, "QX8146")) return kQx8146;
  return kTorva;
}

// A name found neither in the test below nor in the table leaves profile as it was.
void FillModemCommands() {
  struct Row {
    const char* name;
    const char *c300, *c1200, *c2400, *c1275, *probe, *link_on, *link_off;
  };
  // The 2400 column comes before the 1200/75 one. The rows agree with the speeds PrepareCall
  // lowers: kGaspelin has its 300 command under 1200 and 2400, and kFema its 1200 command under
  // 1200/75. Change both together.
  static const Row kTypes[] = {
      {kBelko, "ATV21", "ATV22", "ATV22", "ATV23", "AT", nullptr, nullptr},
      {kKr7700, "ATB4", "ATB8", "ATB8", "ATB1", "ATB0", nullptr, nullptr},
      {kFema, "ATV21", "ATV22", "ATV22", "ATV22", "AT", nullptr, nullptr},
      {kGaspelin, "ATV21", "ATV21", "ATV21", "ATV23", "AT", nullptr, nullptr},
      {kQx8146, "AT", "AT", "AT", "AT", "AT", "AT", "AT"},
      {kNovikar, "ATV21", "ATV22", "ATV22B", "ATV23", "AT", "AT&E1", "AT&E0"},
  };
  auto& c = core::config;
  // These two types take the user's strings in the order 300, 1200, 2400, 1200/75, probe.
  // IdentifyModem never returns kSelmar, so that name has to come from the settings.
  if (c.ModemName == kTorva || c.ModemName == kSelmar) {
    profile.Cmd300 = c.UserModemStrings[0];
    profile.Cmd1200 = c.UserModemStrings[1];
    profile.Cmd2400 = c.UserModemStrings[2];
    profile.Cmd1200_75 = c.UserModemStrings[3];
    profile.ProbeCommand = c.UserModemStrings[4];
    return;
  }
  for (const Row& row : kTypes) {
    if (c.ModemName != row.name) continue;
    profile.Cmd300 = row.c300;
    profile.Cmd1200 = row.c1200;
    profile.Cmd2400 = row.c2400;
    profile.Cmd1200_75 = row.c1275;
    profile.ProbeCommand = row.probe;
    // This overwrites the setting itself, so SelectModem saves it with the rest. A null entry
    // keeps the user's link command.
    if (row.link_on) c.LinkOnCommand = row.link_on;
    if (row.link_off) c.LinkOffCommand = row.link_off;
    return;
  }
}

void SelectModem() {
  auto& line = serial::line;
  const auto& args = platform::Options().program_args;
  // Two arguments replace detection: "COM2" and "1200" choose port 2 at 1200 bit/s. Digits are
  // tried from 1 to 4, so "21" gives port 1, and a second argument with neither speed leaves the
  // speed as it is.
  if (args.size() == 2) {
    for (char d : {'1', '2', '3', '4'}) {
      if (args[0].find(d) != std::string::npos) {
        line.CurrentPort = uint8_t(d - '0');
        break;
      }
    }
    if (Contains(args[1], "1200"))
      line.ActiveLine.speed = 1200;
    else if (Contains(args[1], "2400"))
      line.ActiveLine.speed = 2400;
    line.ModemLine = core::LineSettings{line.ActiveLine.speed, 8, 0, 1};
    core::config.ModemName = kTorva;
    serial::ResetPort();
    serial::ApplyLineSettings();
  } else {
    uint8_t port = 0;
    for (int run = 0; run < 3 && port == 0; ++run) port = DetectModem();
    if (port == 0) screens::FatalError(4);
    core::config.LastPort = port;
  }
  FillModemCommands();
  if (core::config.ModemName.empty()) screens::FatalError(4);
  core::config.ConfiguredPort = line.CurrentPort;
  core::SaveConfig();
}

// Tries all ports at the highest speed before going lower. A port of 0 means none found, and a
// waiting key gives 0 even after a modem has answered.
uint8_t DetectModem() {
  auto& line = serial::line;
  for (uint16_t speed : {uint16_t(2400), uint16_t(1200), uint16_t(300)}) {
    line.ActiveLine.speed = speed;
    ProbePorts(speed);
    if (line.CurrentPort != 0) break;
  }
  line.ModemLine = core::LineSettings{line.ActiveLine.speed, 8, 0, 1};
  if (core::config.ModemName.empty()) core::config.ModemName = kTorva;
  if (platform::KeyWaiting()) line.CurrentPort = 0;
  return line.CurrentPort;
}

void ProbePorts(uint16_t speed) {
  auto& line = serial::line;
  if (platform::KeyWaiting()) return;
  uint8_t configured = core::config.ConfiguredPort;
  // The port saved last time is tried first, which spares the others when nothing has changed. A
  // stored 0 means there is none.
  if (configured >= 1 && configured <= 4 && ProbePort(configured, speed) == 0) {
    line.CurrentPort = configured;
    return;
  }
  for (uint8_t p : {uint8_t(2), uint8_t(1), uint8_t(3), uint8_t(4)}) {
    if (ProbePort(p, speed) == 0) {
      line.CurrentPort = p;
      return;
    }
  }
  line.CurrentPort = 0;
}

// Returns 0 when a modem answered, 101 when the port could not be opened, and 103 for no answer or
// a waiting key.
uint8_t ProbePort(uint8_t port, uint16_t speed) {
  if (platform::KeyWaiting()) return 103;
  detection.Probed.emplace_back(port, speed);
  uint8_t opened = OpenAtSpeed(port, speed);
  platform::Delay(400);
  const auto& messages = core::support.MessageTable;
  g_caption_end = PutText(
      1, 25, messages[51] + std::to_string(port) + ": " + std::to_string(speed) + " Baud", true);
  if (opened != 0) return 101;

  SendRawCommand(port, profile.ProbeCommand);
  if (ReadModemReply(port, false)) {
    if (!Torva()) serial::ClosePort(port);
    return 103;
  }
  if (!Torva()) {
    PutText(1, 25, "", true);
    g_caption_end = PutText(1, 25, messages[52] + std::to_string(port) + ":", false);
    // The rest of the probe's answer needs longer on a slow line: at 300 bit/s a character of ten
    // bits takes about 33 ms.
    platform::Delay(speed <= 300 ? 1500 : speed <= 1200 ? 500 : 100);
    SendRawCommand(port, profile.IdentifyQuery);
    if (!ReadModemReply(port, true)) PutText(g_caption_end, 25, "  OK", false);
    serial::FlushReceive(port);
    serial::FlushTransmit(port);
  }
  return 0;
}

// Closes the port first, so each probe starts from a newly opened one. A result other than 0 means
// failure, with 99 for a waiting key.
uint8_t OpenAtSpeed(uint8_t port, uint16_t speed) {
  if (platform::KeyWaiting()) return 99;
  serial::ClosePort(port);
  platform::Delay(200);
  uint8_t result = serial::OpenPort(port, 12048);
  if (result == 0) result = serial::SetLine(port, speed, 8, 1, 0, true, false);
  Log("*" + std::to_string(port) + "*" + std::to_string(speed) + "*8*1*0*TRUE*" +
      std::to_string(result) + "*" + TrueFalse(videotex::terminal.TeletelDialect != 0) + "*\r\n");
  return result;
}

// Reads no echo, unlike SendCommandChar, so the echo becomes part of what ReadModemReply collects.
// The port is passed in because CurrentPort is set only after a probe succeeds.
void SendRawCommand(uint8_t port, const std::string& command) {
  if (platform::KeyWaiting()) return;
  for (char c : command) {
    serial::SendByteTimed(port, uint8_t(c), 0.5);
    Log(std::string("<") + c + ">");
    platform::Delay(45);
  }
  serial::SendByteTimed(port, '\r', 0.1);
  Log("<\r>");
}

// The result is true on failure: no acknowledgement within 54.6 ticks, about 3 seconds, or a
// waiting key.
bool ReadModemReply(uint8_t port, bool identify) {
  if (platform::KeyWaiting()) return true;
  std::string reply;
  bool acknowledged = false;
  uint32_t start = platform::TickCount();
  do {
    uint8_t byte = 0;
    serial::ReceiveByteTimed(port, byte, 0.5);
    if (byte != 0) {
      Log(std::string(1, char(byte)));
      AppendReply(reply, char(toolkit::UpperCase(std::string(1, char(byte)))[0]));
      // The type is judged again after each byte and the last verdict stands. With "240" it is
      // kTorva after "24" and kNovikar after the final 0, which also ends the wait.
      if (identify) core::config.ModemName = IdentifyModem(reply);
    }
    acknowledged = Contains(reply, profile.Acknowledgement) || Contains(reply, "0");
    platform::Delay(45);
  } while (!acknowledged && double(TicksSince(start)) <= 54.6 && !platform::KeyWaiting());
  return !acknowledged;
}

// First sends the attention prefix alone and waits for its answer, then sends the command. On
// return reply holds the answer to the prefix; the caller must fetch that to the command.
void InstructModem(const std::string& command, std::string& reply) {
  Log("****Instructmodem: " + command + "****\r\n");
  for (size_t i = 0; i < 2 && i < profile.AttentionPrefix.size(); ++i)
    SendCommandChar(profile.AttentionPrefix[i]);
  SendCommandEnd();
  g_awaited_command = profile.AttentionPrefix.substr(0, 2);
  CollectReply(reply);
  g_awaited_command = command;
  Log("****ModemAcknowledge: " + reply + "****\r\n");
  if (command.empty()) return;
  for (char c : command) {
    SendCommandChar(c);
    if (platform::KeyWaiting()) {
      toolkit::KeyCode key = 0;
      serial::LineReadKey(key, 0.1);
    }
    // Esc stops the command after the current character, but the carriage return still goes out
    // and ends the line at the modem.
    if (serial::line.EscPressed) break;
  }
  SendCommandEnd();
}

// Waits for the modem's answer. Only OK (or a reply holding "0"), an ERROR or Esc ends the
// wait; after three seconds row 25 says what is awaited and that Esc goes on, and from then
// on the wait counts as a wait for a key (a headless run whose key script is used up ends
// here). An ERROR is an answer too: it ends the wait at once and row 25 shows it for a while.
bool CollectReply(std::string& reply) {
  reply.clear();
  bool done = false, error = false, shown = false;
  SavedStatusRow row{};
  const uint32_t start = platform::TickCount();
  const auto& messages = core::support.MessageTable;
  const std::string port = std::to_string(serial::line.CurrentPort);
  do {
    uint8_t byte = 0;
    serial::LineReceive(byte, 0.5);
    if (byte != 0) AppendReply(reply, char(byte));
    error = IsErrorReply(reply);
    // A modem set to numeric results answers 0 instead of OK.
    done = error || Contains(reply, profile.Acknowledgement) || Contains(reply, "0");
    if (!done && !shown && double(TicksSince(start)) > kQuietTicks) {
      shown = true;
      if (TextMode()) {
        row.Save();
        PutText(1, 25, messages[29] + port + messages[95], true);
      }
    }
    if (!done && shown) platform::BeginKeyWait();
    if (platform::KeyWaiting()) {
      toolkit::KeyCode key = 0;
      serial::LineReadKey(key, 0.1);
    }
    platform::Delay(50);
  } while (!done && !serial::line.EscPressed);
  if (shown && TextMode()) row.Restore();
  if (error) {
    Log("****ModemError: " + g_awaited_command + "****\r\n");
    if (TextMode()) {
      // If the notice was shown, row still holds the original cells and has just been put back;
      // saving is needed only when nothing was kept before.
      if (!shown) row.Save();
      PutText(1, 25, "COM" + port + ": " + g_awaited_command + " - " + profile.ErrorText, true);
      const uint32_t shown_at = platform::TickCount();
      while (double(TicksSince(shown_at)) <= kQuietTicks && !platform::KeyWaiting())
        platform::Delay(50);
      row.Restore();
    }
  }
  platform::Delay(50);
  // Drops what follows the result, such as its line end, so that it is not taken for the start of
  // the next answer.
  serial::FlushReceive(serial::line.CurrentPort);
  return done && !error;
}

// Sends the command without the attention prefix, and nothing at all if it is shorter than two
// characters. The answer is not read; PrepareCall discards it with Settle.
void SendLinkCommand(bool on) {
  const std::string& command = on ? core::config.LinkOnCommand : core::config.LinkOffCommand;
  if (command.size() < 2) return;
  for (char c : command) {
    serial::LineSend(uint8_t(c), 1);
    platform::Delay(50);
    uint8_t echo = 0;
    serial::LineReceive(echo, 1);
    if (platform::KeyWaiting()) {
      toolkit::KeyCode key = 0;
      serial::LineReadKey(key, 0.1);
    }
    if (serial::line.EscPressed) break;
  }
  serial::LineSend('\r', 5);
  platform::Delay(50);
}

// The first pause lets late bytes arrive so that the flush catches them; the second leaves the
// line quiet before the next command.
void Settle() {
  platform::Delay(200);
  serial::FlushReceive(serial::line.CurrentPort);
  platform::Delay(200);
}

// Goes through the same closing steps as PrepareCall, without setting a speed or dialling.
// CollectReply clears reply first, so the log shows the answer to the command and not the one to
// the prefix.
void InitialiseModem() {
  std::string reply;
  InstructModem("AT&C1", reply);
  CollectReply(reply);
  Log("****ModemAcknowledge: " + reply + "****\r\n");
  Settle();
  const std::string& extra = core::config.ExtraInitCommand;
  if (!extra.empty()) {
    InstructModem(extra, reply);
    CollectReply(reply);
    Log("****ModemAcknowledge: " + reply + "****\r\n");
    Settle();
  }
}

}  // namespace modem
