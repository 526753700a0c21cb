// implementation of `teletel_terminal.h`.
#include "videotex/teletel_terminal.h"

#include "display/teletel_cells.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/teletel_decoder.h"

namespace videotex {

namespace {

bool CursorShown() {
  return teletel.CursorVisible != 0;
}

void SetCursorShown(bool on) {
  if (!on) EraseTeletelCursor();
  teletel.CursorVisible = on;
}

// As at a clear-screen code, for the text interlude: the screen and the pen reset, the page
// store kept for the redraw; the pen goes on flashing if it was.
void ResetPageState() {
  const uint8_t flashing = page.pen.Flashing;
  ResetPrestelEngine();
  page.pen.Flashing = flashing;
}

void RedrawPage() {
  display::TeletelRedraw(1, 1, page.ColumnCount, 24);
  display::RedrawServiceRow();
}

bool FlashZonesPresent() {
  return display::teletel_cells.FlashZonesPresent;
}

}  // namespace

void StartTeletelTerminalPage() {
  ResetTeletelDecoder();
  TeletelPageReset();
}

Dialect TeletelDialectEntries() {
  Dialect d;
  d.DecodeByte = DecodeTeletelByte;
  d.IdleRedraw = nullptr;  // every cell is drawn as it arrives
  d.FlashTick = display::TeletelFlashTick;
  d.CursorTick = display::TeletelCursorTick;
  d.CursorShown = CursorShown;
  d.SetCursorShown = SetCursorShown;
  d.PageReset = StartTeletelTerminalPage;
  d.ResetPageState = ResetPageState;
  d.RedrawPage = RedrawPage;
  d.Reveal = RevealZones;
  d.RedrawCursorCell = EraseTeletelCursor;
  d.RedrawCurrentRow = nullptr;
  d.EchoNext = nullptr;
  d.FlashZonesPresent = FlashZonesPresent;
  d.help_page = 5;
  return d;
}

}  // namespace videotex
