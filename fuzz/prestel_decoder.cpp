// Feeds arbitrary bytes to the Prestel decoder and, through it, to the cell renderer of one
// adapter (KOLVANE_FUZZ_ADAPTER: vga, ega, cga, cga16, mcga or herc; default ega), then runs
// everything the terminal does with a page: idle redraw, flash and cursor ticks, reveal, full
// redraw, page store dump and JSON.
#include "videotex/prestel_decoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render_machine.h"
#include "videotex/page_dump.h"
#include "videotex/page_json.h"
#include "videotex/page_render.h"
#include "videotex/page_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace videotex;
  StartPrestelPage();
  // The first byte, when there is one, chooses how the page is looked at afterwards.
  const uint8_t mode = size ? data[0] : 0;
  DecodePrestelBytes(data, size);
  SettleLine();
  for (int i = 0; i < (mode & 3); ++i) {
    FlashTick();
    CursorTick();
  }
  if (mode & 4) RevealPage();
  if (mode & 8) RedrawRows(1, 24);
  if (mode & 16) (void)PageStoreDumpText();
  if (mode & 32) (void)PageJson();
  return 0;
}
