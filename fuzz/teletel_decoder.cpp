// Feeds arbitrary bytes to the Télétel decoder and, through it, to the cell renderer of one
// adapter (KOLVANE_FUZZ_ADAPTER: vga, ega, cga, cga16, mcga or herc; default ega), then runs
// what the terminal does with a page: the flash and cursor ticks, reveal, the redraw after a
// help screen, the page store dump, the JSON and the text export; and checks that the cursor
// and the cells stay where the page has room for them.
#include "videotex/teletel_decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/page_export.h"
#include "display/teletel_cells.h"
#include "render_machine.h"
#include "videotex/page_dump.h"
#include "videotex/page_store.h"
#include "videotex/teletel_render.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace videotex;
  StartTeletelPage();
  // The first byte, when there is one, chooses how the page is looked at afterwards.
  const uint8_t mode = size ? data[0] : 0;
  DecodeTeletelBytes(data, size);
  const Cursor c = page.DrawCursor;
  Check(c.col >= 1 && c.col <= 40, "cursor column");
  Check(c.row >= 1 && c.row <= (teletel.InRowZero ? 25 : 24), "cursor row");
  for (int col = 1; col <= 40; ++col)
    Check(!(page.Char(col, 1) != 0 && (page.Attr(col, 1) & display::tattr::kDoubleHeight)),
          "double height in row 1");
  if (mode & 1) teletel.CursorVisible = 1;
  for (int i = 0; i < ((mode >> 1) & 3); ++i) {
    display::TeletelFlashTick();
    display::TeletelCursorTick();
  }
  if (mode & 8) RevealZones();
  if (mode & 16) {
    display::TeletelRedraw(1, 1, 40, 24);
    display::RedrawServiceRow();
  }
  if (mode & 32) (void)PageStoreDumpText();
  if (mode & 64) {
    const uint8_t palette[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    (void)TeletelPageJson(palette);
  }
  if (mode & 128) (void)display::PageText();
  return 0;
}
