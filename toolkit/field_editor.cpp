// Field display with embedded attribute codes, attribute runs, and the one-line field editor
// with its colour sub-mode.
#include "toolkit/field_editor.h"

#include <algorithm>

#include "platform/video/crt.h"
#include "platform/machine/memory.h"

namespace toolkit {

// Draws one-line form fields whose bytes 1 to 26 act as attribute codes rather than characters,
// and edits such text in place. EditField works on a private copy held in an Editor, which redraws
// itself through WriteField around each key, and the caller's string is replaced only when the
// edit ends without Esc. Key codes arrive with the flag keys.ExtendedKey, which the next read
// overwrites. The insert mode also lives in keys, so it carries over from one field to the next.
const uint8_t kForegroundCode[8] = {7, 10, 11, 12, 14, 15, 16, 17};
const uint8_t kBackgroundCode[8] = {18, 19, 20, 21, 22, 24, 25, 26};

namespace {

constexpr size_t kMaxText = 255;

uint16_t TextSegment() {
  return IsMonochrome() ? 0xB000 : 0xB800;
}
// Columns and rows count from 1, two bytes a cell: column 3 of row 2 is at 160 + 4 = 164.
uint16_t CellOffset(int col, int row) {
  return uint16_t((row - 1) * 160 + (col - 1) * 2);
}

// The flag matters because codes 187 to 196 can also be ordinary characters.
bool IsFunctionKey(KeyCode k, bool extended) {
  return extended && k >= key::kF1 && k <= key::kF10;
}

// F1/F2, F3/F4, F5/F6, F7/F8, F9, F10.
int FunctionKeyGroup(KeyCode k) {
  // The pairs F1 to F8 give groups 0 to 3; F9 (n = 8) gives 4 and F10 (n = 9) gives 5.
  int n = k - key::kF1;  // 0..9
  return n < 8 ? n / 2 : n - 4;
}

struct Editor {
  uint8_t col, row, maxlen, width;
  char fill;
  uint8_t attr;
  std::string work;
  // Byte index of the cursor in work, from 0 to work.size(); attribute codes count as positions
  // although they take no cell.
  size_t p = 0;

  static int CodesBefore(const std::string& s, size_t n) {
    int c = 0;
    for (size_t i = 0; i < n && i < s.size(); ++i)
      if (s[i] >= 1 && s[i] <= 26) ++c;
    return c;
  }

  // Shows s with the cursor index at q and places the cursor.
  void Display(const std::string& s, size_t q) const {
    // Scrolls once the cursor passes the width: with q = 12 and width = 10, first is 3, so bytes 3
    // to 12 are shown.
    size_t first = q <= width ? 1 : q - width + 1;
    std::string shown = s;
    int printable = PrintableCount(s);
    // Pads by printable characters, not bytes, so embedded codes do not shorten the row of fill
    // characters.
    if (maxlen > printable) shown.append(size_t(maxlen - printable), fill);
    std::string part = first - 1 < shown.size() ? shown.substr(first - 1, width) : std::string();
    WriteField(col, row, maxlen, part, attr);
    // Codes before the cursor take no cell: one code and two letters at column 10 with q = 3 put
    // the cursor at 10 + 3 - 1 = 12.
    int x = col + int(std::min<size_t>(q, width)) - CodesBefore(s, q);
    platform::crt::GotoXY(x, row);
  }

  void Display() const { Display(work, p); }

  void Insert(size_t pos, char c) {
    work.insert(work.begin() + long(pos), c);
    // At the limit the last byte falls off, which is the new one itself when it was inserted at
    // the very end.
    if (work.size() > kMaxText) work.resize(kMaxText);
  }
};

}  // namespace

KeySet MakeKeySet(std::initializer_list<KeyCode> codes) {
  KeySet s;
  for (KeyCode c : codes) s.set(c);
  return s;
}

KeySet KeyRange(KeyCode first, KeyCode last) {
  KeySet s;
  // The counter is an int because a one-byte one would wrap after 255 and never pass last = 255.
  for (int c = first; c <= last; ++c) s.set(size_t(c));
  return s;
}

KeySet KeyChars(const std::string& chars) {
  KeySet s;
  for (unsigned char c : chars) s.set(c);
  return s;
}

// Codes build on the current attribute; only code 1 goes back to the field's own. On a colour
// screen code 11 is foreground 2 and turns 1Fh into 1Ah, keeping background and brightness.
uint8_t ApplyFieldCode(uint8_t c, uint8_t current, uint8_t base) {
  switch (c) {
    case 1:
      return base;
    case 2:
      return ClearBright(current);
    case 3:
      return SetBright(current);
    case 4:
      return InvertAttr(current);
    case 5:
      return SetBlink(current);
    case 6:
      return ClearBlink(current);
    default:
      break;
  }
  for (uint8_t k = 0; k < 8; ++k) {
    if (c == kForegroundCode[k]) return SetForeground(current, k);
    if (c == kBackgroundCode[k]) return SetBackground(current, k);
  }
  return current;  // 8, 9, 13 and the literal switch 23 leave it alone
}

void WriteField(uint8_t col, uint8_t row, uint8_t width, const std::string& text, uint8_t attr) {
  if (!IsTextMode() || row < 1 || row > 25 || col < 1) return;
  const uint16_t seg = TextSegment();
  int x = col;
  const int end = col + width;
  uint8_t current = attr;
  bool literal = false;
  for (size_t i = 0;; ++i) {
    uint8_t ch = i < text.size() ? uint8_t(text[i]) : 0;
    // Between two literal codes the bytes 1 to 26 are drawn as characters: 23, 5, 23 shows
    // character 5 instead of switching on blinking.
    if (literal && ch == kLiteralCode) {
      literal = false;
    } else if (!literal && ch >= 1 && ch <= 26) {
      if (ch == kLiteralCode)
        literal = true;
      else
        current = ApplyFieldCode(ch, current, attr);
    } else {
      platform::Write8(seg, CellOffset(x, row), ch);
      platform::Write8(seg, uint16_t(CellOffset(x, row) + 1), current);
      ++x;
    }
    if (x == end || x > 80) break;
    // Past the text only blanks are written, so the loop always reaches one of the ends.
  }
}

// Writes only the attribute bytes, so the characters stay, and stops at column 80.
void FillAttr(uint8_t col, uint8_t row, uint8_t count, uint8_t attr) {
  if (!IsTextMode() || row < 1 || row > 25 || col < 1 || col > 80) return;
  const uint16_t seg = TextSegment();
  int x = col;
  const int end = col + count;
  do {
    platform::Write8(seg, uint16_t(CellOffset(x, row) + 1), attr);
    ++x;
  } while (x <= 80 && x != end);
}

void EditField(uint8_t col, uint8_t row, uint8_t maxlen, uint8_t width, std::string& text,
               char fill, uint8_t attr, const KeySet& allowed, const KeySet& exits, IdleProc idle,
               KeyCode& key) {
  Editor ed{col, row, maxlen, width, fill, attr, text.substr(0, kMaxText)};
  // A one-character field always holds one character.
  if (maxlen == 1) ed.work.resize(1, fill);
  key = 0;
  bool first_key = true;
  // Code 1, back to the field's own attribute, is what Ctrl-P inserts if no function key picks
  // another.
  uint8_t pending = 1;
  uint8_t fg_choice = 0, bg_choice = 0;
  SplitAttr(attr, fg_choice, bg_choice);
  // SplitAttr leaves the background in bits 4 to 6; the shift makes it an index: 1Eh gives
  // foreground 6 and background 1.
  bg_choice = uint8_t(bg_choice >> 4);
  ed.Display();
  SetCursorShape(keys.InsertMode ? 1 : 0);

  for (;;) {
    ed.Display();
    FlushKeyboard();
    // After 15 seconds without a key this returns 0 as an ordinary key, which edits nothing, and
    // the loop waits again unless exits contains 0.
    ReadKeyTimeout(key, 15, idle, 0);

    if (key == key::kCtrlP && !keys.ExtendedKey) {
      // Colour sub-mode: function keys choose an attribute code, previewed as "^".
      bool done = false;
      for (;;) {
        if (!done && keys.ExtendedKey) {
          switch (key) {
            case key::kF1:
              // Adding 7 modulo 8 steps back one colour, so 0 wraps to 7.
              fg_choice = uint8_t((fg_choice + 7) % 8);
              pending = kForegroundCode[fg_choice];
              break;
            case key::kF2:
              fg_choice = uint8_t((fg_choice + 1) % 8);
              pending = kForegroundCode[fg_choice];
              break;
            case key::kF3:
              bg_choice = uint8_t((bg_choice + 7) % 8);
              pending = kBackgroundCode[bg_choice];
              break;
            case key::kF4:
              bg_choice = uint8_t((bg_choice + 1) % 8);
              pending = kBackgroundCode[bg_choice];
              break;
            case key::kF5:
              pending = 2;
              break;
            case key::kF6:
              pending = 3;
              break;
            case key::kF7:
              pending = 6;
              break;
            case key::kF8:
              pending = 5;
              break;
            case key::kF9:
              pending = 4;
              break;
            case key::kF10:
              pending = kLiteralCode;
              break;
            default:
              break;
          }
        }
        if (ed.p < maxlen) {
          std::string preview = ed.work.substr(0, ed.p);
          preview += char(pending);
          preview += '^';
          preview += ed.work.substr(ed.p, maxlen);
          ed.Display(preview, ed.p);
        }
        KeyCode previous = key;
        bool previous_ext = keys.ExtendedKey;
        ReadKeyTimeout(key, 15, idle, 0);
        // A function key of another group confirms the choice made so far: F1 then F3 inserts the
        // foreground code, and F3 itself is not applied.
        done = IsFunctionKey(previous, previous_ext) && IsFunctionKey(key, keys.ExtendedKey) &&
               FunctionKeyGroup(previous) != FunctionKeyGroup(key);
        if (!IsFunctionKey(key, keys.ExtendedKey) || done) break;
      }
      bool esc = key == key::kEsc && !keys.ExtendedKey;
      if (!esc) {
        // The code goes in whatever the insert mode, and maxlen does not limit it, only kMaxText.
        ed.Insert(ed.p, char(pending));
        ed.p = std::min(ed.p + 1, ed.work.size());
      }
      ed.Display();
      bool consumed = (!keys.ExtendedKey && (key == key::kEnter || key == key::kEsc)) ||
                      (keys.ExtendedKey && key >= key::kF1 && key <= key::kF9);
      // Enter or Esc here ends only the colour choice, not the edit. Other keys, such as a letter,
      // go on to be handled below, after the inserted code.
      if (consumed) key = 0;
    }

    if (keys.ExtendedKey) {
      switch (key) {
        case key::kHome:
          ed.p = 0;
          break;
        case key::kLeft:
          if (ed.p > 0)
            --ed.p;
          else
            Beep();
          break;
        case key::kRight:
          if (ed.p < ed.work.size())
            ++ed.p;
          else
            Beep();
          break;
        case key::kEnd:
          ed.p = ed.work.size();
          break;
        case key::kIns:
          keys.InsertMode = !keys.InsertMode;
          SetCursorShape(keys.InsertMode ? 1 : 0);
          break;
        case key::kDel:
          if (ed.p < ed.work.size())
            ed.work.erase(ed.p, 1);
          else
            Beep();
          break;
        default:
          if (!exits.test(key) && key != 0) Beep();
          break;
      }
    } else if (key >= 32) {
      if (ed.p < maxlen && allowed.test(key)) {
        // Typing as the very first key replaces the old text; any other key first, such as Home,
        // keeps it for editing.
        if (ed.p == 0 && first_key) ed.work.clear();
        if (!keys.InsertMode && ed.p < ed.work.size()) ed.work.erase(ed.p, 1);
        // A full field gives up its last byte: with maxlen 5 in insert mode, typing x at index 1
        // turns ABCDE into AxBCD.
        if (ed.work.size() >= maxlen && !ed.work.empty()) ed.work.pop_back();
        ed.Insert(ed.p, char(key));
        ++ed.p;
      } else if (!exits.test(key)) {
        Beep();
      }
    } else if (key == key::kBackspace) {
      if (ed.p > 0) {
        ed.work.erase(ed.p - 1, 1);
        --ed.p;
      } else {
        Beep();
      }
    }

    ed.Display();
    // A time-out does not count as the first key.
    if (key != 0) first_key = false;
    // Enter and Esc end the edit only as ordinary keys: an extended key whose code wraps to
    // 13 or 27 (Ctrl-Up, Alt-Left) is no Enter or Esc.
    bool ordinary_end = !keys.ExtendedKey && (key == key::kEnter || key == key::kEsc);
    if (ordinary_end || exits.test(key) || (maxlen == 1 && ed.p == 1)) break;
  }
  SetCursorShape(2);
  if (!(key == key::kEsc && !keys.ExtendedKey)) text = ed.work;
}

}  // namespace toolkit
