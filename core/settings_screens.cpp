// The settings screen, the modem command screen and the folder field of the settings.
#include "core/settings_screens.h"

#include "core/config.h"
#include "core/startup.h"
#include "modem/profiles.h"
#include "platform/dos/dos.h"
#include "platform/video/crt.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"

namespace core {

namespace {

namespace k = toolkit::key;
using toolkit::KeyCode;

const std::string& Message(int n) {
  return support.MessageTable[size_t(n)];
}

// The attribute of a form line: the line being edited stands out inverted.
uint8_t LineAttr(bool current) {
  const uint8_t field = toolkit::keys.FieldColour;
  return current ? toolkit::InvertAttr(field) : field;
}

// Says that the settings could not be written: a beep, the notice in row 23 and a key wait.
void ReportSaveFailure() {
  screens::ShowMessageAndWait(90, 23);
}

// ---- settings ----

struct Settings {
  uint8_t adapter;
  char dial_mode;
  std::string prefix;
  std::string download;
  uint16_t attempts;
  uint8_t link;
};

// The form edits config directly, so this copy of the six fields is what PutSettings puts back
// when the screen is left without saving. A setting added to the form belongs in both functions.
Settings CurrentSettings() {
  return Settings{config.DisplayAdapter,    config.DialMode,     config.DialPrefix,
                  config.DownloadDirectory, config.DialAttempts, config.LinkSwitch9600};
}

void PutSettings(const Settings& s) {
  config.DisplayAdapter = s.adapter;
  config.DialMode = s.dial_mode;
  config.DialPrefix = s.prefix;
  config.DownloadDirectory = s.download;
  config.DialAttempts = s.attempts;
  config.LinkSwitch9600 = s.link;
}

// The digit comes in separately because the dial attempts are copied to config only on F9; the
// other five rows are drawn from config, which already holds the edits.
void DrawSettings(int current, const std::string& digit) {
  toolkit::WriteField(49, 7, 13, AdapterLabel(config.DisplayAdapter), LineAttr(current == 7));
  toolkit::WriteField(50, 8, 5, Message(config.DialMode == 'T' ? 117 : 116),
                      LineAttr(current == 8));
  toolkit::WriteField(50, 9, 30, config.DialPrefix, LineAttr(current == 9));
  toolkit::WriteField(50, 10, 28, config.DownloadDirectory, LineAttr(current == 10));
  toolkit::WriteField(50, 11, 1, digit, LineAttr(current == 11));
  toolkit::WriteField(50, 12, 3, Message(config.LinkSwitch9600 ? 82 : 83), LineAttr(current == 12));
}

// ---- modem commands ----

struct ModemCommands {
  std::string extra, cmd300, cmd1200, cmd1200_75, cmd2400, port, link_on, link_off;
};

// The eight lines, rows 10 to 17, as the variables they edit.
std::string* CommandLine(ModemCommands& c, int row) {
  // The pointer leads into c itself, so what the field editor types lands in the caller's copy,
  // and it is good only as long as c lives. Row 17 and any other number fall to link_off.
  switch (row) {
    case 10:
      return &c.extra;
    case 11:
      return &c.cmd300;
    case 12:
      return &c.cmd1200;
    case 13:
      return &c.cmd1200_75;
    case 14:
      return &c.cmd2400;
    case 15:
      return &c.port;
    case 16:
      return &c.link_on;
    default:
      return &c.link_off;
  }
}

// The values come from two places: the four speed commands from the modem profile, the rest from
// config. The port becomes text because the field editor works on strings.
ModemCommands CurrentCommands() {
  const auto& p = modem::profile;
  return ModemCommands{config.ExtraInitCommand,
                       p.Cmd300,
                       p.Cmd1200,
                       p.Cmd1200_75,
                       p.Cmd2400,
                       std::to_string(config.ConfiguredPort),
                       config.LinkOnCommand,
                       config.LinkOffCommand};
}

// The port does not go back with the commands: the modem command screen sets ConfiguredPort only
// after F9.
void PutCommands(const ModemCommands& c) {
  auto& p = modem::profile;
  config.ExtraInitCommand = c.extra;
  p.Cmd300 = c.cmd300;
  p.Cmd1200 = c.cmd1200;
  p.Cmd1200_75 = c.cmd1200_75;
  p.Cmd2400 = c.cmd2400;
  config.LinkOnCommand = c.link_on;
  config.LinkOffCommand = c.link_off;
}

// Only spaces are trimmed, and a string of nothing but spaces gives an empty one. For "  ATZ " a
// is 2 and b is 4, so three characters, "ATZ", remain.
std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// The six command lines (not the extra initialisation) and the port digit are kept tidy.
void CorrectCommands(ModemCommands& c) {
  for (std::string* s : {&c.cmd300, &c.cmd1200, &c.cmd1200_75, &c.cmd2400, &c.link_on, &c.link_off})
    *s = CorrectedModemCommand(*s);
  c.port = Trimmed(c.port);
}

}  // namespace

// Choices 0 and 1 take their text from the message table; the others are padded here to 13 cells,
// the width of the field on the settings screen. A choice above 6 gives an empty label.
std::string AdapterLabel(uint8_t choice) {
  switch (choice) {
    case 0:
      return Message(67);
    case 1:
      return Message(66);
    case 2:
      return "     CGA     ";
    case 3:
      return "     EGA     ";
    case 4:
      return "   Hercules  ";
    case 5:
      return "     VGA     ";
    case 6:
      return "    MCGA     ";
    default:
      return "";
  }
}

std::string CorrectedModemCommand(const std::string& command) {
  std::string s = Trimmed(command);
  // The search runs on a copy in capitals, so the user's own letters stay as typed: "atz" is kept,
  // while "z0" or an empty line becomes "AT".
  if (toolkit::UpperCase(s).find("AT") == std::string::npos) s = "AT";
  return s;
}

std::string DirectoryField(const std::string& incoming) {
  namespace dos = platform::dos;
  auto& keys = toolkit::keys;
  // The check below really changes the current directory, so the one in force is noted first and
  // entered again after each try, good or bad.
  const std::string kept_dir = dos::GetCurDir();
  const toolkit::KeySet allowed = toolkit::KeyRange('0', '9') | toolkit::KeyRange('A', 'Z') |
                                  toolkit::KeyRange('a', 'z') | toolkit::KeyChars(":\\_");
  const toolkit::KeySet exits = toolkit::MakeKeySet({k::kF7, k::kF9, k::kF10, k::kUp, k::kDown});
  std::string name = incoming;
  bool worked = false;
  bool ext = false;
  for (;;) {
    toolkit::EditField(50, 10, 28, 28, name, ' ', LineAttr(true), allowed, exits, screens::MenuIdle,
                       keys.LastKey);
    const KeyCode key = keys.LastKey;
    // Kept in a local because the failure message waits for another key, which can change
    // ExtendedKey; it is put back for the caller after the loop.
    ext = keys.ExtendedKey;
    serial::line.EscPressed = key == k::kEsc && !ext;
    if (ext && key == k::kF10) {
      screens::ShowInfoPage(2);
      keys.LastKey = k::kF10;  // the page leaves 0; the field is offered again
      continue;
    }
    if ((key == k::kEnter && !ext) || (key == k::kF9 && ext)) {
      std::string dir = name;
      if (!dir.empty() && dir.back() == '\\') dir.pop_back();
      const char first = char(toolkit::UpperCase(dir.substr(0, 1)).c_str()[0]);
      if ((first == 'A' || first == 'B') && dir.find('\\') == std::string::npos) dir += '\\';
      // An empty name means no download folder: nothing to enter.
      worked = dir.empty() || dos::ChDir(dir) == 0;
      dos::ChDir(kept_dir);
      if (!worked) {
        toolkit::Beep();
        screens::ShowMessage(118, 23, true);
        KeyCode any = 0;
        screens::MenuReadKey(any, 60);
        screens::ShowMessage(14, 23, true);
        screens::ClearMessageArea();
      }
    }
    // After a folder that cannot be entered, Enter offers the field again for correction, but F9
    // still leaves by the next test, with worked false and so with the incoming name.
    if (worked || serial::line.EscPressed) break;
    if (ext && (key == k::kF7 || key == k::kF9 || key == k::kUp || key == k::kDown)) break;
  }
  keys.ExtendedKey = ext;
  // A name that was not checked (Up, Down, F7, Esc) or could not be entered leaves the folder
  // as it was; a good one is kept with its final "\".
  if (!worked) return incoming;
  // An empty name passed the check as "no download folder" and stays empty; "C:\DOWN" becomes
  // "C:\DOWN\".
  if (!name.empty() && name.back() != '\\') name += '\\';
  return name;
}

void SettingsScreen() {
  auto& keys = toolkit::keys;
  screens::HighlightMenuItem(true, 2);
  screens::ShowTitle(4);
  screens::ShowHelpText(1);
  screens::ClearMessageArea();
  const Settings kept = CurrentSettings();
  std::string digit = std::to_string(config.DialAttempts % 10);
  const toolkit::KeySet any_char = toolkit::KeyRange(32, 255);
  const toolkit::KeySet digits = toolkit::KeyRange('0', '9');
  const toolkit::KeySet exits = toolkit::MakeKeySet({k::kF7, k::kF9, k::kF10, k::kUp, k::kDown});
  int row = 7;
  bool saved = false;
  for (;;) {
    DrawSettings(row, digit);
    KeyCode key = 0;
    switch (row) {
      case 9:
        toolkit::EditField(50, 9, 30, 30, config.DialPrefix, ' ', LineAttr(true), any_char, exits,
                           screens::MenuIdle, key);
        break;
      case 10:
        config.DownloadDirectory = DirectoryField(config.DownloadDirectory);
        key = keys.LastKey;
        break;
      case 11:
        toolkit::EditField(50, 11, 1, 1, digit, ' ', LineAttr(true), digits, exits,
                           screens::MenuIdle, key);
        break;
      default:
        platform::crt::GotoXY(50, row);
        toolkit::SetCursorShape(1);
        screens::MenuReadKey(key, 100);
        toolkit::SetCursorShape(2);
        break;
    }
    keys.LastKey = key;
    const bool ext = keys.ExtendedKey;
    // Space steps a choice row to its next value, and the redraw at the top of the loop then shows
    // it. The adapter runs from 0 to 6 and starts over, so 6 is followed by 0.
    if (key == ' ' && !ext) {
      if (row == 7)
        config.DisplayAdapter = uint8_t(config.DisplayAdapter >= 6 ? 0 : config.DisplayAdapter + 1);
      if (row == 8) config.DialMode = config.DialMode == 'T' ? 'P' : 'T';
      if (row == 12) config.LinkSwitch9600 = config.LinkSwitch9600 ? 0 : 1;
      continue;
    }
    if (key == k::kEsc && !ext) break;
    if ((key == k::kEnter && !ext) || (key == k::kDown && ext)) {
      row = row == 12 ? 7 : row + 1;
      continue;
    }
    if (!ext) continue;
    if (key == k::kUp) {
      row = row == 7 ? 12 : row - 1;
    } else if (key == k::kF10) {
      screens::ShowInfoPage(2);
    } else if (key == k::kAltF10) {
      serial::ResetPort();
    } else if (key == k::kF9) {
      // The digit field can be blank, and then the stored number of attempts stays as it was.
      if (!digit.empty() && digit[0] >= '0' && digit[0] <= '9')
        config.DialAttempts = uint16_t(digit[0] - '0');
      // A failed save keeps the form open with the edits still in config, so F9 can be tried again
      // or the screen left without them.
      if (SaveConfig() == 0) {
        saved = true;
        break;
      }
      ReportSaveFailure();
    } else if (key == k::kF1 || key == k::kF3 || key == k::kF4 || key == k::kF5 || key == k::kF7) {
      break;
    }
  }
  if (!saved) PutSettings(kept);
  // F7 makes MenuLoop end and go back to the directory, so Esc and a successful save are both
  // turned into it.
  if (saved || (keys.LastKey == k::kEsc && !keys.ExtendedKey)) {
    keys.LastKey = k::kF7;
    keys.ExtendedKey = true;
  }
  screens::ClearMessageArea();
}

void ModemCommandScreen() {
  auto& keys = toolkit::keys;
  screens::HighlightMenuItem(true, 5);
  screens::ShowTitle(12);
  screens::ShowHelpText(4);
  screens::ClearMessageArea();
  const ModemCommands kept = CurrentCommands();
  ModemCommands work = kept;
  const toolkit::KeySet any_char = toolkit::KeyRange(32, 255);
  const toolkit::KeySet port_digits = toolkit::KeyRange('0', '4');
  const toolkit::KeySet exits = toolkit::MakeKeySet(
      {k::kF1, k::kF2, k::kF3, k::kF4, k::kF7, k::kF9, k::kF10, k::kUp, k::kDown});
  int row = 10;
  bool ext = false;
  for (;;) {
    // Tidying before each redraw means that a command line left empty comes back as "AT" as soon
    // as the user moves to another row.
    CorrectCommands(work);
    PutCommands(work);  // in use at once; put back unless F9 saves them
    for (int r = 10; r <= 17; ++r)
      toolkit::WriteField(44, uint8_t(r), r == 15 ? 1 : 32, *CommandLine(work, r),
                          LineAttr(r == row));
    KeyCode key = 0;
    if (row == 15)
      toolkit::EditField(44, 15, 1, 1, work.port, ' ', LineAttr(true), port_digits, exits,
                         screens::MenuIdle, key);
    else
      toolkit::EditField(44, uint8_t(row), 32, 32, *CommandLine(work, row), ' ', LineAttr(true),
                         any_char, exits, screens::MenuIdle, key);
    keys.LastKey = key;
    ext = keys.ExtendedKey;
    if (key == k::kEsc && !ext) break;
    if ((key == k::kEnter && !ext) || (key == k::kDown && ext)) {
      row = row == 17 ? 10 : row + 1;
      continue;
    }
    if (!ext) continue;
    if (key == k::kUp) {
      row = row == 10 ? 17 : row - 1;
    } else if (key == k::kF10) {
      screens::ShowInfoPage(2);
    } else if ((key >= k::kF1 && key <= k::kF4) || key == k::kF7 || key == k::kF9) {
      break;
    }
  }
  if (keys.LastKey == k::kF9 && ext) {
    // What the user typed last is tidied as the screen would have shown it.
    CorrectCommands(work);
    PutCommands(work);
    const auto& p = modem::profile;
    // The four strings are stored in the order 300, 1200, 2400, 1200/75, hence index 3 before 2,
    // and cut to 8 characters: "ATE0V1X4Q0" is stored as "ATE0V1X4". Element 4 is left alone.
    config.UserModemStrings[0] = p.Cmd300.substr(0, 8);
    config.UserModemStrings[1] = p.Cmd1200.substr(0, 8);
    config.UserModemStrings[3] = p.Cmd1200_75.substr(0, 8);
    config.UserModemStrings[2] = p.Cmd2400.substr(0, 8);
    // A blank port field was trimmed to an empty string and means 0, detect; otherwise the
    // character '3', say, gives 3.
    const int port = work.port.empty() ? 0 : work.port[0] - '0';
    config.ConfiguredPort = uint8_t(port >= 0 && port <= 4 ? port : 0);
    if (config.ConfiguredPort != 0) {
      config.ModemName = modem::kTorva;
    } else {
      // Port 0 asks for detection, so the old modem name is cleared before SelectModem runs, and
      // row 25 is blanked after it.
      config.ModemName.clear();
      modem::SelectModem();
      toolkit::WriteField(1, 25, 80, "", screens::UiColour());
    }
    // StartUp copies LastPort over ConfiguredPort when the modem name is "TORVA", so the two are
    // made equal before the save.
    config.LastPort = config.ConfiguredPort;
    if (SaveConfig() != 0) ReportSaveFailure();
    // The selection and the failure notice may have read other keys; F9 is set again so that
    // MenuLoop sees it and returns to the main loop.
    keys.LastKey = k::kF9;
    keys.ExtendedKey = true;
  } else {
    PutCommands(kept);
  }
  screens::ClearMessageArea();
}

}  // namespace core
