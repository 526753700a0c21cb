// The directory screen, the list with its incremental search, and the three changes.
#include "directory/directory_screen.h"

#include <algorithm>
#include <array>

#include "core/config.h"
#include "core/startup.h"
#include "directory/entry_form.h"
#include "modem/dialling.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"

namespace directory {

DirectoryScreenState screen;

namespace {

namespace k = toolkit::key;
using toolkit::KeyCode;

constexpr int kRows = 12;

const std::string& Message(int n) {
  return core::support.MessageTable[size_t(n)];
}

uint8_t Field() {
  return toolkit::keys.FieldColour;
}

bool Carrier() {
  return serial::CarrierDetect(serial::line.CurrentPort);
}

bool IsFn(KeyCode key, bool ext) {
  return ext && key >= k::kF1 && key <= k::kF7;
}

KeyCode YesKey() {
  return KeyCode(toolkit::UpperCase(std::string(1, core::support.YesKey))[0]);
}

// A notice left for the message rows after the next redraw of the list (where the printed
// list went, what the opening of the files mended).
std::string pending_notice;

// ---- the list ----

struct Row {
  std::string name, number;
  int32_t ref = 0;
};

struct Browse {
  std::array<Row, kRows + 1> rows;  // 1..12
  int filled = 0;
  int cursor = 1;
  int32_t first_ref = 0, last_ref = 0;  // the first and the last entry of the directory
  bool at_top = false, at_bottom = false;
  bool searching = false;  // the search flag: any key goes on refining the search
};
Browse list;

// Positions the index on the item (key, ref) of an entry; false when it is not there.
bool PositionOn(const std::string& name, int32_t& ref) {
  std::string key = EntryKey(name);
  LocateKey(files.index, ref, key);
  return db.DbSuccess;
}

// Fills the window from row r with the entry at ref (the index positioned on it) onwards.
void FillFrom(int r, int32_t ref) {
  list.at_bottom = false;
  for (;; ++r) {
    DirectoryEntry e = ReadEntry(ref);
    list.rows[size_t(r)] = Row{e.name, e.number, ref};
    list.at_bottom = ref == list.last_ref;
    if (r == 1) list.at_top = ref == list.first_ref;
    if (list.at_bottom || r == kRows) break;
    std::string key;
    StepForward(files.index, ref, key);
    if (!db.DbSuccess) {  // the index ended before the last entry we knew of
      list.at_bottom = true;
      break;
    }
  }
  list.filled = r;
  for (int i = r + 1; i <= kRows; ++i) list.rows[size_t(i)] = Row{};
}

// The first entry, with the index positioned on it.
int32_t PositionOnFirst() {
  int32_t ref = 0;
  std::string key;
  ResetPosition(files.index);
  StepForward(files.index, ref, key);
  return ref;
}

void Scroll(bool down, int n) {
  if ((!down && list.at_top) || (down && list.at_bottom) || list.filled == 0) return;
  int32_t ref = list.rows[1].ref;
  if (!PositionOn(list.rows[1].name, ref)) return;
  const int steps = n == 1 ? 1 : kRows - 1;
  for (int i = 0; i < steps; ++i) {
    if (down ? ref == list.last_ref : ref == list.first_ref) break;
    int32_t next = 0;
    std::string key;
    if (down)
      StepForward(files.index, next, key);
    else
      StepBack(files.index, next, key);
    if (!db.DbSuccess) {  // a failed step clears the position: back onto the last good entry
      PositionOn(ReadEntry(ref).name, ref);
      break;
    }
    ref = next;
  }
  FillFrom(1, ref);  // the index stands on ref: at most twelve records are read
}

// Rows 8 to 19 of the work area: the name from column 29, the number's first 20 characters
// from column 60, the cursor row inverted. Names are shown as they are stored (codes too).
void DrawWindow() {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  for (int r = 1; r <= kRows; ++r) {
    const Row& row = list.rows[size_t(r)];
    const uint8_t attr = r == list.cursor ? toolkit::InvertAttr(Field()) : Field();
    const int y = 7 + r;
    for (int c = 25; c <= 79; ++c) {
      char ch = ' ';
      if (c >= 29 && c <= 58 && size_t(c - 29) < row.name.size()) ch = row.name[size_t(c - 29)];
      if (c >= 60 && size_t(c - 60) < std::min<size_t>(20, row.number.size()))
        ch = row.number[size_t(c - 60)];
      size_t o = size_t((y - 1) * 160 + (c - 1) * 2);
      img.bytes[o] = uint8_t(ch);
      img.bytes[o + 1] = attr;
    }
  }
  toolkit::RestoreTextScreen(img);
}

bool IsNavigation(KeyCode key, bool ext) {
  return ext && (key == k::kHome || key == k::kUp || key == k::kPgUp || key == k::kLeft ||
                 key == k::kRight || key == k::kEnd || key == k::kDown || key == k::kPgDn ||
                 key == k::kIns || key == k::kDel);
}

bool StartsWith(const std::string& name, const std::string& prefix) {
  return toolkit::UpperCase(name.substr(0, prefix.size())) == prefix;
}

void IncrementalSearch(KeyCode ch) {
  std::string& text = screen.SearchText;
  if (text.size() < 255) text += toolkit::UpperCase(std::string(1, char(ch)));
  std::string key = text.substr(0, kEntryKeyLength);
  int32_t ref = 0;
  LocateAtLeast(files.index, ref, key);
  bool found = false;
  // No entry at or after the text: no match (the position would be nowhere).
  while (db.DbSuccess) {
    DirectoryEntry e = ReadEntry(ref);
    if (StartsWith(e.name, text)) {
      found = true;
      break;
    }
    if (ref == list.last_ref) break;
    StepForward(files.index, ref, key);
  }
  if (found) {
    for (int r = 1; r <= list.filled; ++r)
      if (StartsWith(list.rows[size_t(r)].name, text)) {
        list.cursor = r;
        return;
      }
    PositionOn(ReadEntry(ref).name, ref);
    FillFrom(1, ref);
    list.cursor = 1;
    list.searching = false;
    return;
  }
  if (text.size() >= 2) {
    text = text.substr(text.size() - 1);
    list.searching = true;
  } else {
    text.clear();
    list.searching = false;
  }
}

// Shows the notice in row 22, between the two message rows of the list.
void ShowPendingNotice() {
  if (pending_notice.empty()) return;
  toolkit::WriteField(2, 22, 78, pending_notice, screens::UiBright());
  pending_notice.clear();
}

// Refuses a name whose key is in the directory already.
void RefuseDuplicate() {
  screens::ShowMessageAndWait(15, 23);
  screens::ShowMessage(6, 23, true);
}

bool KeyExists(const std::string& name) {
  int32_t ref = 0;
  return PositionOn(name, ref);
}

void DeleteScript(const std::string& script) {
  if (!script.empty()) platform::dos::Erase(core::app.HomeDirectory + script + ".SCR");
}

}  // namespace

int32_t BrowseList() {
  auto& keys = toolkit::keys;
  // The work area in the field colour, and the column headers.
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  for (int r = 7; r <= 19; ++r)
    for (int c = 25; c <= 79; ++c) {
      size_t o = size_t((r - 1) * 160 + (c - 1) * 2);
      img.bytes[o] = ' ';
      img.bytes[o + 1] = Field();
    }
  toolkit::RestoreTextScreen(img);
  const auto without_last = [](const std::string& s) {
    return s.empty() ? s : s.substr(0, s.size() - 1);
  };
  toolkit::WriteField(29, 7, 49,
                      without_last(Message(7)) + std::string(16, ' ') + without_last(Message(8)),
                      toolkit::SetBright(Field()));

  list = Browse{};
  list.cursor = 1;
  std::string key;
  list.first_ref = PositionOnFirst();
  ResetPosition(files.index);
  StepBack(files.index, list.last_ref, key);
  key = screen.CurrentEntryKey;
  int32_t ref = 0;
  LocateAtLeast(files.index, ref, key);
  // Past the last entry (the last one was just deleted): from the first entry.
  if (!db.DbSuccess) ref = PositionOnFirst();
  screen.SearchText.clear();
  FillFrom(1, ref);

  KeyCode previous = 0;
  bool previous_ext = false;
  for (;;) {
    if (list.at_bottom && list.cursor > list.filled) list.cursor = list.filled;
    DrawWindow();
    if (platform::KeyWaiting() && IsNavigation(previous, previous_ext)) toolkit::FlushKeyboard();
    screens::UpdateCarrierMark(1);
    KeyCode key_read = keys.LastKey;
    bool ext = true;
    if (!IsFn(keys.LastKey, keys.LastKey >= 128)) {
      screens::MenuReadKey(key_read, 5);
      ext = keys.ExtendedKey;
    }
    keys.LastKey = key_read;
    const KeyCode c = key_read;
    previous = c;
    previous_ext = ext;
    if (IsNavigation(c, ext)) {
      screen.SearchText.clear();
      list.searching = false;
    }
    if (ext) {
      switch (c) {
        case k::kF10:
          screens::ShowInfoPage(1);
          break;
        case k::kAltF10:
          serial::ResetPort();
          break;
        case k::kUp:
          --list.cursor;
          break;
        case k::kDown:
          ++list.cursor;
          break;
        case k::kPgDn:
          if (list.at_bottom)
            list.cursor = list.filled;
          else
            Scroll(true, kRows);
          break;
        case k::kPgUp:
          if (list.at_top)
            list.cursor = 1;
          else
            Scroll(false, kRows);
          break;
        case k::kHome: {
          int32_t first = list.first_ref;
          PositionOn(ReadEntry(first).name, first);
          FillFrom(1, first);
          list.cursor = 1;
          break;
        }
        case k::kEnd: {
          int32_t last = list.last_ref;
          PositionOn(ReadEntry(last).name, last);
          FillFrom(1, last);
          list.cursor = kRows;
          list.at_top = false;
          Scroll(false, kRows);
          break;
        }
        default:
          break;
      }
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || (list.searching && c >= 32)) {
      IncrementalSearch(c);
    }
    if (list.cursor > kRows) {
      list.cursor = kRows;
      Scroll(true, 1);
    } else if (list.cursor < 1) {
      list.cursor = 1;
      Scroll(false, 1);
    }
    if ((c == k::kEnter && !ext) || (c == k::kEsc && !ext) || IsFn(c, ext)) break;
  }
  if (list.cursor > list.filled) list.cursor = std::max(1, list.filled);
  const Row& chosen = list.rows[size_t(list.cursor)];
  screen.CurrentEntryKey = EntryKey(chosen.name);
  int32_t chosen_ref = chosen.ref;
  PositionOn(chosen.name, chosen_ref);
  return chosen_ref;
}

void DialDirectoryEntry(const DirectoryEntry& e) {
  if (Carrier()) return;
  modem::CallEntry call;
  call.number = e.number;
  call.script = e.script;
  call.line_settings = LineDigits(e);
  modem::DialEntry(call);
}

void AddEntry(bool copy) {
  auto& keys = toolkit::keys;
  DirectoryEntry e = NewEntry();
  if (copy) {
    e = screen.current;
    e.status = 0;
    e.name.clear();
    e.script.clear();
    e.line_settings = e.line_settings.substr(0, 5);
  }
  const bool first = LiveRecordCount(files.records) == 0;
  std::string script_to_delete;
  for (;;) {
    ShowEntry(e);
    EntryForm(e, first && !copy, script_to_delete);
    const KeyCode key = keys.LastKey;
    const bool ext = keys.ExtendedKey;
    serial::line.EscPressed = key == k::kEsc && !ext;
    if (serial::line.EscPressed) break;
    const bool f9 = ext && key == k::kF9;
    if (f9 && !e.name.empty()) {
      if (KeyExists(e.name)) {
        RefuseDuplicate();
        continue;
      }
      int32_t n = 0;
      StoreNewEntry(e, n);
      DeleteScript(script_to_delete);
      screen.CurrentEntryKey = EntryKey(e.name);
      break;
    }
    if (f9) toolkit::Beep();  // an entry without a name is not stored
    if (ext && (key == k::kF6 || key == k::kF7)) break;
  }
  if (serial::line.EscPressed && LiveRecordCount(files.records) > 0)
    serial::line.EscPressed = false;
}

void UpdateEntry() {
  auto& keys = toolkit::keys;
  const DirectoryEntry old = screen.current;
  DirectoryEntry e = old;
  std::string script_to_delete;
  for (;;) {
    ShowEntry(e);
    EntryForm(e, false, script_to_delete);
    const KeyCode key = keys.LastKey;
    const bool ext = keys.ExtendedKey;
    if (key == k::kEsc && !ext) break;
    // F6 and F7 leave the form with the entry as it was: nothing to store.
    if (!(ext && key == k::kF9)) break;
    if (e.name.empty()) {
      toolkit::Beep();
      continue;
    }
    if (e.name != old.name && KeyExists(e.name)) {
      RefuseDuplicate();
      e = old;
      continue;
    }
    StoreChangedEntry(screen.current_ref, e);
    DeleteScript(script_to_delete);
    screen.current = e;
    screen.CurrentEntryKey = EntryKey(e.name);
    break;
  }
  serial::line.EscPressed = false;
}

void DeleteEntry() {
  for (int r = 21; r <= 23; ++r) toolkit::WriteField(2, uint8_t(r), 78, "", 0);
  const KeyCode answer = screens::MenuPrompt(5, 23, Message(11));
  if (answer == YesKey()) RemoveStoredEntry(screen.current_ref);
  serial::line.EscPressed = false;
  toolkit::keys.LastKey = k::kEnter;
  toolkit::keys.ExtendedKey = false;
}

namespace {

// Another kolvane with this home folder has the directory open: the screen says so and tries
// again every second until it is free. Esc or F6 leave for the menu, F7 for the quit
// question; false then, with that key in LastKey.
bool WaitWhileInUse() {
  auto& keys = toolkit::keys;
  if (!files.in_use) return true;
  for (int r = 21; r <= 23; ++r) toolkit::WriteField(2, uint8_t(r), 78, "", 0);
  toolkit::WriteField(2, 21, 78, "The directory is open in another kolvane with this home folder.",
                      screens::UiBright());
  toolkit::WriteField(2, 22, 78, "Waiting for it to close the directory ...", Field());
  toolkit::WriteField(2, 23, 78, "Esc or F6 menu  F7 quit", Field());
  while (files.in_use) {
    KeyCode key = 0;
    screens::MenuReadKey(key, 1);
    const bool ext = keys.ExtendedKey;
    if ((key == k::kEsc && !ext) || (ext && (key == k::kF6 || key == k::kF7))) {
      keys.LastKey = key == k::kF7 ? k::kF7 : k::kF6;
      keys.ExtendedKey = true;
      screens::ClearMessageArea();
      return false;
    }
    OpenDirectory();
  }
  screens::ClearMessageArea();
  return true;
}

}  // namespace

void DirectoryScreen() {
  auto& keys = toolkit::keys;
  auto& line = serial::line;
  if (line.EscPressed) return;
  OpenDirectory();
  if (!WaitWhileInUse()) return;
  if (!files.notice.empty()) {
    // The files were mended on opening: tell the user before anything else.
    screens::ShowMessage(14, 21, true);
    toolkit::Beep();
    toolkit::WriteField(2, 23, 78, files.notice, screens::UiBright());
    KeyCode any = 0;
    screens::MenuReadKey(any, 30);
    files.notice.clear();
  }
  if (LiveRecordCount(files.records) == 0) {
    screens::HighlightMenuItem(true, 3);
    screens::ShowHelpText(2);
    AddEntry(false);
    screens::HighlightMenuItem(true, 0);
    screens::ShowMessage(6, 23, true);
    line.EscPressed = false;
    CloseDirectory();
    return;
  }
  do {
    screens::ShowMessage(69, 21, true);
    screens::ShowMessage(70, 23, false);
    ShowPendingNotice();
    screens::HighlightMenuItem(true, 0);
    if (!IsFn(keys.LastKey, keys.LastKey >= 128)) screen.current_ref = BrowseList();
    if (LiveRecordCount(files.records) == 0) continue;
    screen.current = ReadEntry(screen.current_ref);
    const KeyCode key = keys.LastKey;
    const bool ext = key >= 128;  // handed over by the list: a function key
    if (key == k::kEnter && !keys.ExtendedKey) {
      if (!Carrier()) DialDirectoryEntry(screen.current);
    } else if (ext && key >= k::kF1 && key <= k::kF4) {
      screens::HighlightMenuItem(true, key - k::kF1 + 1);
      screens::ShowHelpText(2);
      ShowEntry(screen.current);
      if (key == k::kF1) UpdateEntry();
      if (key == k::kF2) AddEntry(true);
      if (key == k::kF3) AddEntry(false);
      if (key == k::kF4) {
        const std::string deleted = EntryKey(screen.current.name);
        DeleteEntry();
        screen.CurrentEntryKey = deleted;
        if (LiveRecordCount(files.records) == 0) {
          CloseDirectory();
          return;
        }
      }
      line.EscPressed = false;
    } else if (ext && key == k::kF5) {
      PrintDirectory();
    } else if (ext && key == k::kAltF10) {
      serial::ResetPort();
    }
    // The list again for any other key; a function key left by a form picks the next step.
  } while (!(keys.LastKey == k::kF6 || keys.LastKey == k::kF7) && !Carrier() &&
           LiveRecordCount(files.records) > 0);
  CloseDirectory();
}

// Row 22 after the next redraw of the list.
void SetDirectoryNotice(const std::string& text) {
  pending_notice = text;
}

}  // namespace directory
