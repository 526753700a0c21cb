// What a print job looks like on paper, for the previews the spool writes beside each job: the
// paper as a grey picture at the printer's own dot pitch, the kind of job (PCL, ESC/P or plain
// text) told from its bytes, text jobs turned from CP437 into UTF-8, and the preview files
// (PNG pictures of the pages, or a text file) written whole beside the job.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One sheet of paper as printed: grey levels, 255 paper white and 0 full ink, square pixels of
// 1/dpi inch.
struct PaperPage {
  int width = 0, height = 0;
  int dpi = 0;
  std::vector<uint8_t> grey;

  PaperPage() = default;
  PaperPage(int w, int h, int dots_per_inch);
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t At(int x, int y) const { return grey[size_t(y) * size_t(width) + size_t(x)]; }
  // Ink on the pixels [x0, x1) x [y0, y1), clipped to the sheet.
  void Ink(int x0, int y0, int x1, int y1);
  // A character of the CP437 set in the box [x0, x1) x [y0, y1), from the character ROM's
  // glyphs of the given height (8 for a dot-matrix head, 16 for a laser printer's font).
  // Nothing is drawn when the ROM is not there.
  void InkGlyph(uint8_t ch, int rom_height, int x0, int y0, int x1, int y1);
  // Rows below `last_row` (exclusive) cut away, keeping at least one row.
  void CutBelow(int last_row);
};

// Pieces of the readers' summaries: "2 pages at 150 dpi (1241 x 1754)" (noun "page"), and
// " (1280 of 87 bytes, 2 of 3 bytes)" for counts of sizes (unit "bytes"; empty for none).
std::string PagesText(const std::vector<PaperPage>& pages, const std::string& noun);
std::string SizesText(const std::map<int, int>& count_of_size, const std::string& unit);
// "; text: 12 characters", then "; read over: ESC (s ESC &k" when anything was.
std::string TextAndReadOverText(int characters, const std::set<std::string>& read_over);

// The sheet as an 8-bit grey PNG, in memory. Empty when it cannot be encoded.
std::string EncodeGreyPng(const PaperPage& page);

enum class JobKind { kText, kEscP, kPcl };
// PCL when the job holds PCL's own escape sequences (ESC E at the start, the universal exit,
// ESC * or ESC & with a parameter group, a font designation); ESC/P when it holds the bit-image
// or line-feed commands of Epson's printers; plain text otherwise.
JobKind KindOfJob(std::string_view job);
const char* JobKindName(JobKind kind);  // "text", "ESC/P", "PCL"

// A text job as UTF-8: CR LF and LF end lines, FF stays a form feed, tabs stay, other control
// bytes and escape sequences are left out, CP437 characters become their Unicode letters.
std::string TextJobAsUtf8(std::string_view job);

// The preview files of a job file ("LPT1-001.PRN" gives "LPT1-001.PNG", further pages
// "LPT1-001-2.PNG", or "LPT1-001.TXT"), each written whole or not at all.
struct PreviewResult {
  JobKind kind = JobKind::kText;
  std::vector<std::string> files;  // host paths, in page order
  std::string error;               // empty when every file was written
  int dpi = 0;                     // of the PNG previews
};
PreviewResult WritePreview(const std::string& job_host_path);

}  // namespace platform
