// Page printing: the print menu of Shift-F7, the text print, the ESC/P bit image and the PCL
// raster print, with the screen read back through video memory and the video BIOS.
#include "print/page_print.h"

#include <cctype>

#include "core/config.h"
#include "display/graphics_start.h"
#include "display/page_export.h"
#include "display/status_row.h"
#include "platform/dos/dos.h"
#include "platform/dos/printer.h"
#include "platform/machine/clock.h"
#include "platform/machine/memory.h"
#include "platform/video/crt.h"
#include "toolkit/keys.h"
#include "videotex/page_store.h"
#include "videotex/videotex_terminal.h"

namespace print {

PrinterState printer;

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kCgaSeg = 0xB800, kHercSeg = 0xB000;
// The int 17h status bits that say a byte did not reach the printer: time-out, I/O error,
// paper out.
constexpr uint8_t kPrinterErrors = 0x01 | 0x08 | 0x20;
// How long the notice of where a print went stays (a key ends it early and is kept).
constexpr uint32_t kDoneNoticeMs = 1500;

const std::string& Message(int n) {
  return core::support.MessageTable[size_t(n)];
}

bool IsEga() {
  return display::graphics.GraphicsDriver == display::kDriverEga;
}

// ---- the two ways to the printer ----------------------------------------------------------

// int 17h function 0, one byte; the first status with an error bit stops the print.
void BiosPut(uint8_t b) {
  if (printer.Failed) return;
  platform::Regs r;
  r.ax = b;  // AH 0: print the character in AL
  r.dx = uint16_t(printer.Port);
  platform::Intr(0x17, r);
  if (r.ah() & kPrinterErrors) printer.Failed = true;
}
void BiosPut(const std::string& bytes) {
  for (char c : bytes) BiosPut(uint8_t(c));
}

// The DOS device of the port (LPT1 to LPT3), every byte passed as it is.
class Device {
 public:
  explicit Device(int16_t port) {
    handle_ = platform::dos::Create("LPT" + std::to_string(port + 1));
    if (handle_ < 0) printer.Failed = true;
  }
  ~Device() {
    if (handle_ >= 0) platform::dos::Close(handle_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  // The first write that does not take all its bytes stops the print.
  void Put(const std::string& bytes) {
    if (printer.Failed || bytes.empty()) return;
    if (platform::dos::Write(handle_, bytes.data(), uint32_t(bytes.size())) != long(bytes.size()))
      printer.Failed = true;
  }

 private:
  platform::dos::Handle handle_ = -1;
};

void Begin(int16_t port) {
  printer.Port = port;
  printer.Failed = false;
}

// ---- the screen read back ---------------------------------------------------------------------

// The colour of a pixel from the video BIOS (int 10h function 0Dh, page 0).
uint8_t BiosPixel(int x, int y) {
  platform::Regs r;
  r.ax = 0x0D00;
  r.bx = 0;
  r.cx = uint16_t(x);
  r.dx = uint16_t(y);
  platform::Intr(0x10, r);
  return r.al();
}

// The byte of video memory that holds pixel column x (8 one-bit dots a byte) of scanline s:
// CGA's two interleaved banks at B800h (its 2-bit pixels seen as pairs of dots), Hercules'
// four at B000h.
uint8_t VideoByte(int x, int s) {
  if (display::graphics.GraphicsDriver == display::kDriverHercules)
    return platform::Read8(kHercSeg, uint16_t((s % 4) * 0x2000 + (s / 4) * 90 + x / 8));
  return platform::Read8(kCgaSeg, uint16_t((s % 2) * 0x2000 + (s / 2) * 80 + x / 8));
}

// A Hercules pixel: its bit in the page's video memory. The video BIOS knows nothing of the
// card's graphics mode, so the page is read where the renderer draws it.
uint8_t HerculesPixel(int x, int y) {
  return (VideoByte(x, y) >> (7 - x % 8)) & 1;
}

void SetEgaReadMode0() {
  platform::PortOut(0x3CE, 5);
  platform::PortOut(0x3CF, 0);
}

// ---- PCL grey patterns --------------------------------------------------------------------------

// The two pattern bits of an EGA/VGA colour in the first and second buffer; a set bit leaves
// the paper white.
struct Pattern {
  uint8_t a, b;
};
Pattern EgaPattern(uint8_t colour) {
  switch (colour) {
    case 0:
      return {3, 3};
    case 1:
      return {0, 3};
    case 2:
      return {3, 2};
    case 3:
      return {0, 1};
    case 4:
      return {2, 2};
    case 5:
      return {2, 1};
    case 14:
      return {2, 0};
    default:
      return {0, 0};
  }
}
// CGA: four bits a pixel in each buffer.
Pattern CgaPattern(uint8_t colour) {
  switch (colour & 3) {
    case 0:
      return {0xF, 0xF};
    case 1:
      return {0xC, 0xC};
    case 2:
      return {0xF, 0x0};
    default:
      return {0x0, 0x0};
  }
}

std::string RasterRow(const std::string& bytes) {
  return std::string{char(kEsc)} + "*b" + std::to_string(bytes.size()) + "W" + bytes;
}

// The raster rows of screen column x (printed top to bottom along the paper's width).
void PclColumn(Device& lpt, int x) {
  const int16_t driver = display::graphics.GraphicsDriver;
  if (driver == display::kDriverCga) {
    std::string a(100, '\0'), b(100, '\0');
    for (int k = 0; k < 100; ++k) {
      uint8_t pa = 0, pb = 0;
      for (int j = 0; j < 2; ++j) {
        const Pattern p = CgaPattern(BiosPixel(x, 2 * k + j));
        pa = uint8_t(pa | p.a << (4 - 4 * j));
        pb = uint8_t(pb | p.b << (4 - 4 * j));
      }
      a[size_t(k)] = char(~pa);
      b[size_t(k)] = char(~pb);
    }
    lpt.Put(RasterRow(a) + RasterRow(a) + RasterRow(b) + RasterRow(b));
    return;
  }
  const bool herc = driver == display::kDriverHercules;
  const int first_row = herc ? 0 : 2;
  std::string a(87, '\0'), b(87, '\0');
  for (int k = 0; k < 87; ++k) {
    uint8_t pa = 0, pb = 0;
    for (int j = 0; j < 4; ++j) {
      const int y = first_row + 4 * k + j;
      const Pattern p = herc ? (HerculesPixel(x, y) ? Pattern{3, 3} : Pattern{0, 0})
                             : EgaPattern(BiosPixel(x, y));
      pa = uint8_t(pa | p.a << (6 - 2 * j));
      pb = uint8_t(pb | p.b << (6 - 2 * j));
    }
    a[size_t(k)] = char(~pa);
    b[size_t(k)] = char(~pb);
  }
  lpt.Put(RasterRow(a) + RasterRow(b));
}

// Where the print went, for a moment in the status row; a key ends it and stays for the page.
void ShowDone() {
  const std::string where = platform::PrinterDestination(printer.Port);
  if (where.empty()) return;
  display::ShowStatusMessage(Message(32) + where, videotex::PaletteColour(2));
  for (uint32_t waited = 0; waited < kDoneNoticeMs && !platform::crt::KeyPressed(); waited += 50)
    platform::Delay(50);
  display::ClearStatusRow();
}

void Finish(bool ok) {
  if (ok)
    ShowDone();
  else
    ShowNotReady();
}

}  // namespace

void ShowNotReady() {
  toolkit::Beep();
  std::string text = Message(30);
  if (text.size() >= 25) text[24] = ' ';
  display::ShowStatusMessage(text, videotex::PaletteColour(1));
  platform::Delay(1000);
  display::ClearStatusRow();
}

void InitPrinter() {
  printer = PrinterState{};
  videotex::terminal_hooks.PrintPage = PrintPage;
}

void PrintPage(bool graphics_mode) {
  if (graphics_mode)
    PrintPcl();
  else
    PrintMenu();
}

void PrintMenu() {
  int16_t port = -1;
  uint8_t status = 0;
  if (!toolkit::FindReadyPrinter(port, status)) {
    ShowNotReady();
    return;
  }
  const uint8_t green = videotex::PaletteColour(2), black = videotex::PaletteColour(0);
  const std::string& question = Message(114);
  display::ShowStatusMessage(question, green);
  const char yes = char(std::toupper(uint8_t(Message(10).empty() ? 'Y' : Message(10)[0])));
  std::string answer(1, Message(10).empty() ? 'Y' : Message(10)[0]);
  toolkit::KeyCode key = 0;
  display::EditStatusField(int(question.size()) + 2, 25, 1, answer, green, black,
                           display::CharRange(32, 255), display::KeySet{}, key);
  if (key == toolkit::key::kEsc) {
    display::ClearStatusRow();
    return;
  }
  const char given = answer.empty() ? '\0' : char(std::toupper(uint8_t(answer[0])));
  display::ClearStatusRow();
  if (given == yes || given == '\r')
    PrintBitImage(false, 1, port);
  else
    PrintPageText(port);
}

std::string PageTextForPrinter() {
  // The characters the text export takes from the page, except that control codes (Télétel's
  // arrows come out of the IBM PC character set as ESC, CAN, EM and SUB) would be commands to
  // the printer: they print as spaces. Each row ends in CR LF.
  std::string text = display::PageText();
  const size_t row = text.size() / 24;  // the page's columns, then CR LF
  if (row <= 2) return text;
  for (size_t i = 0; i < text.size(); ++i)
    if (i % row < row - 2 && uint8_t(text[i]) < 32) text[i] = ' ';
  return text;
}

bool PrintPageText(int16_t port) {
  Begin(port);
  {
    Device lpt(port);
    // Each character goes to the printer as soon as it is taken from the page.
    for (char c : PageTextForPrinter()) {
      lpt.Put(std::string(1, c));
      if (printer.Failed) break;
    }
  }
  Finish(!printer.Failed);
  return !printer.Failed;
}

bool PrintBitImage(bool invert, uint8_t density, int16_t port) {
  Begin(port);
  const auto& g = display::graphics;
  const int16_t driver = g.GraphicsDriver;
  const bool ega = IsEga();
  const bool memory = driver == display::kDriverCga || driver == display::kDriverHercules;
  if (ega) SetEgaReadMode0();
  density = uint8_t(density % 7);
  if (density == 0 || density == 5) density = 4;
  BiosPut({char(kEsc), '3', char(24)});  // line spacing 24/216 inch: bands of 8 dots touch
  const int n = g.MaxX + 1;
  const std::string count{char(n % 256), char(n / 256)};
  const int bands = (g.MaxY - g.TextRowHeight) / 8 + 1;  // row 25 is not printed
  if (ega || memory) {
    for (int band = 0; band < bands && !printer.Failed; ++band) {
      if (density == 1)
        BiosPut(std::string{char(kEsc), 'L'} + count);
      else
        BiosPut(std::string{char(kEsc), '*', char(density)} + count);
      if (memory) {
        for (int x = 0; x < n && !printer.Failed; ++x) {
          uint8_t b = 0;
          for (int i = 0; i < 8; ++i)
            if (VideoByte(x, 8 * band + i) & (0x80 >> (x % 8))) b = uint8_t(b | 0x80 >> i);
          BiosPut(invert ? uint8_t(~b) : b);
        }
      } else {
        // Each even pixel gives two printed columns: bit 1 of its colour in the first, bits 0
        // and 2 in the second.
        for (int x = 0; x + 1 < n && !printer.Failed; x += 2) {
          uint8_t first = 0, second = 0;
          for (int i = 0; i < 8; ++i) {
            const uint8_t colour = BiosPixel(x, 8 * band + i);
            if (colour & 2) first = uint8_t(first | 0x80 >> i);
            if (colour & 5) second = uint8_t(second | 0x80 >> i);
          }
          BiosPut(invert ? uint8_t(~first) : first);
          BiosPut(invert ? uint8_t(~second) : second);
        }
      }
      BiosPut('\n');
    }
  }
  BiosPut({char(kEsc), '2'});  // line spacing back to 1/6 inch
  if (ega) display::SetWriteMode2();
  Finish(!printer.Failed);
  return !printer.Failed;
}

bool PrintPcl() {
  int16_t port = -1;
  uint8_t status = 0;
  if (!toolkit::FindReadyPrinter(port, status)) {
    ShowNotReady();
    return false;
  }
  Begin(port);
  const bool ega = IsEga();
  {
    Device lpt(port);
    const std::string esc(1, char(kEsc));
    lpt.Put(esc + "E" + esc + "*t150R" + esc + "*p350Y" + esc + "*p640X" + esc + "*r0A");
    if (ega) display::SetControllerDefaults();
    const int16_t driver = display::graphics.GraphicsDriver;
    // The rightmost screen column becomes the first raster row: the screen's top runs along
    // the paper's left edge. CGA's 320 pixels are the columns of its screen.
    int rightmost = -1;
    if (driver == display::kDriverEga || driver == display::kDriverHercules)
      rightmost = display::graphics.MaxX;
    else if (driver == display::kDriverCga)
      rightmost = 319;
    for (int x = rightmost; x >= 0 && !printer.Failed; --x) PclColumn(lpt, x);
    if (ega) display::SetWriteMode2();
    if (!printer.Failed) {
      toolkit::Beep();
      lpt.Put(esc + "*rB" + esc + "E" + esc + "&l0H");
    }
  }
  Finish(!printer.Failed);
  return !printer.Failed;
}

}  // namespace print
