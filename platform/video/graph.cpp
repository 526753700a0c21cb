// The graphics library: three drivers held in memory (CGA for CGA and MCGA, EGA/VGA for EGA,
// EGA64, EGA mono and VGA, Herc for the Hercules card), detection through the video BIOS and
// the card's ports, start-up into a driver's mode, palettes, closing back to the text mode
// and screen images.
#include "platform/video/graph.h"

#include <algorithm>

#include "platform/video/cga.h"
#include "platform/video/ega.h"
#include "platform/video/hercules.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform::graph {
namespace {

constexpr int kEGA64 = 4, kEGAMono = 5;

// The first three values index GraphState::registered. kNoFile lies just past that array, so it
// has to be ruled out before indexing.
enum DriverFile { kFileCga, kFileEgaVga, kFileHerc, kNoFile };

// Holds the library's whole state between calls. A saved_crt_mode of -1 means no mode is saved,
// and result keeps the last code until GraphResult collects it.
struct GraphState {
  bool registered[3] = {};
  bool initialised = false;
  int driver = 0, mode = 0;
  int result = grOk;
  int saved_crt_mode = -1;  // text mode at the first InitGraph, until CloseGraph
  int max_x = 639, max_y = 349;
};

GraphState g;

// Several driver numbers share one file, so registering a file opens every driver mapped to it
// here.
DriverFile FileOf(int driver) {
  switch (driver) {
    case kCGA:
    case kMCGA:
      return kFileCga;
    case kEGA:
    case kEGA64:
    case kEGAMono:
    case kVGA:
      return kFileEgaVga;
    case kHercMono:
      return kFileHerc;
    default:
      return kNoFile;
  }
}

// Whether the card in the machine runs this driver.
bool HardwareFor(int driver) {
  // The CGA driver is accepted on every card but the Hercules, since its modes are set through the
  // video BIOS.
  Adapter a = Video().adapter;
  switch (driver) {
    case kCGA:
      return a != Adapter::Herc;
    case kMCGA:
      return a == Adapter::Mcga || a == Adapter::Vga;
    case kEGA:
    case kEGA64:
      return a == Adapter::Ega || a == Adapter::Vga;
    case kVGA:
      return a == Adapter::Vga;
    case kHercMono:
      return a == Adapter::Herc;
    default:
      return false;
  }
}

// InitGraph and SetGraphMode check here before they use GeometryOf, whose last return in each case
// would accept any mode number.
bool ModeValid(int driver, int mode) {
  switch (driver) {
    case kCGA:
      return mode >= 0 && mode <= 4;
    case kMCGA:
      return mode >= 0 && mode <= 5;
    case kEGA:
    case kEGA64:
      return mode == 0 || mode == 1;
    case kEGAMono:
      return mode == 3;
    case kVGA:
      return mode >= 0 && mode <= 2;
    case kHercMono:
      return mode == 0;
    default:
      return false;
  }
}

// What the screen is in a driver's mode.
enum class Layout { Packed2, Packed1, Planar, Herc };
struct Geometry {
  int bios_mode;  // -1 for the Hercules card
  int width, height;
  Layout layout;
};

// Expects a pair ModeValid accepts. CGA modes 0-3 share one BIOS mode and differ only in palette,
// which EnterMode sets afterwards.
Geometry GeometryOf(int driver, int mode) {
  switch (driver) {
    case kCGA:
    case kMCGA:
      if (mode <= 3) return {0x04, 320, 200, Layout::Packed2};
      if (mode == 4) return {0x06, 640, 200, Layout::Packed1};
      return {0x11, 640, 480, Layout::Planar};  // MCGAHI
    case kEGA:
    case kEGA64:
      return mode == 0 ? Geometry{0x0E, 640, 200, Layout::Planar}
                       : Geometry{0x10, 640, 350, Layout::Planar};
    case kEGAMono:
      return {0x0F, 640, 350, Layout::Planar};
    case kVGA:
      if (mode == 0) return {0x0E, 640, 200, Layout::Planar};
      if (mode == 1) return {0x10, 640, 350, Layout::Planar};
      return {0x12, 640, 480, Layout::Planar};
    default:
      return {-1, 720, 348, Layout::Herc};
  }
}

// The mode is a byte, so AH stays 0, the BIOS function that sets a mode.
void BiosSetMode(uint8_t mode) {
  Regs r;
  r.ax = mode;
  Int10(r);
}

// The video mode in force, as the card keeps it (the BIOS data area byte follows it).
uint8_t BiosMode() {
  // Drops bit 7, which in a BIOS mode request means "don't clear the screen", so a saved mode can
  // be set again as an ordinary one.
  return Video().mode & 0x7F;
}

void HerculesGraphicsOn() {
  // 720x348 timing for the 6845, then graphics with page 0 shown.
  static const uint8_t kCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                    0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  // Graphics has to be allowed at 3BFh before the mode port can switch it on. The first mode value
  // leaves the picture off while the timing changes and memory is cleared; the last write turns it
  // on.
  PortOut(0x3BF, 0x03);
  PortOut(0x3B8, 0x02);
  for (int i = 0; i < 12; ++i) {
    // Each timing value needs its register number in the index port first. Register 1 is 2Dh, 45
    // columns of 16 pixels or 720; register 6 is 57h, 87 rows of 4 lines or 348.
    PortOut(0x3B4, uint8_t(i));
    PortOut(0x3B5, kCrtc[i]);
  }
  Fill(0xB000, 0, 0, 0x8000);
  PortOut(0x3B8, 0x0A);
}

// Puts the hardware into the driver's mode and the library's drawing defaults.
void EnterMode(int driver, int mode) {
  Geometry geo = GeometryOf(driver, mode);
  if (geo.layout == Layout::Herc) {
    HerculesGraphicsOn();
  } else {
    BiosSetMode(uint8_t(geo.bios_mode));
    if (geo.bios_mode == 0x04) {
      // The four CGA palettes: 0 light green, light red, yellow; 1 light cyan, light magenta,
      // white; 2 and 3 the same at normal intensity. Background black.
      Regs r;
      // Two BIOS calls, told apart by BH: 0 sets background and intensity, 1 picks the colour set.
      // Mode 1 sends BX 0010h and then 0101h, mode 2 sends 0000h and then 0100h.
      r.ax = 0x0B00;
      r.bx = uint16_t(0x0000 | (mode <= 1 ? 0x10 : 0x00));
      Int10(r);
      r.ax = 0x0B00;
      r.bx = uint16_t(0x0100 | (mode & 1));
      Int10(r);
    }
  }
  // Recorded before the palette step, because the palette functions look at g for the driver and
  // mode. The maxima are the last valid coordinates, 639 for a width of 640.
  g.driver = driver;
  g.mode = mode;
  g.max_x = geo.width - 1;
  g.max_y = geo.height - 1;
  if (FileOf(driver) == kFileEgaVga && driver != kEGAMono) {
    PaletteType p;
    GetDefaultPalette(&p);
    SetAllPalette(p);
  }
}

// Returns the code it stores, so a caller can record an error and hand it back through *driver in
// one statement.
int SetResult(int code) {
  g.result = code;
  return code;
}

// Rounds each row up to whole bytes. Five pixels at two bits take 2 bytes; ten planar pixels take
// 2 bytes in each of four planes, so 8.
int RowBytes(Layout layout, int width) {
  switch (layout) {
    case Layout::Packed2:
      return (width * 2 + 7) / 8;
    case Layout::Planar:
      return 4 * ((width + 7) / 8);
    default:
      return (width + 7) / 8;
  }
}

// The planar modes in GeometryOf are all 640 pixels wide, hence the fixed 80 bytes per scanline,
// from plane offset 0.
uint8_t GetPixel(const Geometry& geo, int x, int y) {
  switch (geo.layout) {
    case Layout::Packed2:
      return cga::GetPixel(x, y, false);
    case Layout::Packed1:
      return cga::GetPixel(x, y, true);
    case Layout::Planar:
      return ega::GetPixel(x, y, 80, 0);
    case Layout::Herc:
      return hercules::GetPixel(x, y);
  }
  return 0;
}

// Overwrites the pixel and does no clipping, so PutImage checks the coordinates first.
void PutPixel(const Geometry& geo, int x, int y, uint8_t c) {
  switch (geo.layout) {
    case Layout::Packed2:
      cga::PutPixel(x, y, c, false, false);
      break;
    case Layout::Packed1:
      cga::PutPixel(x, y, c, true, false);
      break;
    case Layout::Planar:
      ega::PutPixel(x, y, 80, 0, c, false);
      break;
    case Layout::Herc:
      hercules::PutPixel(x, y, c);
      break;
  }
}

}  // namespace

// Forgets the registered drivers and the saved text mode as well. The screen stays in the mode it
// is in.
void ResetGraph() {
  g = GraphState{};
}

// Returns a driver number, or the error code for a name that doesn't match exactly. "EGA/VGA"
// returns kEGA, but kVGA can be started after it too. Success leaves an earlier stored error in
// place.
int RegisterBGIdriver(const std::string& name) {
  DriverFile f;
  int number;
  if (name == "CGA") {
    f = kFileCga;
    number = kCGA;
  } else if (name == "EGA/VGA") {
    f = kFileEgaVga;
    number = kEGA;
  } else if (name == "Herc") {
    f = kFileHerc;
    number = kHercMono;
  } else {
    return SetResult(grInvalidDriver);
  }
  g.registered[f] = true;
  return number;
}

void DetectGraph(int* driver, int* mode) {
  *mode = 0;
  Regs r;
  // Asks the BIOS for its display combination code. AL comes back as 1Ah only if the call is
  // supported; otherwise code is -1 and the older checks below decide.
  r.ax = 0x1A00;
  Int10(r);
  int code = r.al() == 0x1A ? r.bl() : -1;
  auto hercules_retrace = [] {
    // A Hercules card's status bit 7 follows the vertical retrace; a plain monochrome
    // adapter's never changes.
    uint8_t first = PortIn(0x3BA) & 0x80;
    // The number of reads is bounded, so a status bit that stays constant ends the search instead
    // of hanging it.
    for (int i = 0; i < 0x8000; ++i)
      if ((PortIn(0x3BA) & 0x80) != first) return true;
    return false;
  };
  if (code == 0x07 || code == 0x08) {
    *driver = kVGA;
    *mode = 2;
    return;
  }
  if (code >= 0x0A && code <= 0x0C) {
    *driver = kMCGA;
    *mode = 5;
    return;
  }
  if (code < 0 || code == 0x04 || code == 0x05) {
    Regs e;
    e.ax = 0x1200;
    e.bx = 0x0010;
    Int10(e);
    // The EGA information call replaces BL with the memory size, so a BL still at 10h means no EGA
    // answered. BH 1 is a mono display, and BL 0 is a 64 KB card.
    if (e.bl() != 0x10) {
      if (e.bh() == 1) {
        *driver = kEGAMono;
        *mode = 3;
      } else if (e.bl() == 0) {
        *driver = kEGA64;
        *mode = 1;
      } else {
        *driver = kEGA;
        *mode = 1;
      }
      return;
    }
  }
  // Without a combination code, the BIOS data area decides: a 6845 at port 3B4h means a monochrome
  // card.
  bool mono = code == 0x01 || (code < 0 && Read16(0x40, bda::kCrtcPort) == 0x3B4);
  if (mono) {
    if (hercules_retrace()) {
      *driver = kHercMono;
      *mode = 0;
    } else {
      *driver = grNotDetected;
      SetResult(grNotDetected);
    }
    return;
  }
  // With no code and no sign of EGA or mono, a CGA is assumed. A code not handled so far counts as
  // no graphics hardware.
  if (code == 0x02 || code < 0) {
    *driver = kCGA;
    *mode = 4;
    return;
  }
  *driver = grNotDetected;
  SetResult(grNotDetected);
}

void InitGraph(int* driver, int* mode, const std::string& path) {
  (void)path;  // every driver is held in memory; none is loaded from disk
  // Works on copies until every check has passed. On failure *driver gets the error code, *mode
  // stays as it was, and the screen hasn't been touched.
  int d = *driver, m = *mode;
  if (d == kDetect) {
    DetectGraph(&d, &m);
    if (d < 0) {
      *driver = SetResult(grNotDetected);
      return;
    }
  }
  DriverFile f = FileOf(d);
  // The order matters: kNoFile would index past registered.
  if (f == kNoFile || !g.registered[f]) {
    *driver = SetResult(grInvalidDriver);
    return;
  }
  if (!HardwareFor(d)) {
    *driver = SetResult(grNotDetected);
    return;
  }
  if (!ModeValid(d, m)) {
    *driver = SetResult(grInvalidMode);
    return;
  }
  // Saved just once, so calling InitGraph again without CloseGraph keeps the original text mode
  // and doesn't replace it with a graphics mode.
  if (g.saved_crt_mode < 0) g.saved_crt_mode = BiosMode();
  EnterMode(d, m);
  g.initialised = true;
  *driver = d;
  *mode = m;
  SetResult(grOk);
}

// Reading clears the code: a second call in a row returns grOk. Callers that need it twice must
// keep a copy.
int GraphResult() {
  int r = g.result;
  g.result = grOk;
  return r;
}

// Depends on its argument alone and leaves the stored result alone, so it can be given a code
// already collected from GraphResult.
std::string GraphErrorMsg(int code) {
  switch (code) {
    case grOk:
      return "No error";
    case grNoInitGraph:
      return "(BGI) graphics not installed (use InitGraph)";
    case grNotDetected:
      return "Graphics hardware not detected";
    case grFileNotFound:
      return "Device driver file not found";
    case grInvalidDriver:
      return "Invalid device driver file";
    case grNoLoadMem:
      return "Not enough memory to load driver";
    case -6:
      return "Out of memory in scan fill";
    case -7:
      return "Out of memory in flood fill";
    case -8:
      return "Font file not found";
    case -9:
      return "Not enough memory to load font";
    case grInvalidMode:
      return "Invalid graphics mode for selected driver";
    case grError:
      return "Graphics error";
    case -12:
      return "Graphics I/O error";
    case -13:
      return "Invalid font file";
    case -14:
      return "Invalid font number";
    case -16:
      return "Invalid Printer Initialize";
    case -17:
      return "Printer Module Not Linked";
    case -18:
      return "Invalid File Version Number";
    default:
      return "Graphics error #" + std::to_string(code);
  }
}

void GetDefaultPalette(PaletteType* p) {
  static const int8_t kDefault[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  // Starts from the 16-colour set and narrows it only while a driver is running: four entries in
  // the 320x200 CGA modes, two on the Hercules. The unused entries are set to 0.
  p->size = 16;
  std::copy(kDefault, kDefault + 16, p->colors);
  if (g.initialised && FileOf(g.driver) == kFileCga && g.mode <= 3) {
    p->size = 4;
    for (int i = 0; i < 4; ++i) p->colors[i] = int8_t(cga::Pixel320Colour(i));
    for (int i = 4; i < 16; ++i) p->colors[i] = 0;
  } else if (g.initialised && g.driver == kHercMono) {
    p->size = 2;
    p->colors[0] = 0;
    p->colors[1] = 15;
    for (int i = 2; i < 16; ++i) p->colors[i] = 0;
  }
}

void SetAllPalette(const PaletteType& p) {
  if (!g.initialised) {
    SetResult(grNoInitGraph);
    return;
  }
  Adapter a = Video().adapter;
  if (FileOf(g.driver) != kFileEgaVga || (a != Adapter::Ega && a != Adapter::Vga)) {
    SetResult(grError);
    return;
  }
  // Entries of -1 keep their register; the others go to the attribute controller.
  int n = std::min<int>(p.size, 16);
  for (int i = 0; i < n; ++i) {
    if (p.colors[i] < 0) continue;
    Regs r;
    r.ax = 0x1000;
    // BH is the colour and BL the register: entry 6 with value 20 gives BX 1406h.
    r.bx = uint16_t((uint8_t(p.colors[i]) << 8) | i);
    Int10(r);
  }
}

void CloseGraph() {
  if (!g.initialised) {
    SetResult(grNoInitGraph);
    return;
  }
  // Must come before saved_crt_mode is cleared, because the saved mode is what it restores.
  // Clearing it lets the next InitGraph save the mode in force then. Driver registrations are
  // kept.
  RestoreCrtMode();
  g.initialised = false;
  g.saved_crt_mode = -1;
}

// Leaves initialised and the saved mode alone, so a program can visit text mode and come back with
// SetGraphMode. Without a saved mode it does nothing.
void RestoreCrtMode() {
  if (g.saved_crt_mode < 0) return;
  BiosSetMode(uint8_t(g.saved_crt_mode));
}

// Keeps the driver and checks just the mode number; InitGraph has already checked the card and the
// registration. A refused mode leaves the screen as it was.
void SetGraphMode(int mode) {
  if (!g.initialised) {
    SetResult(grNoInitGraph);
    return;
  }
  if (!ModeValid(g.driver, mode)) {
    SetResult(grInvalidMode);
    return;
  }
  EnterMode(g.driver, mode);
}

int GetGraphMode() {
  return g.mode;
}

// The corners are inclusive and may come in either order; the 4 is the size header. A 10 by 5
// planar image needs 4 + 5 * 8 = 44 bytes. The answer depends on the current mode.
uint32_t ImageSize(int x1, int y1, int x2, int y2) {
  int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  Geometry geo = GeometryOf(g.driver, g.mode);
  return 4 + uint32_t(h) * uint32_t(RowBytes(geo.layout, w));
}

// The image: width - 1 and height - 1 as little-endian words, then the rows top to bottom.
// A row holds its pixels from the left, most significant bits first: two bits a pixel in
// the 320x200 CGA mode, one bit in the two-colour modes and on the Hercules card, and on the
// 16-colour cards one bit a pixel for each of the planes 0 to 3 in turn.
void GetImage(int x1, int y1, int x2, int y2, std::vector<uint8_t>* image) {
  // Corners may be given in either order, but they aren't clipped to the screen as PutImage does.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int w = x2 - x1 + 1, h = y2 - y1 + 1;
  Geometry geo = GeometryOf(g.driver, g.mode);
  int row = RowBytes(geo.layout, w);
  // The buffer must start at zero, because the loops below OR single pixels into it.
  image->assign(4 + size_t(h) * size_t(row), 0);
  uint8_t* d = image->data();
  // A width of 320 is stored as 013Fh: 3Fh, then 01h.
  d[0] = uint8_t(w - 1);
  d[1] = uint8_t((w - 1) >> 8);
  d[2] = uint8_t(h - 1);
  d[3] = uint8_t((h - 1) >> 8);
  for (int y = 0; y < h; ++y) {
    uint8_t* out = d + 4 + size_t(y) * size_t(row);
    for (int x = 0; x < w; ++x) {
      uint8_t c = GetPixel(geo, x1 + x, y1 + y);
      switch (geo.layout) {
        case Layout::Packed2:
          // Four pixels to a byte, leftmost in the top bits: x = 5 goes to byte 1, shifted left by
          // 4.
          out[x >> 2] |= uint8_t((c & 3) << (6 - 2 * (x & 3)));
          break;
        case Layout::Planar: {
          // Each row holds one strip per plane. With w = 10 a strip is 2 bytes, so plane 2 starts
          // at byte 4 of the row.
          int plane_bytes = (w + 7) / 8;
          for (int p = 0; p < 4; ++p)
            if ((c >> p) & 1) out[p * plane_bytes + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
          break;
        }
        default:
          if (c & 1) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
          break;
      }
    }
  }
}

void PutImage(int x, int y, const std::vector<uint8_t>& image) {
  if (image.size() < 4) return;
  int w = (image[0] | (image[1] << 8)) + 1, h = (image[2] | (image[3] << 8)) + 1;
  // The bytes are read in the layout of the current mode, since the image doesn't record the one
  // it was taken in.
  Geometry geo = GeometryOf(g.driver, g.mode);
  int row = RowBytes(geo.layout, w);
  // An image shorter than its header promises is refused before anything is drawn; extra bytes at
  // the end are ignored.
  if (image.size() < 4 + size_t(h) * size_t(row)) {
    SetResult(grError);
    return;
  }
  for (int iy = 0; iy < h; ++iy) {
    int sy = y + iy;
    // Rows and pixels off the screen are skipped, while the source position follows iy and ix, so
    // the visible part keeps its place.
    if (sy < 0 || sy >= geo.height) continue;
    const uint8_t* in = image.data() + 4 + size_t(iy) * size_t(row);
    for (int ix = 0; ix < w; ++ix) {
      int sx = x + ix;
      if (sx < 0 || sx >= geo.width) continue;
      uint8_t c = 0;
      switch (geo.layout) {
        case Layout::Packed2:
          c = (in[ix >> 2] >> (6 - 2 * (ix & 3))) & 3;
          break;
        case Layout::Planar: {
          int plane_bytes = (w + 7) / 8;
          // Gathers the colour from the four strips, the reverse of GetImage: bit p comes from
          // strip p.
          for (int p = 0; p < 4; ++p)
            c |= uint8_t(((in[p * plane_bytes + (ix >> 3)] >> (7 - (ix & 7))) & 1) << p);
          break;
        }
        default:
          c = (in[ix >> 3] >> (7 - (ix & 7))) & 1;
          break;
      }
      PutPixel(geo, sx, sy, c);
    }
  }
}

int GetMaxX() {
  return g.max_x;
}
int GetMaxY() {
  return g.max_y;
}

}  // namespace platform::graph
