// The paper of a print job as a picture, the kind of a job, text jobs as UTF-8, and the preview
// files beside a job.
#include "platform/dos/printout.h"

#include <png.h>

#include <algorithm>
#include <exception>

#include "platform/dos/printout_escp.h"
#include "platform/dos/printout_pcl.h"
#include "platform/machine/host_io.h"
#include "platform/video/video.h"

namespace platform {

// Turns a finished job file into the preview files beside it. WritePreview reads the file,
// KindOfJob chooses the path from its bytes, and either TextJobAsUtf8 produces one text file or a
// reader draws PaperPages that EncodeGreyPng encodes, one PNG for each page. A sized page is at
// least 1 by 1 and starts white; Ink only darkens it, so the order of overlapping marks does not
// matter. The remaining helpers build pieces of the readers' summaries, and nothing is kept
// between calls.
PaperPage::PaperPage(int w, int h, int dots_per_inch)
    : width(std::max(w, 1)),
      height(std::max(h, 1)),
      dpi(dots_per_inch),
      grey(size_t(width) * size_t(height), 255) {}

void PaperPage::Ink(int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = grey.data() + size_t(y) * size_t(width);
    // Clipping can leave x1 below x0: a box from -5 to -3 becomes 0 to -3. The max turns that into
    // an empty fill.
    std::fill(row + x0, row + std::max(x0, x1), uint8_t(0));
  }
}

void PaperPage::InkGlyph(uint8_t ch, int rom_height, int x0, int y0, int x1, int y1) {
  const uint8_t* rom = nullptr;
  try {
    rom = CharRom(rom_height);
  } catch (const std::exception&) {
    // Without the ROM the page goes on without its characters; rules and bit images still show.
    return;
  }
  const uint8_t* glyph = rom + size_t(ch) * size_t(rom_height);
  const int w = x1 - x0, h = y1 - y0;
  for (int gy = 0; gy < rom_height; ++gy) {
    // Both edges come from the same formula, so neighbouring rows meet without a gap: 8 rows in a
    // box 12 high start at 0, 1, 3, 4, 6 and so on. In a box lower than the glyph some rows come
    // out empty.
    const int top = y0 + gy * h / rom_height, bottom = y0 + (gy + 1) * h / rom_height;
    for (int gx = 0; gx < 8; ++gx)
      if (glyph[gy] & (0x80 >> gx)) Ink(x0 + gx * w / 8, top, x0 + (gx + 1) * w / 8, bottom);
  }
}

void PaperPage::CutBelow(int last_row) {
  // The clamp needs a height of at least 1, which the sized constructor gives. Rows are stored
  // from the top, so shrinking the vector drops just the bottom ones.
  last_row = std::clamp(last_row, 1, height);
  height = last_row;
  grey.resize(size_t(width) * size_t(height));
}

std::string PagesText(const std::vector<PaperPage>& pages, const std::string& noun) {
  std::string s = std::to_string(pages.size()) + " " + noun + (pages.size() == 1 ? "" : "s");
  // Resolution and size are those of the first page; later pages may differ.
  if (!pages.empty())
    s += " at " + std::to_string(pages[0].dpi) + " dpi (" + std::to_string(pages[0].width) + " x " +
         std::to_string(pages[0].height) + ")";
  return s;
}

std::string SizesText(const std::map<int, int>& count_of_size, const std::string& unit) {
  std::string s;
  // The map gives the sizes in ascending order, and the first entry opens the bracket, so an empty
  // map yields an empty string.
  for (const auto& [size, count] : count_of_size)
    s += (s.empty() ? " (" : ", ") + std::to_string(count) + " of " + std::to_string(size) + " " +
         unit;
  return s.empty() ? s : s + ")";
}

std::string TextAndReadOverText(int characters, const std::set<std::string>& read_over) {
  std::string s = "; text: " + std::to_string(characters) + " characters";
  if (!read_over.empty()) {
    s += "; read over:";
    for (const std::string& r : read_over) s += " " + r;
  }
  return s;
}

std::string EncodeGreyPng(const PaperPage& page) {
  // libpng trusts the dimensions it is given, so a buffer shorter than width x height must not
  // reach it.
  if (page.width <= 0 || page.height <= 0 || page.grey.size() < size_t(page.width) * page.height)
    return {};
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.flags = PNG_IMAGE_FLAG_FAST;  // mostly white paper: quick to compress and still small
  img.width = png_uint_32(page.width);
  img.height = png_uint_32(page.height);
  img.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With no memory to write to, this call only works out the size; the second call encodes into a
  // buffer of that size.
  bool ok = png_image_write_to_memory(&img, nullptr, &size, 0, page.grey.data(), 0, nullptr) != 0;
  std::string encoded(ok ? size : 0, '\0');
  ok = ok &&
       png_image_write_to_memory(&img, encoded.data(), &size, 0, page.grey.data(), 0, nullptr) != 0;
  png_image_free(&img);
  if (!ok) return {};
  encoded.resize(size);
  return encoded;
}

namespace {

constexpr char kEsc = 0x1B;

bool IsPclGroup(char c) {
  return c >= 0x60 && c <= 0x7E;
}

}  // namespace

JobKind KindOfJob(std::string_view job) {
  // The first escape sequence that only one of the two languages has decides.
  for (size_t i = 0; i + 1 < job.size(); ++i) {
    // Sequences that decide nothing are passed over and the search goes on. The first deciding one
    // returns, so image data behind it is not examined.
    if (job[i] != kEsc) continue;
    const char next = job[i + 1];
    const char after = i + 2 < job.size() ? job[i + 2] : '\0';
    // Later in a job ESC E may be Epson's bold command, so it counts only as the very first bytes.
    if (next == 'E' && i == 0) return JobKind::kPcl;  // printer reset
    if (next == '%' && (after == '-' || IsPclGroup(after) || (after >= '0' && after <= '9')))
      return JobKind::kPcl;  // universal exit, HP-GL/2
    // ESC * exists in both languages. ESC * t is PCL, while ESC * with mode byte 33 falls through
    // to the ESC/P cases below.
    if ((next == '*' || next == '&') && IsPclGroup(after)) return JobKind::kPcl;
    if ((next == '(' || next == ')') && ((after >= '0' && after <= '9') || after == 's'))
      return JobKind::kPcl;  // font designation
    switch (next) {
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':
      case '*':
      case '^':
      case '3':
      case 'J':
      case 'A':
      case '@':
        return JobKind::kEscP;
      default:
        break;
    }
  }
  return JobKind::kText;
}

const char* JobKindName(JobKind kind) {
  switch (kind) {
    case JobKind::kPcl:
      return "PCL";
    case JobKind::kEscP:
      return "ESC/P";
    case JobKind::kText:
      break;
  }
  return "text";
}

std::string TextJobAsUtf8(std::string_view job) {
  std::string out;
  out.reserve(job.size() + job.size() / 4);
  for (size_t i = 0; i < job.size(); ++i) {
    const uint8_t b = uint8_t(job[i]);
    if (b == uint8_t(kEsc)) {
      ++i;  // the escape and the command letter after it
      continue;
    }
    if (b == '\n' || b == '\f' || b == '\t') {
      out += char(b);
    } else if (b == '\r') {
      // The CR of a CR LF pair is dropped and its LF ends the line: "A\rB\r\nC" becomes
      // "A\nB\nC\n".
      if (i + 1 >= job.size() || job[i + 1] != '\n') out += '\n';  // a lone CR ends the line too
    } else if (b >= 32 && b != 0x7F) {
      out += Utf8(Cp437ToUnicode(b));
    }
  }
  if (!out.empty() && out.back() != '\n' && out.back() != '\f') out += '\n';
  return out;
}

PreviewResult WritePreview(const std::string& job_host_path) {
  PreviewResult result;
  std::string job, error;
  if (!ReadWholeFile(job_host_path, &job, &error)) {
    result.error = "cannot read " + job_host_path + ": " + error;
    return result;
  }
  std::string stem = job_host_path;
  const size_t slash = stem.find_last_of('/');
  const size_t dot = stem.find_last_of('.');
  // A dot counts only within the file name; one in a folder name must not cut the path.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);

  result.kind = KindOfJob(job);
  if (result.kind == JobKind::kText) {
    const std::string path = stem + ".TXT";
    if (!WriteWholeFile(path, TextJobAsUtf8(job), &error))
      result.error = "cannot write " + path + ": " + error;
    else
      result.files.push_back(path);
    return result;
  }

  std::vector<PaperPage> pages =
      result.kind == JobKind::kPcl ? ReadPcl(job).pages : ReadEscP(job).pages;
  // The first page that fails ends the loop. Pages already written stay listed in files alongside
  // the error, and a reader that returns no pages leaves both empty.
  for (size_t n = 0; n < pages.size(); ++n) {
    const std::string path = stem + (n == 0 ? "" : "-" + std::to_string(n + 1)) + ".PNG";
    const std::string png = EncodeGreyPng(pages[n]);
    result.dpi = pages[n].dpi;
    if (png.empty()) {
      result.error = "cannot encode the picture of " + path;
      break;
    }
    if (!WriteWholeFile(path, png, &error)) {
      result.error = "cannot write " + path + ": " + error;
      break;
    }
    result.files.push_back(path);
  }
  return result;
}

}  // namespace platform
