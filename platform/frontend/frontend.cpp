// Choice of the front end, the headless front end, and the PNG and text dumps of the screen.
#include "platform/frontend/frontend.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/frontend/frontends.h"
#include "platform/machine/host_io.h"
#include "platform/machine/machine.h"
#include "platform/video/video.h"

namespace platform {
namespace {

// Chooses which front end shows the machine and turns the current screen into files or text.
// MakeFrontend resolves Auto from the environment and then builds the matching front end; the
// headless one does nothing when started, pumped or stopped. The picture path renders a
// framebuffer, packs it to RGB and encodes it in memory before one file write. The text paths read
// character cells instead and give up on graphics modes. Failed snapshots and dumps share one
// counter, which callers read and reset.
class HeadlessFrontend : public Frontend {
 public:
  void Start() override {}
  void Stop() override {}
  void Pump() override {}
};

int g_failed_screen_writes = 0;

// A variable that is set but empty counts as no display.
bool HasDisplay() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

}  // namespace

uint64_t HostMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec / 1000);
}

std::unique_ptr<Frontend> MakeHeadlessFrontend() {
  return std::make_unique<HeadlessFrontend>();
}

FrontendKind ResolveFrontendKind(FrontendKind kind) {
  if (kind != FrontendKind::Auto) return kind;
  if (HasDisplay()) return FrontendKind::Sdl;
  // Both ends must be terminals, so redirecting either input or output gives the headless front
  // end.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return FrontendKind::Tty;
  return FrontendKind::Headless;
}

std::unique_ptr<Frontend> MakeFrontend(FrontendKind kind) {
  FrontendKind k = ResolveFrontendKind(kind);
  // The resolved kind replaces Auto in the options before the front end is built, so it is already
  // recorded if the maker throws.
  Options().frontend = k;
  switch (k) {
    case FrontendKind::Sdl:
      return MakeSdlFrontend();
    case FrontendKind::Tty:
      return MakeTtyFrontend();
    default:
      return MakeHeadlessFrontend();
  }
}

bool WritePng(const std::string& path, const Framebuffer& fb, std::string* error) {
  std::string reason;
  // A caller that passes no error string gets a local one, so the code below can write through the
  // pointer unchecked.
  if (!error) error = &reason;
  if (fb.width <= 0 || fb.height <= 0) {
    *error = "there is no picture";
    return false;
  }
  std::vector<uint8_t> rgb(size_t(fb.width) * fb.height * 3);
  // Both bounds are tested, so a pixel buffer shorter than width times height leaves the remainder
  // black. Pixel 0x00AA5500 becomes the bytes AA, 55, 00.
  for (size_t i = 0; i < fb.pixels.size() && i * 3 + 2 < rgb.size(); ++i) {
    rgb[i * 3] = uint8_t(fb.pixels[i] >> 16);
    rgb[i * 3 + 1] = uint8_t(fb.pixels[i] >> 8);
    rgb[i * 3 + 2] = uint8_t(fb.pixels[i]);
  }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(fb.width);
  img.height = png_uint_32(fb.height);
  img.format = PNG_FORMAT_RGB;
  // Encoded in memory first, so that the file is written in one go.
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size needed; the second call encodes into a
  // buffer of that size and updates it to the bytes written.
  bool ok = png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0;
  std::vector<uint8_t> encoded(ok ? size : 0);
  ok = ok && png_image_write_to_memory(&img, encoded.data(), &size, 0, rgb.data(), 0, nullptr);
  png_image_free(&img);
  if (!ok) {
    *error = "the picture cannot be encoded";
    return false;
  }
  return WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(encoded.data()), size),
                        error);
}

bool WriteSnapshotPng(const std::string& path) {
  Framebuffer fb;
  RenderScreen(fb);
  std::string error;
  bool ok = WritePng(path, fb, &error);
  if (!ok) {
    ++g_failed_screen_writes;
    std::fprintf(stderr, "kolvane: cannot write the snapshot %s: %s\n", PrintableText(path).c_str(),
                 error.c_str());
  }
  return ok;
}

std::string ScreenDumpText() {
  const auto& v = Video();
  if (v.graphics || v.hercules_graphics) {
    char line[80];
    std::snprintf(line, sizeof line, "graphics mode %02Xh: no text on the screen\n", v.mode);
    return line;
  }
  int cols, rows;
  std::vector<TextCell> cells = TextCells(&cols, &rows);
  std::string out;
  // Six bytes a cell covers up to three of UTF-8 and two hex digits, with room for line ends: 80 x
  // 25 reserves 12000.
  out.reserve(size_t(cols * rows * 6));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) out += Utf8(Cp437ToUnicode(cells[r * cols + c].ch));
    out += '\n';
  }
  out += '\n';
  static const char kHex[] = "0123456789ABCDEF";
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      uint8_t a = cells[r * cols + c].attr;
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

bool WriteScreenDump(const std::string& path) {
  std::string error;
  bool ok = WriteWholeFile(path, ScreenDumpText(), &error);
  if (!ok) {
    ++g_failed_screen_writes;
    std::fprintf(stderr, "kolvane: cannot write the screen dump %s: %s\n",
                 PrintableText(path).c_str(), error.c_str());
  }
  return ok;
}

int FailedScreenWrites() {
  return g_failed_screen_writes;
}
void ResetFailedScreenWrites() {
  g_failed_screen_writes = 0;
}

std::string TextLeftOnScreen(std::string (*sgr)(uint8_t attr, void* ctx), void* ctx) {
  const auto& v = Video();
  if (v.graphics || v.hercules_graphics) return {};
  int cols = 0, rows = 0;
  std::vector<TextCell> cells = TextCells(&cols, &rows);
  // Only the character counts, so trailing spaces on a coloured background are trimmed too.
  auto blank = [](const TextCell& c) { return c.ch == 0 || c.ch == ' ' || c.ch == 0xFF; };
  // Stays -1 on an entirely blank screen, so the output loop never runs and the result is empty.
  int last_row = -1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (!blank(cells[size_t(r * cols + c)])) last_row = r;
  std::string out;
  for (int r = 0; r <= last_row; ++r) {
    int end = cols;
    while (end > 0 && blank(cells[size_t(r * cols + end - 1)])) --end;
    // No attribute equals -1, so each non-empty row sets its colour afresh, which the reset ending
    // the previous row makes necessary.
    int shown = -1;
    for (int c = 0; c < end; ++c) {
      const TextCell& cell = cells[size_t(r * cols + c)];
      if (sgr && cell.attr != shown) {
        out += sgr(cell.attr, ctx);
        shown = cell.attr;
      }
      out += Utf8(Cp437ToUnicode(cell.ch));
    }
    out += sgr ? "\x1b[0m\r\n" : "\n";
  }
  return out;
}

}  // namespace platform
