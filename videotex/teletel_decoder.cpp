// implementation of `teletel_decoder.h`.
#include "videotex/teletel_decoder.h"

#include <algorithm>

#include "display/cell_renderer.h"
#include "display/pen_stack.h"
#include "display/teletel_cells.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"

namespace videotex {

TeletelState teletel;

namespace {

namespace tattr = display::tattr;
TeletelState& T() {
  return teletel;
}
Pen& P() {
  return page.pen;
}

int Columns() {
  return std::clamp<int>(page.ColumnCount, 1, 80);
}

uint32_t TicksSince(uint32_t from) {
  const uint32_t now = platform::TickCount();
  return now >= from ? now - from : now + platform::kTicksPerDay - from;
}

// Keeps the cursor on the page (or in the service row while it is written).
void NormaliseCursor() {
  Cursor& c = page.DrawCursor;
  c.col = int16_t(std::clamp<int>(c.col, 1, Columns()));
  c.row = int16_t(T().InRowZero ? 25 : std::clamp<int>(c.row, 1, 24));
}

void SetColours() {
  display::SetCellForeground(P().Foreground);
  display::SetCellBackground(P().Background);
}

void RefreshSnapshot() {
  auto& s = T().snapshot;
  s.Foreground = P().Foreground;
  s.Background = P().Background;
  s.Inverse = P().Inverse;
  s.Concealed = P().Concealed;
  s.Mosaic = P().Mosaic;
}

void RestoreSnapshot() {
  const auto& s = T().snapshot;
  P().Foreground = s.Foreground;
  P().Background = s.Background;
  P().Inverse = s.Inverse;
  P().Concealed = s.Concealed;
  P().Mosaic = s.Mosaic;
  SetColours();
}

void NormalSize() {
  P().DoubleHeight = 0;
  P().DoubleWidth = 0;
}

// The service asks for the keyboard in upper or lower case: letters are sent so, and Caps
// Lock follows, so that what is typed matches what the service shows.
void SetKeyboardCase(bool upper) {
  terminal.UppercaseKeys = upper;
  const uint8_t flags = platform::Read8(0x40, platform::bda::kShiftState);
  platform::Write8(0x40, platform::bda::kShiftState,
                   upper ? uint8_t(flags | 0x40) : uint8_t(flags & ~0x40));
}

// ---- the service row ------------------------------------------------------------------------

uint8_t saved_flashing = 0;

void EnterServiceRow(int col) {
  display::PushPen();
  saved_flashing = P().Flashing;
  T().InRowZero = true;
  page.DrawCursor = Cursor{int16_t(std::clamp(col, 1, Columns())), 25};
  Pen& p = P();
  p.Underline = p.Concealed = p.Inverse = 0;
  p.Mosaic = p.Separated = p.Flashing = 0;
  NormalSize();
  p.Foreground = PaletteColour(7);
  p.Background = PaletteColour(0);
  SetColours();
}

void LeaveServiceRow() {
  if (!T().InRowZero) return;
  T().InRowZero = false;
  display::PopPen();
  P().Flashing = saved_flashing;
}

// A character of the service row: stored in row 25 with its colours, drawn at normal size.
void WriteServiceRowChar(uint8_t ch, bool mosaic) {
  Pen& p = P();
  const int col = std::clamp<int>(page.DrawCursor.col, 1, Columns());
  page.Char(col, 25) = ch;
  page.Attr(col, 25) =
      uint16_t((mosaic ? tattr::kMosaic : 0) | (mosaic && p.Separated ? tattr::kSeparated : 0) |
               (p.Inverse ? tattr::kInverse : 0));
  page.Colour(col, 25) = uint8_t((p.Background & 0x0F) << 4 | (p.Foreground & 0x0F));
  const uint8_t dh = p.DoubleHeight, dw = p.DoubleWidth, ul = p.Underline;
  NormalSize();
  p.Underline = 0;
  p.NarrowCells = page.ColumnCount > 40;
  SetColours();
  display::PutCell(ch, col, 25, mosaic, false, false);
  p.DoubleHeight = dh;
  p.DoubleWidth = dw;
  p.Underline = ul;
  page.DrawCursor = Cursor{int16_t(std::min(col + 1, Columns())), 25};
}

void ClearServiceRowFrom(int col) {
  for (int c = std::max(col, 1); c <= Columns(); ++c) {
    page.DrawCursor.col = int16_t(c);
    WriteServiceRowChar(0x20, false);
  }
  page.DrawCursor.col = int16_t(std::clamp(col, 1, Columns()));
}

void ClearServiceRowStore() {
  for (int c = 1; c <= videotex::kStoreColumns; ++c) {
    page.Char(c, 25) = 0x20;
    page.Attr(c, 25) = 0;
    page.Colour(c, 25) = 0x0F;
  }
}

// ---- zones ----------------------------------------------------------------------------------

// The written cell whose zone (col, row) stands in: the cell itself, or the nearest written
// one to its left; 0 when there is none in the row.
int ZoneCell(int col, int row) {
  if (row < 1 || row > 24) return 0;
  while (col > 0 && page.Char(col, row) == 0) --col;
  return col;
}

// The pen takes the zone attributes of cell `col` (the defaults for 0): its concealment, and in
// text mode its background and underline.
void TakeZoneOf(int col, int row, bool mosaic) {
  Pen& p = P();
  p.Concealed = col > 0 && display::CellHas(col, row, tattr::kConcealed);
  if (!mosaic) {
    p.Background = col > 0 ? uint8_t(page.Colour(col, row) >> 4) : PaletteColour(0);
    // A mosaic carries no underline into the text that follows it.
    p.Underline = col > 0 && display::CellHas(col, row, tattr::kUnderline) &&
                  !display::CellHas(col, row, tattr::kMosaic);
  }
  display::SetCellBackground(p.Background);
}

// After a cursor move: the pen takes the zone attributes of the cell it now stands on.
void AdoptZone() {
  Pen& p = P();
  const int row = page.DrawCursor.row;
  TakeZoneOf(ZoneCell(page.DrawCursor.col, row), row, p.Mosaic);
  if (p.Mosaic) {
    p.Underline = 0;
    T().ZoneRecheck = true;
  }
}

// The pen back to the zone the cell left of (col, row) stands in.
void PenFromLeftZone(int col, int row, bool mosaic) {
  TakeZoneOf(ZoneCell(col - 1, row), row, mosaic);
}

// The text cells after the delimiter at (col, row), up to the next delimiter, take the zone
// attributes given, and are drawn again.
void ReapplyZone(int col, int row, uint8_t background, bool underline, bool concealed) {
  if (row < 1 || row > 24) return;
  int last = 0;
  for (int k = col + 1; k <= Columns(); ++k) {
    if (display::IsDelimiter(k, row)) break;
    if (page.Char(k, row) == 0) continue;  // the upper half of a character below
    auto update = [&](int r) {
      uint16_t a = page.Attr(k, r);
      a = uint16_t(a & ~(tattr::kUnderline | tattr::kConcealed));
      if (underline && !(a & tattr::kMosaic)) a |= tattr::kUnderline;
      if (concealed) a |= tattr::kConcealed;
      page.Attr(k, r) = a;
      page.Colour(k, r) = uint8_t((background & 0x0F) << 4 | (page.Colour(k, r) & 0x0F));
    };
    const bool dh = display::CellHas(k, row, tattr::kDoubleHeight);
    update(row);
    if (dh && row > 1) update(row - 1);
    last = k;
  }
  if (last) display::TeletelRedraw(col + 1, row, last, row);
}

bool RowHasConcealedCells(int row) {
  if (display::RowHasConcealment(row)) return true;
  for (int c = 1; c <= Columns(); ++c)
    if (display::CellHas(c, row, tattr::kConcealed)) return true;
  return false;
}

void RedrawConcealedRows() {
  for (int r = 1; r <= 24; ++r)
    if (RowHasConcealedCells(r)) display::TeletelRedraw(1, r, Columns(), r);
}

void RebuildConcealSlots(int row) {
  for (auto& slot : page.ConcealZones[row]) slot = uint8_t(page.ColumnCount + 1);
  for (int c = 1; c <= Columns(); ++c)
    if (display::IsConcealStart(c, row)) display::AddConcealSlot(c, row);
}

// ---- writing characters ---------------------------------------------------------------------

// Stores the character at the cursor and draws it. Double height needs a row above on the
// page and double width a column to the right; otherwise the character is normal size.
void StoreAndDraw(uint8_t ch, bool mosaic) {
  Pen& p = P();
  const int col = page.DrawCursor.col, row = page.DrawCursor.row;
  const uint8_t dh = p.DoubleHeight, dw = p.DoubleWidth;
  p.DoubleHeight = dh && row > 1;
  p.DoubleWidth = dw && col < Columns();
  const bool wide = p.DoubleWidth;
  display::StoreCell(ch, col, row);
  if (p.Concealed && !T().Unmasked) {
    // Concealed: a blank of the same size in the background colour.
    const uint8_t inverse = p.Inverse, underline = p.Underline, foreground = p.Foreground;
    p.Inverse = p.Underline = 0;
    display::SetCellForeground(p.Background);
    display::SetCellBackground(p.Background);
    display::PutCell(0x20, col, row, false, true, false);
    p.Inverse = inverse;
    p.Underline = underline;
    p.Foreground = foreground;
  } else {
    SetColours();
    display::PutCell(ch, col, row, mosaic, true, false);
  }
  SetColours();
  if (p.Flashing) display::NoteFlashingCell(col, row, wide ? 2 : 1);
  if (!mosaic) {
    p.DoubleHeight = dh;
    p.DoubleWidth = dw;
  }
}

void WriteText(uint8_t ch) {
  TeletelState& t = T();
  Pen& p = P();
  if (t.InRowZero) {
    WriteServiceRowChar(ch, false);
    t.LastChar = ch;
    RefreshSnapshot();
    return;
  }
  const int col = page.DrawCursor.col, row = page.DrawCursor.row;
  if (ch == 0x20 && (t.BackgroundPending || t.UnderlinePending || t.ConcealPending)) {
    // A delimiter: the waiting zone attributes start here.
    p.Background = t.PendingBackground;
    p.Underline = t.PendingUnderline;
    p.Concealed = t.PendingConceal;
    t.BackgroundPending = t.UnderlinePending = t.ConcealPending = false;
    display::SetCellBackground(p.Background);
    if (display::IsConcealStart(col, row)) display::ReleaseConcealSlot(col, row);
    display::ClearDelimiterMarks();
    StoreAndDraw(0x20, false);
    display::SetDelimiter(col, row);
    display::SetSpaceDelimiter(col, row);
    if (p.Concealed) {
      display::SetConcealStart(col, row);
      display::AddConcealSlot(col, row);
    }
    ReapplyZone(col, row, p.Background, p.Underline, p.Concealed);
  } else {
    bool reapply = false;
    if (display::IsDelimiter(col, row)) {
      if (display::IsConcealStart(col, row)) display::ReleaseConcealSlot(col, row);
      PenFromLeftZone(col, row, false);
      display::ClearDelimiterMarks();
      reapply = true;
    }
    StoreAndDraw(ch, false);
    if (reapply) ReapplyZone(col, row, p.Background, p.Underline, p.Concealed);
  }
  t.LastChar = ch;
  RefreshSnapshot();
  display::AdvanceAfterChar();
}

// A mosaic byte as the page stores it: 4/0..5/14 become 6/0..7/14 and 5/15 the full block.
uint8_t MosaicCode(uint8_t b) {
  if (b >= 0x40 && b <= 0x5E) return uint8_t(b + 0x20);
  if (b == 0x5F) return 0x7F;
  if (b < 0x20) return 0x20;
  return b;
}

void WriteMosaic(uint8_t b) {
  TeletelState& t = T();
  Pen& p = P();
  if (t.InRowZero) {
    WriteServiceRowChar(MosaicCode(b), true);
    t.LastChar = b;
    RefreshSnapshot();
    return;
  }
  const int col = page.DrawCursor.col, row = page.DrawCursor.row;
  const bool conceal_start = display::IsConcealStart(col, row);
  if (conceal_start) {
    display::ReleaseConcealSlot(col, row);
    display::ClearConcealStart(col, row);
  }
  bool recheck = t.ZoneRecheck || conceal_start;
  if (b == 0x20 && t.ConcealPending) {
    p.Concealed = t.PendingConceal;
    t.ConcealPending = false;
    recheck = true;
  } else if (display::IsDelimiter(col, row)) {
    PenFromLeftZone(col, row, true);
  }
  display::ClearDelimiterMarks();
  StoreAndDraw(MosaicCode(b), true);
  // Every mosaic character is a delimiter: it carries the zone attributes.
  display::SetDelimiter(col, row);
  if (p.Concealed && b == 0x20) {
    display::SetConcealStart(col, row);
    display::AddConcealSlot(col, row);
  }
  if (recheck) ReapplyZone(col, row, p.Background, false, p.Concealed);
  t.ZoneRecheck = false;
  t.LastChar = b;
  RefreshSnapshot();
  display::AdvanceAfterChar();
}

void WriteCharacter(uint8_t b) {
  if (P().Mosaic)
    WriteMosaic(b);
  else if (T().G0Redefinable)
    WriteText(0x20);  // a character of a set this terminal cannot load
  else
    WriteText(b == 0x7F ? 0x20 : b);
}

uint8_t Compose(Accent accent, uint8_t letter) {
  struct Composition {
    Accent accent;
    char letter;
    uint8_t code;
  };
  static constexpr Composition kTable[] = {
      {Accent::kGrave, 'a', 1},      {Accent::kGrave, 'e', 5},       {Accent::kGrave, 'u', 12},
      {Accent::kAcute, 'e', 4},      {Accent::kCircumflex, 'a', 2},  {Accent::kCircumflex, 'e', 6},
      {Accent::kCircumflex, 'i', 8}, {Accent::kCircumflex, 'o', 11}, {Accent::kCircumflex, 'u', 13},
      {Accent::kDiaeresis, 'a', 3},  {Accent::kDiaeresis, 'e', 7},   {Accent::kDiaeresis, 'i', 9},
      {Accent::kDiaeresis, 'o', 10}, {Accent::kDiaeresis, 'u', 14},  {Accent::kCedilla, 'c', 15},
  };
  for (const auto& c : kTable)
    if (c.accent == accent && uint8_t(c.letter) == letter) return c.code;
  return letter;
}

// The byte after SS2.
void G2Character(uint8_t b) {
  struct Sign {
    uint8_t g2, code;
  };
  static constexpr Sign kSigns[] = {{0x23, 23}, {0x24, 36}, {0x26, 35}, {0x27, 21}, {0x2C, 27},
                                    {0x2D, 94}, {0x2E, 26}, {0x2F, 25}, {0x30, 19}, {0x31, 20},
                                    {0x38, 22}, {0x6A, 17}, {0x7A, 16}, {0x7B, 18}};
  static constexpr struct {
    uint8_t g2;
    Accent accent;
  } kAccents[] = {{0x41, Accent::kGrave},
                  {0x42, Accent::kAcute},
                  {0x43, Accent::kCircumflex},
                  {0x48, Accent::kDiaeresis},
                  {0x4B, Accent::kCedilla}};
  for (const auto& a : kAccents)
    if (a.g2 == b) {
      T().AccentPending = a.accent;
      return;
    }
  // The supplementary set has no place in mosaic mode.
  if (P().Mosaic) return;
  uint8_t code = 0x20;
  for (const auto& s : kSigns)
    if (s.g2 == b) code = s.code;
  WriteText(code);
}

// ---- controls -------------------------------------------------------------------------------

void ResetUs() {
  TeletelState& t = T();
  t.UsPending = false;
  t.UsIndex = 1;
  t.UsParam1 = t.UsParam2 = 0;
  t.UsSpaceSeen = t.UsCoded = t.UsServiceRow = t.UsInvalid = false;
}

void SendEnquiryAnswer() {
  static const uint8_t kAnswer[] = {0x1F, 0x20, 0x61, 0x62, 0x7E, 0x7E, 0x40};
  for (uint8_t b : kAnswer) {
    if (T().EnquirySend)
      T().EnquirySend(b, 5.0);
    else
      serial::LineSend(b, 5.0);
  }
}

// Positions (col, row) from a US sequence, when they lie on the page.
void PositionFromUs(int col, int row, bool coded) {
  if (row == 0) {
    if (col >= 1 && col <= Columns()) EnterServiceRow(col);
    return;
  }
  if (row < 1 || row > 24 || col < 1 || col > Columns()) return;  // off the page: ignored
  page.DrawCursor = Cursor{int16_t(col), int16_t(row)};
  ResetTeletelAttributes();
  if (coded && col != 1) {
    AdoptZone();
    T().PendingConceal = P().Concealed;
  }
}

// One byte of a US sequence (never a control: those end the sequence before they get here).
void UsByte(uint8_t b) {
  TeletelState& t = T();
  uint16_t value = 0;
  bool valid = true;
  if (b >= '0' && b <= '9') {
    value = uint16_t(b - '0');
  } else if (b >= 0x40) {
    value = uint16_t(b - 0x40);
    t.UsCoded = true;
  } else {
    valid = false;
  }
  if (t.UsIndex == 1) {
    t.UsIndex = 2;
    if (b == 0x20) {
      t.UsSpaceSeen = true;
    } else if (b == '@') {
      t.UsServiceRow = true;
      t.UsCoded = false;
    } else if (b == '#') {
      // The loading of redefinable characters, which this terminal has no glyphs for.
      ResetUs();
      t.DrcsLoading = true;
    } else {
      t.UsParam1 = value;
      t.UsInvalid = !valid;
    }
    return;
  }
  t.UsParam2 = value;
  const bool invalid = t.UsInvalid || !valid;
  const bool space = t.UsSpaceSeen, service = t.UsServiceRow, coded = t.UsCoded;
  const int p1 = t.UsParam1, p2 = value;
  ResetUs();
  if (space) {
    if (b == '@') SendEnquiryAnswer();
    return;
  }
  if (invalid) return;
  if (service) {
    if (p2 + 1 <= Columns()) EnterServiceRow(p2 + 1);
    return;
  }
  if (coded)
    PositionFromUs(p2 == 0 ? 1 : p2, p1, true);
  else
    PositionFromUs(1, p1 * 10 + p2, false);
}

void Repeat(uint8_t b) {
  TeletelState& t = T();
  t.RepPending = false;
  t.RepCount = uint16_t(std::max(int(b) - 0x40, 1));
  const uint8_t ch = t.LastChar;
  for (int i = 0; i < t.RepCount; ++i) {
    if (t.InRowZero)
      WriteServiceRowChar(P().Mosaic ? MosaicCode(ch) : ch, P().Mosaic);
    else if (P().Mosaic)
      WriteMosaic(ch < 0x20 ? 0x20 : ch);
    else
      WriteText(ch);
  }
  t.LastChar = ch;
}

void CursorRightInRow() {
  Cursor& c = page.DrawCursor;
  if (c.col < Columns()) ++c.col;
}

void Control(uint8_t b) {
  TeletelState& t = T();
  Pen& p = P();
  const bool mosaic = p.Mosaic;
  switch (b) {
    case 7:
      toolkit::Beep();
      break;
    case 8:
      if (t.InRowZero) {
        if (page.DrawCursor.col > 1) --page.DrawCursor.col;
        break;
      }
      display::CursorLeftPaged();
      AdoptZone();
      break;
    case 9:
      if (t.InRowZero) {
        CursorRightInRow();
        break;
      }
      display::CursorRightPaged();
      if (mosaic) t.ZoneRecheck = true;
      AdoptZone();
      break;
    case 10:
      if (t.InRowZero) {
        LeaveServiceRow();
        break;
      }
      display::CursorDownPaged();
      if (mosaic) t.ZoneRecheck = true;
      AdoptZone();
      break;
    case 11:
      if (t.InRowZero) break;
      display::CursorUpPaged();
      if (mosaic) t.ZoneRecheck = true;
      AdoptZone();
      break;
    case 12:
      LeaveServiceRow();
      ResetUs();
      TeletelPageReset();
      break;
    case 13:
      p.Flashing = 0;
      page.DrawCursor.col = 1;
      t.CrSeen = true;
      if (!t.InRowZero) AdoptZone();
      break;
    case 14:
      p.Mosaic = 1;
      p.Underline = 0;
      p.Background = t.PendingBackground;
      p.Inverse = 0;
      NormalSize();
      p.Separated = 0;
      SetColours();
      break;
    case 15:
      p.Mosaic = 0;
      p.Separated = p.Underline = p.Inverse = 0;
      NormalSize();
      break;
    case 17:
      t.CursorVisible = 1;
      break;
    case 18:
      t.RepPending = true;
      RestoreSnapshot();
      break;
    case 19:
      t.SkipCount = 1;
      break;
    case 20:
      EraseTeletelCursor();
      t.CursorVisible = 0;
      break;
    case 22:
    case 25:
      t.Ss2Pending = true;
      break;
    case 24:
      if (t.InRowZero)
        ClearServiceRowFrom(page.DrawCursor.col);
      else
        display::ClearToRowEnd();
      t.CrSeen = false;
      break;
    case 30:
      LeaveServiceRow();
      ResetUs();
      page.DrawCursor = Cursor{1, 1};
      ResetTeletelAttributes();
      break;
    case 31:
      LeaveServiceRow();
      ResetUs();
      t.UsPending = true;
      p.Flashing = 0;
      break;
    default:
      break;
  }
}

// ---- CSI ------------------------------------------------------------------------------------

bool IsCsiFinal(uint8_t b) {
  static const char kFinals[] = "@ABCDHJKLMPcfhilmnpsu";
  for (const char* f = kFinals; *f; ++f)
    if (uint8_t(*f) == b) return true;
  return false;
}

// The numbers of a parameter string "n;m" (missing ones are -1), each at most 9999.
void CsiNumbers(const std::string& s, int& first, int& second) {
  first = second = -1;
  int* target = &first;
  for (char ch : s) {
    if (ch == ';') {
      if (target == &second) break;
      target = &second;
    } else if (ch >= '0' && ch <= '9') {
      *target = std::min((*target < 0 ? 0 : *target) * 10 + (ch - '0'), 9999);
    }
  }
}

void ClearCells(int first, int last, int row) {
  const Cursor saved = page.DrawCursor;
  page.DrawCursor = Cursor{int16_t(first), int16_t(row)};
  display::ClearRowCells(first, last);
  page.DrawCursor = saved;
}

void ShiftRowCells(int col, int n, bool right) {
  const int row = page.DrawCursor.row;
  const int cols = Columns();
  n = std::min(n, cols - col + 1);  // never past the end of the row
  if (n <= 0) return;
  auto copy = [row](int to, int from) {
    page.Char(to, row) = page.Char(from, row);
    page.Attr(to, row) = page.Attr(from, row);
    page.Colour(to, row) = page.Colour(from, row);
  };
  auto blank = [row](int c) {
    page.Char(c, row) = 0x20;
    page.Attr(c, row) = tattr::kEmpty;
    page.Colour(c, row) = tattr::kEmptyColour;
  };
  if (right) {
    for (int k = cols; k >= col + n; --k) copy(k, k - n);
    for (int k = col; k < col + n; ++k) blank(k);
  } else {
    for (int k = col; k <= cols - n; ++k) copy(k, k + n);
    for (int k = cols - n + 1; k <= cols; ++k) blank(k);
  }
  RebuildConcealSlots(row);
  display::RebuildFlashZones();
  // The moved cells are drawn again over a cleared stretch of the row.
  const Pen saved_pen = P();
  const Cursor saved_cursor = page.DrawCursor;
  Pen& p = P();
  p.Mosaic = 0;
  NormalSize();
  p.Inverse = p.Underline = 0;
  display::SetCellForeground(PaletteColour(0));
  display::SetCellBackground(PaletteColour(0));
  for (int k = col; k <= cols; ++k) display::PutCell(0x20, k, row, false, false, false);
  P() = saved_pen;
  page.DrawCursor = saved_cursor;
  SetColours();
  display::TeletelRedraw(col, row, cols, row);
}

void MoveRows(int n, bool insert) {
  const int row = page.DrawCursor.row;
  n = std::min(n, 25 - row);
  for (int i = 0; i < n; ++i) {
    if (insert)
      display::InsertRow(row);
    else
      display::DeleteRow(row);
  }
  for (int r = 1; r <= 24; ++r) RebuildConcealSlots(r);
  display::AfterRowsMoved();
}

void RunCsi(uint8_t final) {
  TeletelState& t = T();
  int first, second;
  CsiNumbers(t.CsiParams, first, second);
  const int n = first <= 0 ? 1 : first;  // a count of 0 or none is one
  Cursor& c = page.DrawCursor;
  if (t.InRowZero) {
    // In the service row only erasing applies; a positioning leaves the row.
    if (final == 'K') {
      const int mode = first < 0 ? 0 : first;
      const int col = c.col;
      if (mode == 0) ClearServiceRowFrom(col);
      if (mode == 1 || mode == 2) {
        const int last = mode == 1 ? col : Columns();
        for (int k = 1; k <= last; ++k) {
          c.col = int16_t(k);
          WriteServiceRowChar(0x20, false);
        }
        c.col = int16_t(col);
      }
      return;
    }
    if (final != 'H' && final != 'c') return;
    LeaveServiceRow();
  }
  switch (final) {
    case 'A':
      c.row = int16_t(std::max(c.row - n, 1));
      AdoptZone();
      break;
    case 'B':
      c.row = int16_t(std::min(c.row + n, 24));
      AdoptZone();
      break;
    case 'C':
      c.col = int16_t(std::min(c.col + n, Columns()));
      AdoptZone();
      break;
    case 'D':
      c.col = int16_t(std::max(c.col - n, 1));
      AdoptZone();
      break;
    case 'H': {
      // Row and column as sent ("row;column"), kept on the page.
      const int row = first <= 0 ? 1 : first, col = second <= 0 ? 1 : second;
      c = Cursor{int16_t(std::min(col, Columns())), int16_t(std::min(row, 24))};
      AdoptZone();
      break;
    }
    case 'K': {
      const int mode = first < 0 ? 0 : first;  // none: from the cursor to the end of the row
      if (mode == 0) ClearCells(c.col, Columns(), c.row);
      if (mode == 1) ClearCells(1, c.col, c.row);
      if (mode == 2) ClearCells(1, Columns(), c.row);
      break;
    }
    case 'L':
      MoveRows(n, true);
      break;
    case 'M':
      MoveRows(n, false);
      break;
    case '@':
      ShiftRowCells(c.col, n, true);
      break;
    case 'P':
      ShiftRowCells(c.col, n, false);
      break;
    case 'c':
      TeletelPageReset();
      break;
    default:
      break;  // understood, without effect here
  }
}

// One byte while a CSI collects its parameters; false when the byte ends the sequence
// without belonging to it (a control), so that it is decoded normally.
bool CsiByte(uint8_t b) {
  TeletelState& t = T();
  if (b < 0x20) {
    t.CsiPending = false;
    return false;
  }
  t.CsiTick = platform::TickCount();
  if (IsCsiFinal(b)) {
    t.CsiPending = false;
    RunCsi(b);
    t.CsiParams.clear();
    return true;
  }
  if (int(t.CsiParams.size()) >= kCsiMaxLength) {
    // A parameter string this long is no sequence this terminal knows: dropped.
    t.CsiPending = false;
    t.CsiParams.clear();
    return true;
  }
  t.CsiParams += char(b);
  return true;
}

// ---- ESC sequences --------------------------------------------------------------------------

void CommitSwitch() {
  ModeSwitchState& s = mode_switch;
  const uint8_t mode = s.SelectAnsi ? kModeAnsi : s.SelectPrestel ? kModePrestel : kModeTeletel;
  terminal.TerminalMode = mode;
  s = ModeSwitchState{};
  terminal.TeletelDialect = 0;
  terminal.ModeSwitched = true;
  terminal.LeaveTerminal = true;
}

// One byte while the dialect switch is armed; false when the byte cannot belong to it: the
// switch is then disarmed and the byte decoded as any other.
bool SwitchByte(uint8_t b) {
  switch (DialectSwitchStep(b)) {
    case SwitchStep::kCommit:
      CommitSwitch();
      return true;
    case SwitchStep::kTaken:
      return true;
    case SwitchStep::kUnusable:
      break;
  }
  mode_switch = ModeSwitchState{};
  return false;
}

void EscSequence(uint8_t b) {
  TeletelState& t = T();
  Pen& p = P();
  const bool mosaic = p.Mosaic;
  const int col = page.DrawCursor.col, row = page.DrawCursor.row;
  const bool mask_prefix = t.ScreenMaskPrefix;
  t.ScreenMaskPrefix = t.RowMaskPrefix = false;
  switch (b) {
    case 0x20:
    case 0x21:
      t.SkipCount = 2;
      break;
    case 0x22:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x39:
      t.SkipCount = 1;
      break;
    case 0x23:
      t.EscHashPending = true;
      break;
    case 0x25:
      mode_switch = ModeSwitchState{};
      mode_switch.Armed = true;
      mode_switch.ExpectSelector = true;
      mode_switch.ArmedTick = platform::TickCount();
      break;
    case 0x24:
    case 0x26:
    case 0x27:
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2D:
    case 0x2E:
      // A designation: intermediates, then a final byte.
      t.DesignationPending = true;
      t.DesignatedSet = b == 0x28 ? 0 : b == 0x29 ? 1 : 2;
      t.DesignationSpace = false;
      break;
    case 0x2F:
      page.DrawCursor = t.SavedCursor;
      NormaliseCursor();
      t.SkipCount = 1;
      break;
    case 0x3A:
      t.Pro2Pending = true;
      break;
    case 0x3B:
      t.SkipCount = 3;
      break;
    case 0x3E:
      prestel.TelesoftCapture = true;
      if (prestel.TelesoftStart) prestel.TelesoftStart();
      break;
    case 0x3F:
      prestel.TelesoftCapture = false;
      if (prestel.TelesoftStop) prestel.TelesoftStop();
      break;
    case 0x48:
      p.Flashing = 1;
      break;
    case 0x49:
      p.Flashing = 0;
      break;
    case 0x4C:
      if (!mosaic) NormalSize();
      break;
    case 0x4D:
      if (!mosaic && row != 1 && !t.InRowZero) {
        p.DoubleHeight = 1;
        p.DoubleWidth = 0;
      }
      break;
    case 0x4E:
      if (!mosaic && col < Columns()) {
        p.DoubleHeight = 0;
        p.DoubleWidth = t.InRowZero ? 0 : 1;
      }
      break;
    case 0x4F:
      if (!mosaic && row != 1 && !t.InRowZero) {
        p.DoubleHeight = 1;
        p.DoubleWidth = col < Columns();
      }
      break;
    case 0x58:
      if (mask_prefix) {
        t.Masked = true;
        t.Unmasked = false;
        RedrawConcealedRows();
      } else {
        t.PendingConceal = t.ConcealPending = true;
      }
      break;
    case 0x59:
    case 0x5A:
      if (mosaic) {
        p.Separated = b == 0x5A;
      } else {
        t.PendingUnderline = b == 0x5A;
        t.UnderlinePending = true;
      }
      break;
    case 0x5B:
      t.CsiPending = true;
      t.CsiParams.clear();
      t.CsiTick = platform::TickCount();
      break;
    case 0x5C:
      if (!mosaic) p.Inverse = 0;
      break;
    case 0x5D:
      if (!mosaic) p.Inverse = 1;
      break;
    case 0x5F:
      if (mask_prefix) {
        t.Unmasked = true;
        t.Masked = false;
        RedrawConcealedRows();
      } else {
        t.PendingConceal = false;
        t.ConcealPending = true;
      }
      break;
    case 0x63:
      TeletelPageReset();
      break;
    default:
      if (b >= 0x40 && b <= 0x47) {
        p.Foreground = PaletteColour(b - 0x40);
        display::SetCellForeground(p.Foreground);
      } else if (b >= 0x50 && b <= 0x57) {
        const uint8_t colour = PaletteColour(b - 0x50);
        if (mosaic) {
          p.Background = colour;
          display::SetCellBackground(colour);
        }
        t.PendingBackground = colour;
        t.BackgroundPending = true;
      }
      break;
  }
}

// A byte of a designation sequence; false for a control, which ends it.
bool DesignationByte(uint8_t b) {
  TeletelState& t = T();
  if (b < 0x20) {
    t.DesignationPending = false;
    return false;
  }
  if (b <= 0x2F) {
    if (b == 0x20) t.DesignationSpace = true;
    return true;
  }
  t.DesignationPending = false;
  if (t.DesignatedSet == 0) t.G0Redefinable = t.DesignationSpace;
  if (t.DesignatedSet == 1) t.G1Redefinable = t.DesignationSpace;
  return true;
}

}  // namespace

void ResetTeletelAttributes() {
  TeletelState& t = T();
  Pen& p = P();
  p.Mosaic = p.Separated = p.Held = p.Concealed = p.Underline = p.Inverse = p.Flashing = 0;
  NormalSize();
  p.NarrowCells = page.ColumnCount > 40;
  p.Foreground = PaletteColour(7);
  p.Background = PaletteColour(0);
  SetColours();
  t.PendingBackground = PaletteColour(0);
  t.BackgroundPending = t.PendingUnderline = t.UnderlinePending = false;
  t.PendingConceal = t.ConcealPending = t.ZoneRecheck = false;
  display::pen_stack.CursorColour = PaletteColour(7);
}

void EraseTeletelCursor() {
  TeletelState& t = T();
  if (!t.CursorPhase) return;
  t.CursorPhase = false;
  if (t.CursorVisible && !t.InRowZero)
    display::RedrawStoredCell(page.DrawCursor.col, page.DrawCursor.row);
}

void ResetTeletelDecoder() {
  const TeletelState kept = teletel;
  teletel = TeletelState{};
  teletel.EnquirySend = kept.EnquirySend;
  mode_switch = ModeSwitchState{};
  display::ResetPenStack();
  display::pen_stack.EscPending = &teletel.EscPending;
  display::pen_stack.CursorVisible = &teletel.CursorVisible;
  // A Minitel keyboard starts in capitals; the service may ask for small letters (PRO2).
  terminal.UppercaseKeys = true;
}

void TeletelPageReset() {
  TeletelState& t = T();
  LeaveServiceRow();
  ResetPrestelEngine();
  ResetTeletelAttributes();
  t.ScrollMode = false;
  display::ClearPageCells();
  ClearServiceRowStore();
  display::ClearFlashZones();
  // Every sequence in progress ends; the keyboard case and the cursor stay as they were.
  const uint8_t cursor_visible = t.CursorVisible;
  auto send = t.EnquirySend;
  t = TeletelState{};
  t.CursorVisible = cursor_visible;
  t.EnquirySend = send;
  t.SavedCursor = Cursor{1, 1};
  t.PendingBackground = PaletteColour(0);
  page.DrawCursor = Cursor{1, 1};
  RefreshSnapshot();
}

void RevealZones() {
  const bool unmasked = T().Unmasked;
  T().Unmasked = true;
  RedrawConcealedRows();
  T().Unmasked = unmasked;
}

void DecodeTeletelByte(uint8_t b) {
  // A Télétel line carries seven data bits: bit 7 of a byte received as eight bits is the
  // parity bit of a 7E1 line, and the byte stands without it.
  b &= 0x7F;
  if (b < 7) return;
  TeletelState& t = T();
  NormaliseCursor();
  if (t.CursorPhase) EraseTeletelCursor();
  if (prestel.TelesoftCapture && prestel.TelesoftAppend) prestel.TelesoftAppend(b);
  if (prestel.TelesoftTransfer) {
    // The bytes of a telesoftware transfer being captured are its frame's, not the page's:
    // nothing is drawn, and only the ESC "?" that ends the frame is acted on.
    if (t.EscPending && b == 0x3F) {
      t.EscPending = 0;
      prestel.TelesoftCapture = false;
      if (prestel.TelesoftStop) prestel.TelesoftStop();
    } else {
      t.EscPending = b == 27;
    }
    return;
  }
  if (t.CsiPending) {
    if (TicksSince(t.CsiTick) > kCsiSilenceTicks) {
      // The line fell silent in the middle of the sequence: it is given up.
      t.CsiPending = false;
      t.CsiParams.clear();
    } else if (CsiByte(b)) {
      return;
    }
  }
  if (mode_switch.Armed && SwitchByte(b)) return;
  if (t.DrcsLoading) {
    if (b >= 0x20) return;
    t.DrcsLoading = false;
  }
  if (t.DesignationPending && DesignationByte(b)) return;
  if (b < 0x20) {
    // A control ends every sequence still waiting for its bytes, and is acted on.
    t.EscHashPending = false;
    t.SkipCount = 0;
    t.Pro2Pending = t.StartPending = t.StopPending = false;
    t.Ss2Pending = false;
    if (t.UsPending) ResetUs();
    t.RepPending = false;
    if (b == 27) {
      t.EscPending = 1;
      return;
    }
    Control(b);
    return;
  }
  if (t.EscHashPending) {
    t.EscHashPending = false;
    t.EscPending = 1;
    if (b == 0x20) {
      t.ScreenMaskPrefix = true;
    } else if (b == '!') {
      t.RowMaskPrefix = true;
    } else {
      t.SkipCount = 1;
      t.EscPending = 0;
    }
    return;
  }
  if (t.SkipCount) {
    --t.SkipCount;
    return;
  }
  if (t.Pro2Pending) {
    t.Pro2Pending = false;
    if (b == 'i')
      t.StartPending = true;
    else if (b == 'j')
      t.StopPending = true;
    else
      t.SkipCount = 1;
    return;
  }
  if (t.StartPending || t.StopPending) {
    const bool start = t.StartPending;
    t.StartPending = t.StopPending = false;
    if (b == 'C') t.ScrollMode = start;
    if (b == 'E') SetKeyboardCase(!start);
    return;
  }
  if (t.Ss2Pending) {
    t.Ss2Pending = false;
    G2Character(b);
    return;
  }
  if (t.UsPending) {
    UsByte(b);
    return;
  }
  if (t.RepPending) {
    Repeat(b);
    return;
  }
  if (t.EscPending) {
    t.EscPending = 0;
    EscSequence(b);
    RefreshSnapshot();
    return;
  }
  if (t.AccentPending != Accent::kNone && !P().Mosaic) {
    const Accent accent = t.AccentPending;
    t.AccentPending = Accent::kNone;
    WriteText(Compose(accent, b));
    return;
  }
  if (P().Mosaic && t.G1Redefinable)
    WriteMosaic(0x20);
  else
    WriteCharacter(b);
}

}  // namespace videotex
