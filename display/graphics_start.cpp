/*
 * Takes the display from text mode into graphics for a chosen or detected adapter, and back again.
 * InitDisplay settles driver and mode, starts the graphics library and publishes the result in the
 * shared graphics state, which the font loader, the cell renderer and the rest of this code branch
 * on. ShowStartupPicture runs that whole path once: register drivers, start graphics, decode a
 * picture into video memory, wait for a key, return to text. ShowTextInterlude leaves graphics for
 * a help page and comes back, either by saving video memory or, when memory is short, by
 * repainting the page. On EGA, cell drawing expects write mode 2 while block copies and mode
 * changes need the controller defaults, so the code switches between the two around each such
 * step.
 */
#include "display/graphics_start.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/config.h"
#include "display/cell_renderer.h"
#include "display/fonts.h"
#include "display/pen_stack.h"
#include "display/status_row.h"
#include "platform/machine/clock.h"
#include "platform/video/crt.h"
#include "platform/dos/dos.h"
#include "platform/video/graph.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "screens/info_pages.h"
#include "toolkit/keys.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"

namespace display {

namespace {
void RedrawPrestelPage() {
  if (!videotex::terminal.TeletelDialect) videotex::RedrawRows(1, 24);
}
}  // namespace

GraphicsState graphics;
// The interlude functions test each hook for null before calling it, so a hook may be left empty
// and its step is skipped.
InterludeActions interlude{&screens::ShowInfoPage, &videotex::ResetPrestelEngine,
                           &RedrawPrestelPage};

namespace graph = platform::graph;

namespace {

constexpr uint16_t kGcIndex = 0x3CE, kGcData = 0x3CF, kSeqIndex = 0x3C4, kSeqData = 0x3C5;
constexpr uint16_t kEgaSeg = 0xA000, kCgaSeg = 0xB800, kCgaPlane1Seg = 0xBC00, kMonoSeg = 0xB000;
// A small area at the top of conventional memory that the video BIOS reads and fills
// (palette and DAC tables) during the interlude.
constexpr uint16_t kScratchSeg = 0x9F00;
constexpr uint32_t kScreenKeepCga = 32768;

// With one plane only the plane 0 patterns of the renderer are visible, so eight page colours
// share four of them: entries 0, 2, 4 and 7 give 0000h, 5555h, AAAAh and FFFFh. Page colours 1, 4
// and 5, for example, all become 4.
constexpr uint8_t kCgaPalette[8] = {0, 4, 2, 7, 4, 4, 2, 7};
// Each of the indices 0 to 7 occurs once, so with both planes every page colour gets its own pair
// of patterns.
constexpr uint8_t kTwoPlanePalette[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kEgaPalette[8] = {0, 4, 2, 14, 1, 5, 3, 15};

void SetPalette(const uint8_t (&p)[8]) {
  std::copy(p, p + 8, videotex::page.Palette);
}

void Gc(uint8_t index, uint8_t value) {
  platform::PortOut(kGcIndex, index);
  platform::PortOut(kGcData, value);
}

void MapMask(uint8_t planes) {
  platform::PortOut(kSeqIndex, 2);
  platform::PortOut(kSeqData, planes);
}

// The library's default palette with the page colours put in.
void ApplyEgaPalette() {
  // The eight entries replaced here are exactly the indices that kEgaPalette hands out (0 to 5, 14
  // and 15). A change to one table needs the matching change in the other.
  graph::PaletteType p;
  graph::GetDefaultPalette(&p);
  p.colors[0] = 0x00;
  p.colors[1] = 0x01;
  p.colors[2] = 0x02;
  p.colors[3] = 0x3B;
  p.colors[4] = 0x24;
  p.colors[5] = 0x2D;
  p.colors[14] = 0x36;
  p.colors[15] = 0x3F;
  graph::SetAllPalette(p);
}

void RestoreStartupTextMode() {
  graph::CloseGraph();
  platform::Delay(200);
  platform::crt::TextMode(platform::crt::LastMode());
}

// ---- start-up picture ----------------------------------------------------------------------

// Runs of PCX-style data after the 128-byte header: a byte of C0h or more repeats the next
// byte (its low six bits times); any other byte stands for itself.
template <typename Put>
void ForEachRun(const std::vector<uint8_t>& pic, Put put) {
  // The bytes C3h 41h give put(41h, 3), while a lone 41h gives put(41h, 1). A value of C0h or more
  // can only be stored as a run, even a run of one. The third argument tells put that the data is
  // used up, and a false result from put stops the decoding. A repeat byte with nothing after it
  // is dropped, and data of 128 bytes or fewer makes no call.
  size_t i = 128;
  while (i < pic.size()) {
    uint8_t b = pic[i++];
    int count = 1;
    if (b >= 0xC0) {
      if (i >= pic.size()) break;
      count = b & 0x3F;
      b = pic[i++];
    }
    if (!put(b, count, i >= pic.size())) break;
  }
}

// Needs write mode 0 and a screen already filled with FFh. Only planes 1 and 2 are written, with
// inverted data, so planes 0 and 3 stay set: a 0 bit in the picture gives colour 15, a 1 bit gives
// colour 9.
void DecodeEgaPicture(const std::vector<uint8_t>& pic) {
  uint8_t line[640] = {};
  int fill = 0;
  uint32_t offset = 0;
  constexpr uint32_t kScreenBytes = 350 * 80;
  ForEachRun(pic, [&](uint8_t b, int count, bool last) {
    MapMask(0x06);
    for (int k = 0; k < count && fill < 640; ++k) line[fill++] = uint8_t(~b);
    // A picture row is 320 decoded bytes, of which the first 80 are shown, on three scanlines. A
    // run adds at most 63 bytes to fewer than 320, so the 640-byte line cannot overflow; what
    // passes 320 is moved down to start the next row. The last row starts at offset 27840 and has
    // room for only two of its three scanlines.
    if (fill >= 320 || last) {
      for (int s = 0; s < 3; ++s)
        if (offset + s * 80 + 80 <= kScreenBytes)
          platform::CopyIn(kEgaSeg, uint16_t(offset + s * 80), line, 80);
      offset += 240;
      fill -= 320;
      if (fill > 0) std::copy(line + 320, line + 320 + fill, line);
      if (fill < 0) fill = 0;
    }
    return offset < kScreenBytes;
  });
}

void DecodeHerculesPicture(const std::vector<uint8_t>& pic) {
  // The picture starts at scanline 50, which is offset 12 * 90 + 2 * 8192 = 17464.
  int fill = 0, lines = 0, scanline = 50;
  auto line_offset = [](int s) { return uint16_t((s / 4) * 90 + (s % 4) * 8192); };
  ForEachRun(pic, [&](uint8_t b, int count, bool) {
    for (int k = 0; k < count; ++k) {
      platform::Write8(kMonoSeg, uint16_t(line_offset(scanline) + fill), b);
      if (++fill == 80) {
        fill = 0;
        if (lines++ % 2 == 1) ++scanline;
        if (scanline >= 348) return false;
      }
    }
    return true;
  });
}

void DecodeCgaPicture(const std::vector<uint8_t>& pic) {
  int fill = 0, line = 0;
  auto line_offset = [](int l) -> int {
    if (l == 1) return 8112;  // just below the second bank, not displayed
    const int y = l - 2;
    return (y / 2) * 80 + (y % 2) * 8192;
  };
  ForEachRun(pic, [&](uint8_t b, int count, bool) {
    // Each bit is doubled, so A0h becomes CC00h and 40 picture bytes fill an 80-byte scanline. The
    // high byte is the left part and goes to the lower address.
    uint16_t w = 0;
    for (int i = 7; i >= 0; --i) w = uint16_t((w << 2) | (((b >> i) & 1) ? 3 : 0));
    for (int k = 0; k < count; ++k) {
      if (line >= 1) {
        const uint16_t off = uint16_t(line_offset(line) + fill);
        platform::Write8(kCgaSeg, off, uint8_t(w >> 8));
        platform::Write8(kCgaSeg, uint16_t(off + 1), uint8_t(w));
      }
      fill += 2;
      if (fill >= 80) {
        fill = 0;
        if (++line - 2 >= 200) return false;
      }
    }
    return true;
  });
}

// ---- text-mode save state ------------------------------------------------------------------

enum AdapterClass { kMono = 0, kCgaClass = 1, kEgaClass = 2, kVgaClass = 3, kOpen = -1 };

struct TextSave {
  int adapter_class = kCgaClass;
  uint8_t mode = 3;
  bool graphics_mode = false;
  uint8_t page = 0;
  uint16_t cursor_shape = 0, cursor_pos = 0;
  int rows = 25;
  uint16_t video_seg = kCgaSeg;
  uint8_t palette[17] = {};
  uint8_t dac[768] = {};
};
// Filled by SaveForTextMode and read back by RestoreAfterTextMode. It holds one save, so a second
// save before the restore would lose the first.
TextSave text_save;

void Int10(platform::Regs& r) {
  platform::Intr(0x10, r);
}

// Asks the newest BIOS service first and falls back step by step: the display combination code
// (1A00h), then the EGA information call (12h with BL = 10h), then the CRT controller port in the
// BIOS data area. A display code without a case below leaves the class open, so the port decides.
void FindAdapterClass(TextSave& s) {
  platform::Regs r;
  r.set_ah(0x0F);
  Int10(r);
  // Bit 7 only says that memory was not cleared at the mode set; the mode number is in the low
  // seven bits.
  s.mode = r.al() & 0x7F;
  s.page = r.bh();
  r = {};
  r.set_ah(0x03);
  r.set_bh(s.page);
  Int10(r);
  s.cursor_shape = r.cx;
  s.cursor_pos = r.dx;

  int cls = kOpen;
  r = {};
  r.ax = 0x1A00;
  Int10(r);
  if (r.al() == 0x1A) {
    const uint8_t code = r.bl();
    if (code != 0xFF) {
      if (code == 1)
        cls = kMono;
      else if (code == 2)
        cls = kCgaClass;
      else if (code == 4 || code == 5)
        cls = kEgaClass;
      else if (code == 7 || code == 8)
        cls = kVgaClass;
      else if (code >= 10 && code <= 12)
        cls = kCgaClass;
    }
  } else {
    r = {};
    r.set_ah(0x12);
    r.set_bl(0x10);
    Int10(r);
    // A BIOS without this call leaves BL as it was, so a changed BL means an EGA is present.
    if (r.bl() != 0x10) cls = kEgaClass;
  }
  if (cls == kOpen) {
    if (platform::Read16(0x40, platform::bda::kCrtcPort) == 0x3B4) {
      cls = kMono;
      s.video_seg = kMonoSeg;
    } else {
      cls = kCgaClass;
      s.video_seg = kCgaSeg;
    }
    s.graphics_mode = s.mode >= 4 && s.mode <= 6;
  } else if (cls == kEgaClass || cls == kVgaClass) {
    // The BIOS stores the number of rows less one, so 42 here means a 43-row screen.
    s.rows = platform::Read8(0x40, platform::bda::kRows) + 1;
    s.graphics_mode = s.mode > 7;
    s.video_seg = s.graphics_mode ? kEgaSeg : kCgaSeg;
  } else {
    s.video_seg = cls == kMono ? kMonoSeg : kCgaSeg;
    s.graphics_mode = s.mode >= 4 && s.mode <= 6;
  }
  s.adapter_class = cls;
}

void SetMode(uint8_t mode) {
  platform::Regs r;
  r.set_ah(0x00);
  r.set_al(mode);
  Int10(r);
}

void ClearTextScreen() {
  // Fills 80 by 50 cells with a space in attribute 07h. This is needed because mode 83h leaves
  // video memory as it was, and graphics data would otherwise show as characters.
  for (uint16_t i = 0; i < 80 * 50; ++i) platform::Write16(kCgaSeg, uint16_t(i * 2), 0x0720);
}

// The pixels of the screen kept in memory across a text screen on CGA and Hercules.
void InterludeKeepImage(int help_page) {
  const int driver = graphics.GraphicsDriver, mode = graphics.GraphicsMode;
  const int max_x = graph::GetMaxX(), max_y = graph::GetMaxY();
  std::vector<uint8_t> image, plane0, plane1;
  const bool two_planes = graphics.TwoPlaneMode;
  if (two_planes) {
    // The library's image holds only what it reads of the first plane; keep both planes.
    plane0.resize(16384);
    plane1.resize(16384);
    platform::CopyOut(kCgaSeg, 0, plane0.data(), 16384);
    platform::CopyOut(kCgaPlane1Seg, 0, plane1.data(), 16384);
  } else {
    graph::GetImage(0, 0, max_x, max_y, &image);
  }
  graph::RestoreCrtMode();
  if (interlude.ShowHelpPage) interlude.ShowHelpPage(help_page);
  // InitGraph takes pointers to driver and mode, so it gets copies and the shared graphics state
  // keeps its values.
  int d = driver, m = mode;
  graph::InitGraph(&d, &m, "");
  if (two_planes) {
    // InitGraph has set the plain CGA mode again, so the two-plane setting has to be repeated
    // before the saved planes go back.
    SwitchTwoPlanePorts();
    platform::CopyIn(kCgaSeg, 0, plane0.data(), 16384);
    platform::CopyIn(kCgaPlane1Seg, 0, plane1.data(), 16384);
  } else {
    graph::PutImage(0, 0, image);
  }
}

void InterludeRedraw(int help_page) {
  // Used when the pixels are not kept: the page is drawn again through the RedrawPage hook. Pen
  // and cursor are saved first, because the reset and the redraw may change both, and put back
  // last.
  PushPen();
  const videotex::Cursor cursor = videotex::page.DrawCursor;
  ClearScreen();
  if (interlude.ResetPageState) interlude.ResetPageState();
  const int mode = graph::GetGraphMode();
  // ClearScreen ends in write mode 2 on an EGA, so the defaults have to be set again before the
  // change to text mode.
  if (graphics.GraphicsDriver == kDriverEga) SetControllerDefaults();
  graph::RestoreCrtMode();
  if (interlude.ShowHelpPage) interlude.ShowHelpPage(help_page);
  graph::SetGraphMode(mode);
  if (graphics.GraphicsDriver == kDriverEga) {
    SetWriteMode2();
    ApplyEgaPalette();
  }
  if (graphics.TwoPlaneMode) {
    SwitchTwoPlanePorts();
    SetPalette(kTwoPlanePalette);
  }
  if (interlude.RedrawPage) interlude.RedrawPage();
  PopPen();
  videotex::page.DrawCursor = cursor;
}

}  // namespace

// ---- registers ------------------------------------------------------------------------------

void SetWriteMode2() {
  // 0Ah selects write mode 2 together with read mode 1. With the colour-don't-care register at 0,
  // every read in that mode returns FFh, while still loading the latches that masked drawing
  // depends on. The bit mask is not set here; the drawing code looks after it.
  Gc(5, 0x0A);
  Gc(3, 0x00);
  Gc(7, 0x00);
}

// Needed before plain byte copies and fills: in write mode 2 a byte from the processor is taken as
// a colour index, not as eight pixels. The sequencer's map mask is not touched, so callers set it
// themselves.
void SetControllerDefaults() {
  Gc(0, 0x00);  // set/reset
  Gc(1, 0x00);  // enable set/reset
  Gc(3, 0x00);  // data rotate and function
  Gc(4, 0x00);  // read map select
  Gc(5, 0x00);  // write mode 0, read mode 0
  Gc(7, 0x0F);  // colour don't care
  Gc(8, 0xFF);  // bit mask
}

// Has to follow each InitGraph or SetGraphMode in two-plane mode, since those set up the ordinary
// CGA mode.
void SwitchTwoPlanePorts() {
  platform::PortOut(0x3D8, 0x02);
  platform::PortOut(0x3DD, 0x10);
  platform::PortOut(0x3D8, 0x02);
  platform::PortOut(0x3D8, 0x2A);
  platform::PortOut(0x3D9, 0x30);
  platform::PortOut(0x3DF, 0x80);
  platform::PortOut(0x3DD, 0x10);
}

// ---- graphics start -------------------------------------------------------------------------

void InitDisplay(uint8_t adapter) {
  graphics.TwoPlaneMode = false;
  int driver = 0, mode = 0;
  bool two_planes = false;
  switch (adapter) {
    case 1:
      driver = graph::kCGA;
      two_planes = true;
      break;
    case 2:
    case 6:
      driver = graph::kCGA;
      break;
    case 3:
    case 5:
      driver = graph::kEGA;
      mode = 1;
      break;
    case 4:
      driver = graph::kHercMono;
      break;
    default:
      driver = graph::kDetect;  // 0, and any value a damaged settings file holds
      break;
  }
  videotex::page.DrawCursor = {1, 1};
  videotex::page.pen.Mosaic = 0;
  videotex::page.pen.Underline = 0;
  ResetDrawState();
  videotex::page.pen.Inverse = 0;

  // Detection is narrowed to the drivers handled below: a VGA runs as an EGA in mode 1 (640 by
  // 350) and an MCGA as a CGA. Another detected adapter keeps the driver and mode the library
  // reported and gets no settings in the later switch.
  if (driver == graph::kDetect) {
    graph::DetectGraph(&driver, &mode);
    if (driver == graph::kVGA || driver == graph::kEGA) {
      driver = graph::kEGA;
      mode = 1;
    } else if (driver == graph::kCGA || driver == graph::kMCGA) {
      driver = graph::kCGA;
      mode = 0;
    } else if (driver == graph::kHercMono) {
      mode = 0;
    }
  }
  graph::InitGraph(&driver, &mode, "");
  const int result = graph::GraphResult();
  if (result != graph::grOk) {
    platform::dos::WriteStdout("Graphics error: " + graph::GraphErrorMsg(result) + "\r\n");
    throw platform::ProgramExit{1};
  }
  // Stored only after the library has started without an error, and before LoadFont, which picks
  // the font file by this driver.
  graphics.GraphicsDriver = int16_t(driver);
  graphics.GraphicsMode = int16_t(mode);
  LoadFont();

  switch (driver) {
    case kDriverCga:
      SetPalette(kCgaPalette);
      graphics.MaxX = 639;
      graphics.MaxY = 199;
      // The 25 text rows fill the screen exactly: 25 * 8 = 200 scanlines here, 25 * 14 = 350 on
      // the other two adapters.
      graphics.TextRowHeight = 8;
      break;
    case kDriverEga:
      SetPalette(kEgaPalette);
      graphics.MaxX = 639;
      graphics.MaxY = 349;
      graphics.TextRowHeight = 14;
      SetWriteMode2();
      ApplyEgaPalette();
      break;
    case kDriverHercules:
      SetPalette(kEgaPalette);
      graphics.MaxX = 719;
      graphics.MaxY = 349;
      graphics.TextRowHeight = 14;
      break;
    default:
      break;  // no settings of its own: the palette keeps its earlier values
  }
  // Comes after the switch because the driver is still CGA there, and its four-pattern palette has
  // to be replaced by the eight-colour one.
  if (two_planes) {
    graphics.TwoPlaneMode = true;
    SwitchTwoPlanePorts();
    LoadFont();
    SetPalette(kTwoPlanePalette);
  }
  SetNormalSize();
}

// Has to run before InitDisplay, which starts the library with an empty driver path. A driver that
// cannot be registered ends the program with exit code 1.
void RegisterDrivers() {
  for (const char* name : {"CGA", "EGA/VGA", "Herc"}) {
    if (graph::RegisterBGIdriver(name) < 0) {
      platform::dos::WriteStdout(std::string(name) + ": " +
                                 graph::GraphErrorMsg(graph::GraphResult()) + "\r\n");
      throw platform::ProgramExit{1};
    }
  }
}

void ShowStartupPicture() {
  RegisterDrivers();
  InitDisplay(core::config.DisplayAdapter);
  const bool ega = graphics.GraphicsDriver == kDriverEga;
  if (ega) {
    // InitDisplay left an EGA in write mode 2; the fill and the picture decoder both store plain
    // bytes, so they need the defaults.
    SetControllerDefaults();
    MapMask(0x0F);
    platform::Fill(kEgaSeg, 0, 0xFF, 65535);  // a white screen
  }
  switch (graphics.GraphicsDriver) {
    case kDriverEga:
      DecodeEgaPicture(core::support.Picture);
      break;
    case kDriverHercules:
      DecodeHerculesPicture(core::support.Picture);
      break;
    case kDriverCga:
      DecodeCgaPicture(core::support.CgaPicture);
      break;
    default:
      break;
  }
  // The status text below goes through cell drawing, which works in write mode 2.
  if (ega) SetWriteMode2();

  const std::string& text = core::support.MessageTable[42];
  // Right-aligned to end in column 78: a text of 20 characters starts in column 59, and the
  // longest allowed, 78, starts in column 1.
  const int len = int(std::min<size_t>(text.size(), 78));
  WriteStatusText(79 - len, 25, len, text.substr(0, size_t(len)), videotex::page.Palette[7],
                  videotex::page.Palette[4]);

  toolkit::KeyCode key = 0;
  toolkit::ReadKeyTimeout(key, 10, nullptr, 0);
  graphics.StartupKeyPressed = !toolkit::keys.TimedOut;
  // The key counts only when the wait did not time out.
  graphics.StartupEscPressed = graphics.StartupKeyPressed && key == toolkit::key::kEsc;
  RestoreStartupTextMode();
}

void LeaveGraphics() {
  ClearScreen();
  if (graphics.GraphicsDriver == kDriverEga) SetControllerDefaults();
  RestoreStartupTextMode();
}

// ---- the text interlude --------------------------------------------------------------------

// What a text mode of an EGA or VGA overwrites of the graphics planes: characters (plane 0),
// attributes (plane 1) and the character set (plane 2), in the 16384-byte save buffer.
struct PlanePart {
  uint8_t plane;
  // The offset is the place in the save buffer; in video memory each part starts at offset 0 of
  // its plane.
  uint32_t offset, size;
};
constexpr PlanePart kPlaneParts[] = {{0, 0, 4096}, {1, 4096, 4096}, {2, 8192, 8192}};

void SaveForTextMode(uint8_t* buffer) {
  TextSave& s = text_save;
  s = TextSave{};
  FindAdapterClass(s);
  platform::Regs r;
  // Palette and DAC are read before the mode set, which loads default colours over them. The BIOS
  // fills a buffer at ES:DX: 17 bytes for the 16 palette registers and the border, then 256 * 3 =
  // 768 bytes of DAC values.
  if (s.adapter_class == kVgaClass) {
    r = {};
    r.ax = 0x1009;
    r.es = kScratchSeg;
    r.dx = 0;
    Int10(r);
    platform::CopyOut(kScratchSeg, 0, s.palette, 17);
    r = {};
    r.ax = 0x1017;
    r.bx = 0;
    r.cx = 256;
    r.es = kScratchSeg;
    r.dx = 0;
    Int10(r);
    platform::CopyOut(kScratchSeg, 0, s.dac, 768);
  }
  const bool planar = (s.adapter_class == kEgaClass || s.adapter_class == kVgaClass);
  if (planar && s.graphics_mode) {
    // Read mode 0 returns the bytes of the one plane chosen by the read map select register, so
    // the planes are copied one after another.
    Gc(5, 0x00);
    for (const PlanePart& part : kPlaneParts) {
      Gc(4, part.plane);  // read map select
      platform::CopyOut(kEgaSeg, 0, buffer + part.offset, part.size);
    }
    // A mode set that cleared memory would also wipe what the buffer does not hold, such as plane
    // 3 and the rest of planes 0 to 2.
    SetMode(0x83);  // text mode 3, video memory not cleared
    ClearTextScreen();
  } else {
    platform::CopyOut(s.video_seg, 0, buffer, kPlaneSaveSize);
    SetMode(s.adapter_class == kMono ? 7 : 3);
  }
  r = {};
  r.ax = 0x0500;  // display page 0
  Int10(r);
}

void RestoreAfterTextMode(const uint8_t* buffer) {
  const TextSave& s = text_save;
  const bool planar = (s.adapter_class == kEgaClass || s.adapter_class == kVgaClass);
  platform::Regs r;
  if (planar && s.graphics_mode) {
    // Bit 7 again keeps video memory, so mode 10h is set as 90h and only the saved parts need
    // writing back.
    SetMode(uint8_t(s.mode | 0x80));
    Gc(5, 0x00);
    Gc(8, 0xFF);
    for (const PlanePart& part : kPlaneParts) {
      // The map mask has one bit per plane: plane 2 is enabled by 04h. All four are enabled again
      // after the loop, as later drawing needs them.
      MapMask(uint8_t(1 << part.plane));
      platform::CopyIn(kEgaSeg, 0, buffer + part.offset, part.size);
    }
    MapMask(0x0F);
  } else {
    SetMode(s.mode);
    platform::CopyIn(s.video_seg, 0, buffer, kPlaneSaveSize);
  }
  // Has to come after the mode set, which loads default colours.
  if (s.adapter_class == kVgaClass) {
    platform::CopyIn(kScratchSeg, 0, s.palette, 17);
    r = {};
    r.ax = 0x1002;
    r.es = kScratchSeg;
    r.dx = 0;
    Int10(r);
    platform::CopyIn(kScratchSeg, 0, s.dac, 768);
    r = {};
    r.ax = 0x1012;
    r.bx = 0;
    r.cx = 256;
    r.es = kScratchSeg;
    r.dx = 0;
    Int10(r);
  }
  // The mode set brings back 25 rows. Loading the 8 by 8 ROM font makes the BIOS work out the row
  // count anew, which restores a 43- or 50-row screen.
  if (planar && !s.graphics_mode && s.rows > 25) {
    r = {};
    r.ax = 0x1112;
    r.set_bl(0);
    Int10(r);
  }
  // Page, cursor shape and cursor position come last, because the mode set and the font load
  // change them.
  r = {};
  r.set_ah(0x05);
  r.set_al(s.page);
  Int10(r);
  r = {};
  r.set_ah(0x01);
  r.cx = s.cursor_shape;
  Int10(r);
  r = {};
  r.set_ah(0x02);
  r.set_bh(s.page);
  r.dx = s.cursor_pos;
  Int10(r);
}

void ShowTextInterlude(int help_page) {
  // Free memory decides the route: the EGA save needs kPlaneSaveSize bytes, and the CGA and
  // Hercules route asks for 32768, enough for two planes of 16384. With less, or with another
  // driver, the page is redrawn instead.
  const uint32_t free_bytes = platform::dos::MaxAvail();
  const int driver = graphics.GraphicsDriver;
  if (driver == kDriverEga && free_bytes >= kPlaneSaveSize) {
    std::vector<uint8_t> buffer(kPlaneSaveSize);
    SetControllerDefaults();
    SaveForTextMode(buffer.data());
    if (interlude.ShowHelpPage) interlude.ShowHelpPage(help_page);
    RestoreAfterTextMode(buffer.data());
    SetWriteMode2();
    // An EGA cannot read its palette back, so the mode set left its defaults: put the page
    // colours in again (a VGA got its registers back above).
    if (text_save.adapter_class != kVgaClass) ApplyEgaPalette();
  } else if ((driver == kDriverCga || driver == kDriverHercules) && free_bytes >= kScreenKeepCga) {
    InterludeKeepImage(help_page);
  } else {
    InterludeRedraw(help_page);
  }
}

}  // namespace display
