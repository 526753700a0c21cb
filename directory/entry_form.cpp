// The entry form and its line-settings rows.
#include "directory/entry_form.h"

#include "core/config.h"
#include "core/startup.h"
#include "directory/directory_screen.h"
#include "modem/dialling.h"
#include "modem/profiles.h"
#include "platform/machine/keyboard.h"
#include "platform/video/crt.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"

namespace directory {

namespace {

namespace k = toolkit::key;
using toolkit::KeyCode;

const std::string& Message(int n) {
  return core::support.MessageTable[size_t(n)];
}

// Read at each call rather than kept, so a change of the field colour shows at the next drawing.
uint8_t Field() {
  return toolkit::keys.FieldColour;
}
uint8_t RowAttr(bool current) {
  return current ? toolkit::InvertAttr(Field()) : Field();
}

// Right-aligns text so that it ends at column `end`, in a run of cells from column 42 to 53
// (the settings value area), so that the highlighted row shows as one bar.
void PutSettingsValue(int row, const std::string& text, int end, bool current) {
  // The text ends at column `end`: "2400" with end 48 starts at column 45 and fills cells 3 to 6
  // of the twelve. "1200/75" starts exactly at column 42. Characters falling outside 42 to 53 are
  // dropped, so a long label cannot write past the string.
  constexpr int kFirst = 42, kLast = 53;
  std::string cells(size_t(kLast - kFirst + 1), ' ');
  int start = end - int(text.size()) + 1;
  for (size_t i = 0; i < text.size(); ++i) {
    int col = start + int(i);
    if (col >= kFirst && col <= kLast) cells[size_t(col - kFirst)] = text[i];
  }
  toolkit::WriteField(kFirst, uint8_t(row), uint8_t(cells.size()), cells, RowAttr(current));
}

std::string WithoutLast(const std::string& s) {
  // The empty case needs its own test because size() - 1 would wrap round to a huge length.
  return s.empty() ? s : s.substr(0, s.size() - 1);
}

// The highest speed code the modem in use offers, and whether it skips 1200 bit/s.
char HighestSpeed() {
  using namespace modem;
  // StepLineSetting compares these codes as characters, so they must stay consecutive digits from
  // '1' upwards.
  if (ModemIs(kNovikar) || ModemIs(kTorva) || ModemIs(kSelmar) || ModemIs(kQx8146)) return '4';
  if (ModemIs(kFema)) return '2';
  return '3';
}

// The name as the form shows it: the searched prefix in bright.
std::string ShownName(const std::string& name) {
  // Only the length of SearchText counts here; the letters shown are the name's own. With "AB"
  // searched, "Abel" becomes \x03, "Ab", \x02, "el". A name shorter than the search is bright as a
  // whole, since substr stops at its end.
  const size_t n = screen.SearchText.size();
  if (n == 0 || name.empty()) return name;
  return std::string("\x03") + name.substr(0, n) + "\x02" + (n < name.size() ? name.substr(n) : "");
}

bool IsKey(KeyCode key, KeyCode want) {
  // Codes from 128 up can also be typed as characters in the name field, so the code alone is not
  // enough: ExtendedKey must agree that a function or cursor key was pressed.
  return key == want && toolkit::keys.ExtendedKey == (want >= 128);
}

}  // namespace

std::string LineDigits(const DirectoryEntry& e) {
  std::string d = e.line_settings.substr(0, 5);
  const std::string fill = kNewLineSettings;
  // Only the missing positions are taken from the default: "48" becomes "48122". Callers can
  // therefore index digits 0 to 4 without checking the length.
  for (size_t i = d.size(); i < 5; ++i) d += fill[i];
  return d;
}

std::string SpeedText(char code) {
  uint16_t speed = modem::SpeedOfCode(code);
  // 1275 stands for the split speed 1200/75 and is not a rate to show as a number. A speed of 0
  // means that the code has no known speed.
  if (speed == 1275) return "1200/75";
  return speed == 0 ? "?" : std::to_string(speed);
}

void StepLineSetting(DirectoryEntry& e, int field) {
  std::string d = LineDigits(e);
  switch (field) {
    case kModeField: {
      // The mode runs 1, 2, 3, 1, and any other digit also goes to 1. A new mode overwrites the
      // first four digits with its own defaults, so speed, data bits, stop bits and parity chosen
      // earlier are lost: "48102" becomes "47123" on a modem other than kFema.
      char mode = d[4] == '1' ? '2' : d[4] == '2' ? '3' : '1';
      d[4] = mode;
      if (mode == '1' || modem::ModemIs(modem::kFema))
        d.replace(0, 4, "4810");
      else
        d.replace(0, 4, "4712");
      break;
    }
    case kSpeedField: {
      // With '3' as the highest code, '3' steps to '4', which is too high, and so wraps to '1'.
      // The lower test catches stored characters below '1'.
      char code = char(d[0] + 1);
      if (code > HighestSpeed() || code < '1') code = '1';
      if (code == '2' && modem::ModemIs(modem::kGaspelin)) code = '3';
      // Tested again because the jump from '2' to '3' above may have passed the highest code.
      if (code > HighestSpeed()) code = '1';
      d[0] = code;
      break;
    }
    case kDataBitsField:
      d[1] = d[1] == '8' ? '7' : '8';
      // Parity follows the data bits: 8 sets parity digit 0, 7 sets 2. "47122" thus becomes
      // "48102", and a parity picked before is replaced.
      d[3] = d[1] == '8' ? '0' : '2';
      break;
    case kStopBitsField:
      d[2] = d[2] == '1' ? '2' : '1';
      break;
    case kParityField:
      // Cycles 0 to 4 and back to 0; an invalid digit also restarts at 0.
      d[3] = (d[3] >= '0' && d[3] < '4') ? char(d[3] + 1) : '0';
      break;
    default:
      return;
  }
  // The digits replace the first five characters; whatever followed them stays.
  e.line_settings = d + (e.line_settings.size() > 5 ? e.line_settings.substr(5) : "");
}

void ShowSettingsRows(const DirectoryEntry& e, int current) {
  const std::string d = LineDigits(e);
  const int mode = d[4] - '0';
  // Modes 1 to 3 use messages 45 to 47 without their last character. The end column passed below
  // is worked out from the length, so that this label starts at column 44 while the other values
  // are right-aligned.
  const std::string mode_label = mode >= 1 && mode <= 3 ? WithoutLast(Message(44 + mode)) : "?";
  PutSettingsValue(10, mode_label, 44 + int(mode_label.size()) - 1, current == kModeField);
  PutSettingsValue(11, SpeedText(d[0]), 48, current == kSpeedField);
  PutSettingsValue(12, std::string(1, d[1]), 48, current == kDataBitsField);
  PutSettingsValue(13, std::string(1, d[2]), 48, current == kStopBitsField);
  const int parity = d[3] - '0';
  // The range test keeps a damaged digit from indexing the message table outside messages 16 to
  // 20.
  PutSettingsValue(14, parity >= 0 && parity <= 4 ? Message(16 + parity) : "?", 50,
                   current == kParityField);
}

void ShowEntry(const DirectoryEntry& e, int current) {
  toolkit::WriteField(44, 7, 30, ShownName(e.name), Field());
  toolkit::WriteField(44, 8, 30, e.number, Field());
  toolkit::WriteField(44, 9, 30, e.script, Field());
  ShowSettingsRows(e, current);
}

void SettingsRows(DirectoryEntry& e, int& field, int above, int below) {
  auto& keys = toolkit::keys;
  for (;;) {
    ShowSettingsRows(e, field);
    // Field 3 is on row 10 and field 7 on row 14.
    platform::crt::GotoXY(44, 10 + field - kModeField);
    toolkit::SetCursorShape(1);
    KeyCode key = 0;
    screens::MenuReadKey(key, 5);
    keys.LastKey = key;
    const bool ext = keys.ExtendedKey;
    if (key == ' ' && !ext) {
      StepLineSetting(e, field);
      continue;
    }
    if (!ext) {
      if (key == k::kEnter || key == k::kEsc) break;
      continue;
    }
    if (key == k::kUp) {
      if (field == kModeField) {
        // LastKey 0 tells the caller that the move is already made. Otherwise EntryForm would see
        // the cursor key too and move a second field on.
        field = above;
        keys.LastKey = 0;
        break;
      }
      --field;
    } else if (key == k::kDown) {
      if (field == kParityField) {
        field = below;
        keys.LastKey = 0;
        break;
      }
      ++field;
    } else if (key == k::kAltF10) {
      serial::ResetPort();
    } else if ((key >= k::kF1 && key <= k::kF7) || key == k::kF9 || key == k::kF10 ||
               key == k::kPgUp || key == k::kPgDn) {
      break;
    }
  }
  toolkit::SetCursorShape(2);
  // No field has number -1, so this removes the highlight from the row just left.
  ShowSettingsRows(e, -1);
}

void EntryForm(DirectoryEntry& e, bool first_entry, std::string& script_to_delete) {
  auto& keys = toolkit::keys;
  script_to_delete.clear();
  ShowEntry(e);
  if (first_entry) {
    screens::ShowMessage(49, 21, true);
    screens::ShowMessage(50, 23, false);
    platform::crt::GotoXY(44, 7);
    toolkit::SetCursorShape(1);
    // Until a key comes; the field editor then flushes it.
    while (!platform::KeyWaiting()) {
      platform::BeginKeyWait();
      screens::MenuIdle();
    }
  } else {
    screens::ShowMessage(9, 23, true);
  }
  // Taken before any editing, because the fields below change `e` directly; it is what every way
  // out but F9 restores.
  const DirectoryEntry kept = e;
  const toolkit::KeySet any_char = toolkit::KeyRange(32, 255);
  const toolkit::KeySet number_chars = toolkit::KeyChars("#*,-0123456789PTpt");
  // The script name becomes a file name with ".SCR" added, hence the eight-character limit and
  // only letters, digits and underscore.
  const toolkit::KeySet script_chars = toolkit::KeyRange('0', '9') | toolkit::KeyRange('A', 'Z') |
                                       toolkit::KeyRange('a', 'z') | toolkit::KeyChars("_");
  const toolkit::KeySet exits =
      toolkit::MakeKeySet({k::kF6, k::kF7, k::kF9, k::kF10, k::kUp, k::kDown});
  int field = kNameField;
  KeyCode key = 0;
  for (;;) {
    screens::ShowMessage(field <= kScriptField ? 41 : 43, 21, false);
    if (field == kNameField) {
      // The searched prefix is shown in bright only until the name is edited.
      toolkit::EditField(44, 7, 30, 30, e.name, ' ', Field(), any_char, exits, screens::MenuIdle,
                         key);
      toolkit::WriteField(44, 7, 30, e.name, Field());
    } else if (field == kNumberField) {
      toolkit::EditField(44, 8, 30, 30, e.number, ' ', Field(), number_chars, exits,
                         screens::MenuIdle, key);
    } else if (field == kScriptField) {
      // Edited in a copy, so that Esc in this field leaves the entry's script untouched.
      std::string script = e.script;
      toolkit::EditField(44, 9, 8, 8, script, ' ', Field(), script_chars, exits, screens::MenuIdle,
                         key);
      const bool ext = keys.ExtendedKey;
      // These keys move off or leave without asking about an existing script. F9 is not among
      // them: storing straight from this field still asks first, as Enter does.
      const bool leaving =
          (key == k::kEsc && !ext) || (ext && (key == k::kF6 || key == k::kF7 || key == k::kUp ||
                                               key == k::kDown || key == k::kF10));
      if (key != k::kEsc || ext) e.script = toolkit::UpperCase(script);
      toolkit::WriteField(44, 9, 30, e.script, Field());
      if (!leaving && !e.script.empty() &&
          toolkit::FileExists(core::app.HomeDirectory + e.script + ".SCR")) {
        // Clears the message rows for the question. Message 9 is put back afterwards, and the row
        // 21 hint returns at the top of the loop.
        for (int r = 21; r <= 23; ++r) toolkit::WriteField(2, uint8_t(r), 78, "", 0);
        const KeyCode answer = screens::MenuPrompt(10, 23, Message(26));
        screens::ShowMessage(9, 23, true);
        const KeyCode yes = KeyCode(toolkit::UpperCase(std::string(1, core::support.YesKey))[0]);
        if (answer == k::kEnter || answer == yes) {
          // Kept: the old script is deleted when the entry is stored, so that the next call
          // records a new one.
          script_to_delete = e.script;
        } else if (answer == k::kEsc) {
          e.script.clear();
          toolkit::WriteField(44, 9, 30, e.script, Field());
        } else {
          continue;  // the field again
        }
      }
      // The question read a key of its own, so the flag is set back to match `key`, the one that
      // ended the field.
      keys.ExtendedKey = ext;
    } else {
      SettingsRows(e, field, kScriptField, kNameField);
      key = keys.LastKey;
    }
    keys.LastKey = key;
    const bool ext = keys.ExtendedKey;
    // Written on every pass, so after the form it tells whether Esc was the key that ended it.
    serial::line.EscPressed = key == k::kEsc && !ext;
    if ((key == k::kEsc && !ext) || (ext && (key == k::kF6 || key == k::kF7 || key == k::kF9)))
      break;
    // Enter on the parity row wraps to the name. Keys that match nothing here, such as PgUp or the
    // 0 from SettingsRows, simply reopen the current field.
    if ((key == k::kEnter && !ext) || IsKey(key, k::kDown)) {
      field = field == kParityField ? kNameField : field + 1;
    } else if (IsKey(key, k::kUp)) {
      field = field == kNameField ? kParityField : field - 1;
    } else if (IsKey(key, k::kAltF10)) {
      serial::ResetPort();
    } else if (IsKey(key, k::kF10)) {
      screens::ShowInfoPage(1);
    }
  }
  if (!(keys.LastKey == k::kF9 && keys.ExtendedKey)) {
    e = kept;
    script_to_delete.clear();
  }
  // The user may agree to replace one script and then type another name. If "LOGON" was agreed to
  // but the entry now says "OTHER", LOGON.SCR must not be deleted.
  if (script_to_delete != e.script) script_to_delete.clear();
  toolkit::SetCursorShape(2);
}

}  // namespace directory
