#include "videotex/prestel_decoder.h"

#include <algorithm>

#include "display/cell_renderer.h"
#include "display/fonts.h"
#include "display/graphics_start.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/page_store.h"
#include "videotex/terminal_state.h"

namespace videotex {

ModeSwitchState mode_switch;
PrestelState prestel;

namespace {

constexpr uint8_t kAttrDoubleHeight = 0xCD, kAttrNewBackground = 0xDD, kAttrFlash = 0xC8;

// Page width as the loops use it: whatever another module left in ColumnCount, never past the
// arrays.
int Columns() {
  return std::clamp<int>(page.ColumnCount, 1, kStoreColumns - 1);
}

int ClampRow(int row) {
  return std::clamp(row, 1, 24);
}

// Keeps the cursor on the page, whatever was written into it from outside.
void NormaliseCursor() {
  Cursor& c = page.PrestelCursor;
  c.col = int16_t(std::clamp<int>(c.col, 1, Columns()));
  c.row = int16_t(ClampRow(c.row));
}

// Ticks since `from` on the BIOS clock, across midnight.
uint32_t TicksSince(uint32_t from) {
  const uint32_t now = platform::TickCount();
  return now >= from ? now - from : now + platform::kTicksPerDay - from;
}

uint16_t PenWord() {
  const Pen& p = page.pen;
  return uint16_t((p.Foreground & 0x0F) | (p.Background & 0x0F) << 4 | (p.Concealed ? 0x100 : 0) |
                  (p.DoubleHeight ? 0x200 : 0) | (p.Mosaic ? 0x400 : 0) |
                  (p.Separated ? 0x800 : 0) | (p.Held ? 0x1000 : 0));
}

// Draws one character with the pen at (col, row). Concealed text (unless revealing) and
// flashing cells in the off phase of a flash redraw are drawn as a space in the background
// colour: a glyph drawn in its background colour alone would still show on Hercules, which
// shows equal non-black colours as the glyph inverted. Row 24 has no row below inside the
// page, so it is always drawn at normal height.
void PaintCell(uint8_t ch, int col, int row, bool mosaic, uint8_t foreground) {
  Pen& p = page.pen;
  const uint8_t true_fg = p.Foreground;
  const uint8_t dh = p.DoubleHeight;
  const bool hide = (p.Concealed && !prestel.Revealing) || (page.FlashRedrawing && page.FlashPhase);
  if (hide) {
    ch = 0x20;
    mosaic = false;
  }
  if (row >= 24) p.DoubleHeight = 0;
  display::SetCellForeground(hide ? p.Background : foreground);
  display::SetCellBackground(p.Background);
  display::PutCell(ch, col, row, mosaic, false, false);
  p.DoubleHeight = dh;
  p.DoubleWidth = 0;
  p.Foreground = true_fg;
}

// Closes the running flash zone with end column `end_col` in `row` and records it.
void CloseFlashZone(int end_col, int row) {
  page.pen.Flashing = 0;
  if (page.FlashZoneCount < kMaxFlashZones) ++page.FlashZoneCount;
  const int i = std::clamp<int>(page.FlashZoneCount, 1, kMaxFlashZones);
  const int start_row = ClampRow(prestel.FlashStartRow);
  const int end_row = ClampRow(row);
  page.FlashZoneStartRow[i] = uint16_t(start_row);
  page.FlashZoneEndRow[i] = uint16_t(end_row);
  const uint16_t first = uint16_t(std::clamp<int>(prestel.FlashStartCol, 1, 81));
  const uint16_t last = uint16_t(std::clamp(end_col, 1, 81));
  page.FlashFirstColumn[start_row] = first;
  page.FlashLastColumn[end_row] = last;
  page.FlashZoneFirstColumn[i] = first;
  page.FlashZoneLastColumn[i] = last;
  prestel.FlashZonesPresent = true;
}

// A row drawn again from its first column records its flash zones anew: the zones it had
// are dropped first, so that redraws neither fill the table with copies nor keep zones whose
// flash codes are gone.
void ForgetFlashZonesOfRow(int row) {
  int kept = 0;
  const int zones = std::min<int>(page.FlashZoneCount, kMaxFlashZones);
  for (int i = 1; i <= zones; ++i) {
    if (page.FlashZoneStartRow[i] == row) continue;
    ++kept;
    page.FlashZoneStartRow[kept] = page.FlashZoneStartRow[i];
    page.FlashZoneEndRow[kept] = page.FlashZoneEndRow[i];
    page.FlashZoneFirstColumn[kept] = page.FlashZoneFirstColumn[i];
    page.FlashZoneLastColumn[kept] = page.FlashZoneLastColumn[i];
  }
  page.FlashZoneCount = uint16_t(kept);
}

void ClearRowFlashSpan(int row) {
  row = ClampRow(row);
  page.FlashFirstColumn[row] = 0;
  page.FlashLastColumn[row] = 0;
}

void SetCapsLock() {
  platform::Write8(0x40, platform::bda::kShiftState,
                   uint8_t(platform::Read8(0x40, platform::bda::kShiftState) | 0x40));
}

bool HasCode(int row, uint8_t code, int* first_col = nullptr) {
  const int cols = Columns();
  for (int c = 1; c <= cols; ++c)
    if (page.Char(c, row) == code) {
      if (first_col) *first_col = c;
      return true;
    }
  return false;
}

// One serial attribute met by the row redraw at (col, row).
void ApplyAttribute(int col, int row, uint8_t stored) {
  Pen& p = page.pen;
  const uint8_t code = stored & 0x7F;
  const uint8_t previous_fg = p.Foreground;
  const bool colour = (code >= 0x41 && code <= 0x47) || (code >= 0x51 && code <= 0x57);
  if (colour) {
    if (p.Concealed) {
      p.Concealed = 0;
      // The zone ends at the attribute that ends it: the column being redrawn.
      page.ConcealZones[row][1] = uint8_t(col);
    }
    p.Mosaic = code >= 0x50;
    p.Foreground = PaletteColour(code & 7);
  }
  switch (code) {
    case 0x48:
      if (!page.FlashRedrawing) {
        p.Flashing = 1;
        prestel.FlashStartCol = int16_t(col + 1);
        prestel.FlashStartRow = int16_t(row);
      }
      break;
    case 0x49:
      if (!page.FlashRedrawing && p.Flashing) CloseFlashZone(col - 1, row);
      break;
    case 0x4C:
      p.DoubleHeight = 0;
      break;
    case 0x4D:
      p.DoubleHeight = 1;
      break;
    case 0x58:
      if (!prestel.Revealing) {
        p.Concealed = 1;
        page.ConcealZones[row][0] = uint8_t(col);
        page.ConcealZones[row][1] = uint8_t(Columns());
      }
      break;
    case 0x59:
      p.Separated = 0;
      break;
    case 0x5A:
      p.Separated = 1;
      break;
    case 0x5C:
      p.Background = PaletteColour(0);
      break;
    case 0x5D:
      p.Background = p.Foreground;
      break;
    case 0x5E:
      p.Held = 1;
      p.HeldChar = (p.Mosaic && col != 1) ? prestel.LastChar : 0x20;
      break;
    case 0x5F:
      p.Held = 0;
      break;
    default:
      break;
  }
  uint8_t shown = 0x20;
  bool mosaic = false;
  uint8_t fg = p.Foreground;
  if (p.Held || code == 0x5F) {
    fg = previous_fg;
    if (p.Mosaic) {
      shown = p.HeldChar;
      mosaic = true;
    }
  }
  page.Colour(col, row) = shown;
  if (!prestel.TelesoftTransfer) PaintCell(shown, col, row, mosaic, fg);
  page.Attr(col, row) = PenWord();
}

// Draws page row `row` from column first to last, resolving its serial attributes. Returns
// whether the row below holds double height too (a host that repeats a double-height row in
// its lower half), so that the row after it has to be drawn as a normal row.
bool RenderRow(int row, int first, int last) {
  const int cols = Columns();
  first = std::clamp(first, 1, cols);
  last = std::clamp(last, 1, cols);
  int dh_col = 0, nb_col = 0;
  HasCode(row, kAttrDoubleHeight, &dh_col);
  HasCode(row, kAttrNewBackground, &nb_col);
  if (row >= 24) dh_col = 0;  // nothing below the last page row to spill into
  bool below_also = false;
  if (row < 24) page.DoubleHeightMark[row + 1] = uint16_t(dh_col);
  if (dh_col) {
    if (HasCode(row + 1, kAttrDoubleHeight)) {
      below_also = true;
      if (row + 2 <= 24) page.DoubleHeightMark[row + 2] = 0;
    }
    page.DoubleHeightMark[row] = 0;
  }
  if (first == 1 && !page.FlashRedrawing) ForgetFlashZonesOfRow(row);
  page.DrawCursor.row = int16_t(row);
  ResetPen();
  // Hold starts each row afresh: a mosaic that ended the row drawn before never shows here,
  // so a row looks the same whatever order the rows were drawn in.
  prestel.LastChar = 0x20;
  Pen& p = page.pen;
  for (int col = first; col <= last; ++col) {
    page.DrawCursor.col = int16_t(col);
    const uint8_t ch = page.Char(col, row);
    if (ch > 0x7F) {
      ApplyAttribute(col, row, ch);
    } else {
      page.Attr(col, row) = PenWord();
      prestel.LastChar = ch;
      p.HeldChar = p.Mosaic ? ch : 0x20;
      if (!prestel.TelesoftTransfer) PaintCell(ch, col, row, p.Mosaic, p.Foreground);
    }
    // A zone still flashing at the end of the row ends with the row's last cell.
    if (col == cols && p.Flashing) CloseFlashZone(cols, row);
    if (dh_col && !p.DoubleHeight && (nb_col == 0 || col >= nb_col) && !prestel.TelesoftTransfer) {
      // The lower half of a cell that is not double height: a space in its background.
      PaintCell(0x20, col, row + 1, false, p.Foreground);
    }
  }
  return below_also;
}

void ForceRedraw(int row) {
  const Cursor saved = page.PrestelCursor;
  page.PrestelCursor.row = int16_t(row);
  prestel.RowNeedsRedraw = true;
  RedrawRow(1, Columns());
  page.PrestelCursor = saved;
}

// Cursor moves on PrestelCursor. Rows wrap 24 to 1 and 1 to 24; the page never scrolls.
void MoveDown() {
  prestel.MovedByControl = false;
  RedrawRow(1, Columns());
  if (page.pen.Flashing) CloseFlashZone(Columns(), page.PrestelCursor.row);
  ResetPen();
  prestel.DoubleHeightOverwritten = false;
  page.PrestelCursor.row = int16_t(page.PrestelCursor.row >= 24 ? 1 : page.PrestelCursor.row + 1);
}

void MoveUp() {
  prestel.MovedByControl = false;
  RedrawRow(1, Columns());
  ResetPen();
  prestel.DoubleHeightOverwritten = false;
  page.PrestelCursor.row = int16_t(page.PrestelCursor.row <= 1 ? 24 : page.PrestelCursor.row - 1);
}

void MoveRight() {
  if (page.PrestelCursor.col < Columns()) {
    ++page.PrestelCursor.col;
    return;
  }
  page.PrestelCursor.col = 1;
  if (page.pen.Flashing) CloseFlashZone(Columns(), page.PrestelCursor.row);
  prestel.RowNeedsRedraw = true;
  MoveDown();
}

void MoveLeft() {
  if (page.PrestelCursor.col > 1) {
    --page.PrestelCursor.col;
    return;
  }
  page.PrestelCursor.col = int16_t(Columns());
  MoveUp();
  prestel.MovedByControl = false;
}

void DrawCursorCell() {
  DrawCell(page.PrestelCursor.col, page.PrestelCursor.row);
}

void EraseToEndOfRow() {
  const int row = page.PrestelCursor.row;
  for (int c = page.PrestelCursor.col; c <= Columns(); ++c) {
    if (page.Char(c, row) == kAttrFlash) ClearRowFlashSpan(row);
    // An erased double-height attribute gives the row below back its own contents.
    if (page.Char(c, row) == kAttrDoubleHeight) {
      prestel.DoubleHeightOverwritten = true;
      if (row < 24) page.DoubleHeightMark[row + 1] = 0;
    }
    page.Char(c, row) = 0x20;
    page.Attr(c, row) = 0x000F;
  }
  if (page.DoubleHeightMark[row] == 0) {
    prestel.RowNeedsRedraw = true;
    RedrawRow(1, Columns());
  }
}

void CommitSwitch() {
  ModeSwitchState& s = mode_switch;
  const uint8_t mode = s.SelectAnsi ? kModeAnsi : s.SelectPrestel ? kModePrestel : kModeTeletel;
  terminal.TerminalMode = mode;
  s = ModeSwitchState{};
  if (terminal.ScriptActive && (mode == kModePrestel || mode == kModeTeletel)) {
    terminal.TeletelDialect = mode == kModeTeletel;
    display::LoadFont();
    ResetPrestelEngine();
    if (mode == kModeTeletel) {
      if (prestel.TeletelPageReset) prestel.TeletelPageReset();
      SetCapsLock();
    }
  } else {
    terminal.LeaveTerminal = true;
    terminal.ModeSwitched = true;
  }
}

// One byte while the dialect switch is armed; a byte the grammar cannot use is dropped.
void SwitchByte(uint8_t b) {
  if (DialectSwitchStep(b) == SwitchStep::kCommit) CommitSwitch();
}

// Bookkeeping when the cell under the cursor is about to be overwritten.
void NoteOverwrite(int col, int row, bool clears_flash) {
  const uint8_t old = page.Char(col, row);
  if (old == kAttrDoubleHeight) {
    prestel.DoubleHeightOverwritten = true;
    if (row < 24) page.DoubleHeightMark[row + 1] = 0;
  }
  if (old == kAttrFlash && clears_flash) ClearRowFlashSpan(row);
}

// A byte that is stored in the page: printable characters, codes after ESC, and the C0 codes
// without a meaning here.
void StoreByte(uint8_t b) {
  if (mode_switch.Armed && !mode_switch.SwitchTimedOut) {
    SwitchByte(b);
    return;
  }
  const int col = page.PrestelCursor.col, row = page.PrestelCursor.row;
  if (prestel.EscPending) {
    if (b == '%') {
      // A new switch starts with no selection left over from an abandoned one.
      mode_switch = ModeSwitchState{};
      mode_switch.Armed = true;
      mode_switch.ExpectSelector = true;
      mode_switch.ArmedTick = platform::TickCount();
    }
    prestel.EscPending = false;
    prestel.RowChanged = true;
    page.RowDirty[row] = 1;
    if (b == '>') {
      prestel.TelesoftCapture = true;
      if (prestel.TelesoftStart) prestel.TelesoftStart();
    } else if (b == '?') {
      prestel.TelesoftCapture = false;
      if (prestel.TelesoftStop) prestel.TelesoftStop();
    }
    NoteOverwrite(col, row, b != 'H');
    page.Char(col, row) = uint8_t(0x80 | (b & 0x7F));
    MoveRight();
    return;
  }
  NoteOverwrite(col, row, true);
  if (page.Char(col, row) >= 0x7F || (page.Attr(col, row) & prestel_attr::kHold))
    prestel.RowChanged = true;
  page.Char(col, row) = uint8_t(b & 0x7F);
  // The row no longer looks as drawn: it is drawn again before the cursor leaves it.
  prestel.RowNeedsRedraw = true;
  if (prestel.MovedByControl) DrawCell(col, row);
  MoveRight();
}

bool ReceiveEnquiryByte(uint8_t& b, double seconds) {
  if (prestel.EnquiryReceive) return prestel.EnquiryReceive(b, seconds);
  serial::LineReceive(b, seconds);
  return b != 0;
}

void SendEnquiryByte(uint8_t b) {
  if (prestel.EnquirySend)
    prestel.EnquirySend(b, 5.0);
  else
    serial::LineSend(b, 5.0);
}

}  // namespace

SwitchStep DialectSwitchStep(uint8_t b) {
  ModeSwitchState& s = mode_switch;
  if ((s.SelectAnsi || s.SelectPrestel || s.SelectTeletel) && b == '@') return SwitchStep::kCommit;
  if (s.TildeSeen && b == '~') {
    s.SelectAnsi = true;
    s.TildeSeen = false;
  } else if (s.ExpectSelector && b == '~') {
    s.TildeSeen = true;
    s.ExpectSelector = false;
  } else if (s.ExpectSelector && b == 'b') {
    s.SelectPrestel = true;
    s.ExpectSelector = false;
  } else if (s.ExpectSelector && b == 'a') {
    s.SelectTeletel = true;
    s.ExpectSelector = false;
  } else if (b == 'D') {
    s.ExpectSelector = true;
  } else {
    return SwitchStep::kUnusable;
  }
  return SwitchStep::kTaken;
}

void ResetPen() {
  Pen& p = page.pen;
  const bool narrow = page.ColumnCount > 40;
  p = Pen{};
  p.Foreground = PaletteColour(7);
  p.Background = PaletteColour(0);
  p.NarrowCells = narrow;
  p.HeldChar = 0x20;
  display::SetCellForeground(p.Foreground);
  display::SetCellBackground(p.Background);
}

void EmptyFlashZones() {
  prestel.FlashZonesPresent = false;
  page.pen.Flashing = 0;
  page.FlashZoneCount = 0;
  std::fill(std::begin(page.FlashZoneStartRow), std::end(page.FlashZoneStartRow), 1);
  std::fill(std::begin(page.FlashZoneEndRow), std::end(page.FlashZoneEndRow), 1);
  std::fill(std::begin(page.FlashFirstColumn), std::end(page.FlashFirstColumn), 1);
  std::fill(std::begin(page.FlashLastColumn), std::end(page.FlashLastColumn), 1);
  std::fill(std::begin(page.FlashZoneFirstColumn), std::end(page.FlashZoneFirstColumn), 1);
  std::fill(std::begin(page.FlashZoneLastColumn), std::end(page.FlashZoneLastColumn), 1);
}

void ResetPrestelEngine() {
  display::ClearScreen();
  prestel.TelesoftCapture = false;
  prestel.TelesoftTransfer = false;
  page.DrawCursor = Cursor{1, 1};
  ResetPen();
  prestel.Revealing = false;
  EmptyFlashZones();
  if (terminal.TeletelDialect) {
    SetCapsLock();
    page.ColumnCount = 40;
    page.pen.NarrowCells = 0;
  }
  if (display::graphics.GraphicsDriver == display::kDriverEga) display::SetWriteMode2();
  if (prestel.EngineResetExtra) prestel.EngineResetExtra();
}

void ResetPrestelDecoder() {
  PrestelState kept = prestel;
  prestel = PrestelState{};
  prestel.TelesoftAppend = kept.TelesoftAppend;
  prestel.TelesoftStart = kept.TelesoftStart;
  prestel.TelesoftStop = kept.TelesoftStop;
  prestel.EngineResetExtra = kept.EngineResetExtra;
  prestel.TeletelPageReset = kept.TeletelPageReset;
  prestel.EnquiryReceive = kept.EnquiryReceive;
  prestel.EnquirySend = kept.EnquirySend;
  mode_switch = ModeSwitchState{};
  page.FlashPhase = 0;
  page.FlashRedrawing = 0;
}

bool RowConcealed(int row) {
  if (row < 1 || row > 24) return false;
  return page.ConcealZones[row][0] != page.ConcealZones[row][1];
}

void DecodePrestelByte(uint8_t b) {
  if (b == 'K' && (prestel.Col80Switched || prestel.Col40Switched)) return;
  if (b == 0 || b > 127) return;
  prestel.Col80Switched = prestel.Col40Switched = false;
  NormaliseCursor();
  ModeSwitchState& s = mode_switch;
  s.SwitchTimedOut = s.Armed && TicksSince(s.ArmedTick) > kSwitchTicks;
  if (prestel.TelesoftCapture && prestel.TelesoftAppend) prestel.TelesoftAppend(b);

  if (prestel.EscPending && (b == '6' || b == '7')) {
    prestel.EscPending = false;
    if (b == '6')
      SetColumns80();
    else
      SetColumns40();
  } else {
    switch (b) {
      case 7:
        toolkit::Beep();
        break;
      case 8:
        if (prestel.CursorVisible) DrawCursorCell();
        MoveLeft();
        prestel.MovedByControl = true;
        break;
      case 9:
        if (prestel.CursorVisible) DrawCursorCell();
        MoveRight();
        prestel.MovedByControl = true;
        break;
      case 10:
        if (prestel.CursorVisible || prestel.MovedByControl) DrawCursorCell();
        MoveDown();
        break;
      case 11:
        if (prestel.CursorVisible) DrawCursorCell();
        MoveUp();
        break;
      case 12:
        ResetPrestelEngine();
        EmptyFlashZones();
        ClearPage();
        break;
      case 13:
        page.PrestelCursor.col = 1;
        prestel.RowNeedsRedraw = true;
        break;
      case 17:
        prestel.CursorVisible = true;
        break;
      case 20:
        DrawCursorCell();
        prestel.CursorVisible = false;
        break;
      case 24:
        EraseToEndOfRow();
        break;
      case 27:
        prestel.EscPending = true;
        break;
      case 30:
        prestel.RowNeedsRedraw = true;
        RedrawRow(1, Columns());
        page.PrestelCursor = Cursor{1, 1};
        break;
      case 31:
        AnswerEnquiry();
        break;
      default:
        StoreByte(b);
        break;
    }
  }
  if (prestel.RowChanged) {
    prestel.RowNeedsRedraw = true;
    prestel.RowChanged = false;
  }
}

void RedrawRow(int first, int last) {
  prestel.MovedByControl = false;
  NormaliseCursor();
  const int row = page.PrestelCursor.row;
  if (!prestel.RowNeedsRedraw && !page.RowDirty[row]) return;
  prestel.RowNeedsRedraw = false;
  page.RowDirty[row] = 0;
  const Cursor saved_draw = page.DrawCursor;
  bool below_also = false;
  if (page.DoubleHeightMark[row] == 0) below_also = RenderRow(row, first, last);
  int r = row;
  if (prestel.DoubleHeightOverwritten) {
    // The row below lost its double-height upper half: it shows its own contents again,
    // unless another double-height cell of this row still covers it.
    if (r < 24) {
      ++r;
      if (page.DoubleHeightMark[r] == 0) below_also = RenderRow(r, first, last);
    }
    prestel.DoubleHeightOverwritten = false;
  }
  while (below_also && r <= 22) {
    r += 2;
    below_also = RenderRow(r, first, last);
  }
  page.DrawCursor = saved_draw;
}

void RedrawRows(int first_row, int last_row) {
  const Cursor saved_prestel = page.PrestelCursor;
  const Cursor saved_draw = page.DrawCursor;
  for (int r = std::max(first_row, 1); r <= std::min(last_row, 24); ++r) ForceRedraw(r);
  page.PrestelCursor = saved_prestel;
  page.DrawCursor = saved_draw;
}

void IdleRedraw() {
  prestel.RowNeedsRedraw = true;
  RedrawRow(1, Columns());
}

void DrawCell(int col, int row) {
  if (row < 1 || row > 24 || col < 1 || col > Columns()) return;
  if (page.DoubleHeightMark[row] != 0) return;
  const Pen saved_pen = page.pen;
  const Cursor saved_draw = page.DrawCursor;
  const uint16_t word = page.Attr(col, row);
  const uint8_t ch = display::ReadCell(col, row, false);
  uint8_t shown = ch;
  bool mosaic = (word & prestel_attr::kMosaic) != 0;
  if (ch > 0x7F) {
    if (word & prestel_attr::kHold) {
      shown = page.Colour(col, row);
    } else {
      shown = 0x20;
      mosaic = false;
    }
  }
  page.DrawCursor = Cursor{int16_t(col), int16_t(row)};
  PaintCell(shown, col, row, mosaic, page.pen.Foreground);
  page.pen = saved_pen;
  page.DrawCursor = saved_draw;
  display::SetCellForeground(saved_pen.Foreground);
  display::SetCellBackground(saved_pen.Background);
}

void CursorTick() {
  if (!prestel.CursorVisible) return;
  NormaliseCursor();
  const int col = page.PrestelCursor.col, row = page.PrestelCursor.row;
  if (page.DoubleHeightMark[row] != 0) return;
  prestel.CursorPhase = !prestel.CursorPhase;
  if (!prestel.CursorPhase) {
    DrawCell(col, row);
    return;
  }
  const Pen saved_pen = page.pen;
  const Cursor saved_draw = page.DrawCursor;
  display::ReadCell(col, row, false);
  Pen& p = page.pen;
  const uint8_t white = PaletteColour(7);
  const uint8_t fg = p.Background == white ? p.Foreground : white;
  p.DoubleHeight = 0;
  p.DoubleWidth = 0;
  p.Separated = 0;
  p.Concealed = 0;
  display::SetCellForeground(fg);
  display::SetCellBackground(p.Background);
  display::PutCell(191, col, row, true, false, false);
  page.pen = saved_pen;
  page.DrawCursor = saved_draw;
  display::SetCellForeground(saved_pen.Foreground);
  display::SetCellBackground(saved_pen.Background);
}

void FlashTick() {
  const Pen saved_pen = page.pen;
  const Cursor saved_draw = page.DrawCursor;
  const Cursor saved_prestel = page.PrestelCursor;
  page.FlashRedrawing = 1;
  if (page.ColumnCount <= 40) page.pen.NarrowCells = 0;
  page.FlashPhase ^= 1;
  const int zones = std::min<int>(page.FlashZoneCount, kMaxFlashZones);
  for (int i = 1; i <= zones; ++i) {
    const int r = ClampRow(page.FlashZoneStartRow[i]);
    // A row whose flash span was cleared (erased, or its flash code overwritten) stays still.
    if (page.FlashFirstColumn[r] <= 0) continue;
    const int first = std::max<int>(page.FlashZoneFirstColumn[i], 1);
    const int last = std::min<int>(page.FlashZoneLastColumn[i], Columns());
    for (int c = first; c <= last; ++c) DrawCell(c, r);
  }
  page.pen = saved_pen;
  page.DrawCursor = saved_draw;
  page.PrestelCursor = saved_prestel;
  display::SetCellForeground(saved_pen.Foreground);
  display::SetCellBackground(saved_pen.Background);
  page.FlashRedrawing = 0;
}

void RevealPage() {
  const Cursor saved_prestel = page.PrestelCursor;
  const Cursor saved_draw = page.DrawCursor;
  prestel.Revealing = true;
  for (int r = 1; r <= 24; ++r)
    if (RowConcealed(r)) ForceRedraw(r);
  page.pen.Concealed = 0;
  prestel.Revealing = false;
  page.PrestelCursor = saved_prestel;
  page.DrawCursor = saved_draw;
}

namespace {

// The 80- and 40-column codes both start a fresh page of the new width.
void SwitchColumns(int16_t count) {
  ResetPrestelEngine();
  EmptyFlashZones();
  ClearPage();
  page.PrestelCursor = Cursor{1, 1};
  page.ColumnCount = count;
  page.pen.NarrowCells = count == 80 ? 1 : 0;
  prestel.Col80Switched = count == 80;
  prestel.Col40Switched = count == 40;
}

}  // namespace

void SetColumns80() {
  SwitchColumns(80);
}
void SetColumns40() {
  SwitchColumns(40);
}

void AnswerEnquiry() {
  const uint32_t start = platform::TickCount();
  const uint8_t expected[2] = {0x20, '@'};
  for (uint8_t want : expected) {
    uint8_t b = 0;
    bool got = false;
    while (!got && double(TicksSince(start)) <= kEnquiryTicks) got = ReceiveEnquiryByte(b, 0.06);
    if (!got || b != want) return;
  }
  static const uint8_t kAnswer[] = {0x1F, 0x20, 0x61, 0x62, 0x7E, 0x7E, 0x40};
  for (uint8_t b : kAnswer) SendEnquiryByte(b);
}

}  // namespace videotex
