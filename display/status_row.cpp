/*
 * Draws status texts, messages and an input field over a page, cell by cell through PutCell, and
 * then puts the drawing state back. Text and field drawing share SaveDrawing and RestoreDrawing, a
 * message copies the whole pen, and clearing the row uses the pen stack, or fills screen memory
 * directly on a CGA. Script status only chooses a text and passes it on as a message. Colours are
 * restored through the setters, since the renderer keeps data derived from them.
 */
#include "display/status_row.h"

#include <algorithm>

#include "core/config.h"
#include "display/cell_renderer.h"
#include "display/graphics_start.h"
#include "display/pen_stack.h"
#include "platform/machine/memory.h"
#include "videotex/page_store.h"
#include "videotex/terminal_state.h"

namespace display {

StatusRowState status_row;

namespace {

videotex::Pen& P() {
  return videotex::page.pen;
}

// The drawing state a status operation changes and puts back.
struct SavedDrawing {
  uint8_t DoubleHeight, Background, Foreground, Inverse, Underline;
  videotex::Cursor DrawCursor;
};

SavedDrawing SaveDrawing() {
  return {P().DoubleHeight, P().Background, P().Foreground,
          P().Inverse,      P().Underline,  videotex::page.DrawCursor};
}

void RestoreDrawing(const SavedDrawing& s) {
  if (s.DoubleHeight)
    SetDoubleHeight();
  else
    SetNormalSize();
  SetCellForeground(s.Foreground);
  SetCellBackground(s.Background);
  videotex::page.DrawCursor = s.DrawCursor;
  P().Inverse = s.Inverse;
  P().Underline = s.Underline;
}

// The cast matters: where char is signed, codes from 128 up would be negative and go uncounted.
int PrintableCount(const std::string& s) {
  return int(std::count_if(s.begin(), s.end(), [](char c) { return uint8_t(c) >= 32; }));
}

// A negative n comes from a text longer than its field; without the test it would convert to a
// huge count.
void Blanks(std::string& s, int n) {
  if (n > 0) s.append(size_t(n), ' ');
}

// The cursor is the cell after pos characters, underlined, and blank in every other blink phase.
// With "AB", pos 2 and a length of 8, six blanks are added and cell 3 carries the cursor. When pos
// equals the full length no cell is marked.
void DrawField(int column, int row, int max_length, const std::string& work, int pos, bool blink) {
  std::string shown = work;
  Blanks(shown, max_length - PrintableCount(work));
  for (int i = 1; i <= int(shown.size()); ++i) {
    uint8_t ch = uint8_t(shown[size_t(i - 1)]);
    if (blink && i == pos + 1) ch = ' ';
    P().Underline = (i == pos + 1);
    PutCell(ch, column + i, row, false, false, false);
  }
  P().Underline = 0;
}

const std::string& Message(int n) {
  static const std::string empty;
  auto& t = core::support.MessageTable;
  return (n >= 0 && size_t(n) < t.size()) ? t[size_t(n)] : empty;
}

}  // namespace

CharSet CharRange(uint8_t first, uint8_t last) {
  CharSet s;
  // The counter is an int because a uint8_t would wrap after 255 and the loop would never end when
  // last is 255.
  for (int c = first; c <= last; ++c) s.set(size_t(c));
  return s;
}

void WriteStatusText(int column, int row, int width, const std::string& text, uint8_t background,
                     uint8_t foreground) {
  const SavedDrawing saved = SaveDrawing();
  P().Background = background;
  P().Foreground = foreground;
  P().Underline = 0;
  P().Inverse = 0;
  // Cells start at column + 1, so column 70 with width 20 is cut to 10 and padding ends in column
  // 80.
  if (width > 80 - column) width = 80 - column;
  SetNarrowCells();
  SetCellBackground(background);
  SetCellForeground(foreground);
  videotex::page.DrawCursor.row = int16_t(row);
  std::string s = text;
  Blanks(s, width - PrintableCount(text));
  for (int i = 1; i <= int(s.size()); ++i)
    PutCell(uint8_t(s[size_t(i - 1)]), column + i, row, false, false, false);
  RestoreDrawing(saved);
}

// Works on a copy of the text and redraws the field after each key or 0.2 second wait, which also
// drives the blinking. A key of 0 stands for no key: it neither beeps nor ends the edit.
void EditStatusField(int column, int row, int max_length, std::string& text, uint8_t background,
                     uint8_t foreground, const CharSet& allowed, const KeySet& end_keys,
                     toolkit::KeyCode& key) {
  const SavedDrawing saved = SaveDrawing();
  P().Background = background;
  P().Foreground = foreground;
  P().Underline = 0;
  P().Inverse = 0;
  std::string work = text;
  if (max_length == 1) work.resize(1, ' ');  // a one-character field always holds one
  key = 0;
  bool first = true, blink = false;
  int pos = 0;
  SetNarrowCells();
  SetCellBackground(background);
  SetCellForeground(foreground);
  videotex::page.DrawCursor.row = int16_t(row);

  auto erase_at = [&](int p) {  // removes character number p (from 1)
    if (p >= 1 && p <= int(work.size())) work.erase(size_t(p - 1), 1);
  };
  for (;;) {
    DrawField(column, row, max_length, work, pos, blink);
    blink = !blink;
    toolkit::ReadKeyTimeout(key, 0.2, nullptr, 0);
    const int len = int(work.size());
    if (toolkit::keys.ExtendedKey) {
      switch (key) {
        case toolkit::key::kHome:
          pos = 0;
          break;
        case toolkit::key::kLeft:
          if (pos > 0)
            --pos;
          else
            toolkit::Beep();
          break;
        case toolkit::key::kRight:
          if (pos < len)
            ++pos;
          else
            toolkit::Beep();
          break;
        case toolkit::key::kEnd:
          pos = len;
          break;
        case toolkit::key::kIns:
          // The insert mode belongs to the toolkit, so a change made here outlasts this field.
          toolkit::keys.InsertMode = !toolkit::keys.InsertMode;
          toolkit::SetCursorShape(toolkit::keys.InsertMode ? 1 : 0);
          break;
        case toolkit::key::kDel:
          if (pos < len)
            erase_at(pos + 1);
          else
            toolkit::Beep();
          break;
        default:
          if (!end_keys.test(key) && key != 0 && key != 13 && key != 27) toolkit::Beep();
          break;
      }
    } else if (key >= 32) {
      if (pos >= max_length || !allowed.test(key)) {
        toolkit::Beep();
      } else {
        // Any earlier key, even Home, clears the first flag, and the old text is then edited
        // instead of replaced.
        if (pos == 0 && first) work.clear();  // typing at the start replaces the old text
        // Typing X at pos 1 in "ABC" gives "AXC" when overwriting and "AXBC" when inserting. At
        // the end of the text there is nothing to erase, so the character is appended. Inserting
        // into a full field drops its last character.
        if (!toolkit::keys.InsertMode) erase_at(pos + 1);
        if (int(work.size()) >= max_length) work.pop_back();
        ++pos;
        work.insert(size_t(std::min<int>(pos - 1, int(work.size()))), 1, char(key));
      }
    } else if (key == 8) {
      if (pos > 0) {
        erase_at(pos);
        --pos;
      } else {
        toolkit::Beep();
      }
    }
    if (key != 0) first = false;
    // A one-character field ends as soon as a character is typed, without Enter; key then holds
    // that character.
    if (end_keys.test(key) || key == 13 || key == 27 || (pos == 1 && max_length == 1)) break;
  }
  if (key != 27) text = work;
  // Draws once more without blinking, as the loop may have ended while the cursor cell was
  // blanked.
  DrawField(column, row, max_length, work, pos, false);
  RestoreDrawing(saved);
}

void ShowStatusMessage(const std::string& text, uint8_t background) {
  const std::string shown = text.substr(0, 80);
  // The whole pen is put back afterwards, so the page draws on in its own colours.
  const videotex::Pen pen = P();
  const videotex::Cursor cursor = videotex::page.DrawCursor;
  if (background > 7) background = 7;
  // The text colour steps on while it equals the background, so the message stays readable: 0 on 0
  // becomes 1, and 7 on 7 wraps to 0.
  uint8_t foreground = videotex::page.Palette[0];
  while (foreground == background) foreground = foreground >= 7 ? 0 : uint8_t(foreground + 1);
  SetNarrowCells();
  SetCellForeground(foreground);
  SetCellBackground(background);
  P().Underline = 0;
  P().Inverse = 0;
  for (int i = 1; i <= 80; ++i) {
    const uint8_t ch = i <= int(shown.size()) ? uint8_t(shown[size_t(i - 1)]) : ' ';
    PutCell(ch, i, 25, false, false, false);
  }
  videotex::page.DrawCursor = cursor;
  P() = pen;
  SetCellForeground(pen.Foreground);
  SetCellBackground(pen.Background);
}

// Learning takes precedence over a running script; with neither, the row is left alone.
void ShowScriptStatus() {
  const uint8_t green = videotex::page.Palette[2];
  if (status_row.LearningScript) {
    std::string msg = Message(124);
    const std::string& name = status_row.LearnFileName;
    // The name starts at offset 40, column 41. A shorter message is padded first, because replace
    // throws when its position lies past the end.
    if (msg.size() < 40 + name.size()) msg.resize(40 + name.size(), ' ');
    msg.replace(40, name.size(), name);
    ShowStatusMessage(msg, green);
  } else if (videotex::terminal.ScriptActive) {
    ShowStatusMessage(Message(106), green);
  }
}

void ClearStatusRow() {
  if (graphics.GraphicsDriver == kDriverCga) {
    platform::Fill(0xB800, 7680, 0, 320);
    platform::Fill(0xB800, 15872, 0, 320);
    if (graphics.TwoPlaneMode) {
      platform::Fill(0xBC00, 7680, 0, 320);
      platform::Fill(0xBC00, 15872, 0, 320);
    }
    return;
  }
  // This takes one of the two pen slots, so a caller may hold at most one push of its own here.
  PushPen();
  videotex::page.DrawCursor = {1, 25};
  SetCellBackground(videotex::page.Palette[0]);
  SetNarrowCells();
  P().Underline = 0;  // a blank row: no underline, no inverse from the page's pen
  P().Inverse = 0;
  for (int c = 1; c <= 80; ++c) PutCell(' ', c, 25, false, false, false);
  PopPen();
}

}  // namespace display
