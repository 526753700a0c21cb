// Arbitrary bytes of any length as the font files (CGA.FNT, TCGA.FNT, EGA.FNT, TEGA.FNT, all
// four the same bytes), loaded as the terminal loads them for a page of each dialect
// (LoadFont: a file of the wrong length ends the program with its runtime error), then a
// Prestel page and a Télétel page that draw every glyph of the font in every size and style
// the renderer has, on the adapter KOLVANE_FUZZ_ADAPTER names (ega, cga or herc pick the
// font's three drawing paths).
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/machine/machine.h"
#include "render_machine.h"
#include "videotex/page_render.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/teletel_decoder.h"
#include "videotex/teletel_render.h"
#include "videotex/terminal_state.h"

namespace {

// Every character and mosaic of a Prestel page, normal, double height, separated, flashing and
// concealed (then revealed).
std::string PrestelGlyphs() {
  std::string p = "\x0c";
  auto all = [&p](const std::string& attr) {
    for (int c = 0x20; c < 0x80; ++c) {
      if ((c - 0x20) % 38 == 0) p += "\r\n" + attr;
      p += char(c);
    }
  };
  all("");
  all("\x1bM");            // double height
  all("\x1bQ");            // red mosaics
  all("\x1bQ\x1bZ");       // separated
  all("\x1bH\x1bW\x1bX");  // flashing, double height, concealed
  return p;
}

// The same for a Télétel page: the G0 set, the mosaics, the accents of G2, double width,
// height and size, underlined.
std::string TeletelGlyphs() {
  std::string p = "\x0c";
  for (int c = 0x20; c < 0x80; ++c) p += char(c);
  p += "\x0e";
  for (int c = 0x20; c < 0x80; ++c) p += char(c);
  p += "\x0f";
  for (char accent : std::string("ABCHK")) p += std::string("\x19") + accent + "e";
  for (const char* size : {"\x1bN", "\x1bM", "\x1bO"}) {
    p += "\r\n\n";
    p += size;
    for (int c = 0x41; c < 0x5B; ++c) p += char(c);
  }
  p += "\x1bL\r\n\x1bZ";
  for (int c = 0x20; c < 0x80; ++c) p += char(c);
  return p;
}

void Decode(const std::string& bytes, size_t (*decode)(const uint8_t*, size_t, size_t)) {
  decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), SIZE_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace videotex;
  for (const char* name : {"CGA.FNT", "TCGA.FNT", "EGA.FNT", "TEGA.FNT"})
    std::ofstream(platform::Options().home + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  static const std::string prestel = PrestelGlyphs(), teletel = TeletelGlyphs();
  try {
    // The Prestel font, as the terminal loads it for a Prestel page.
    terminal.TeletelDialect = 1;
    StartPrestelPage();
    Decode(prestel, DecodePrestelBytes);
    SettleLine();
    RevealPage();
    RedrawRows(1, 24);
    // The Télétel font.
    terminal.TeletelDialect = 0;
    StartTeletelPage();
    Decode(teletel, DecodeTeletelBytes);
    RevealZones();
  } catch (const platform::ProgramExit&) {
    // "Runtime error 100": the program ends here.
  }
  return 0;
}
