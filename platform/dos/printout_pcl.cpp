// The PCL reader: escape sequences parsed as PCL defines them (ESC, a parameter character, a
// group character, then values each ended by a parameter letter, lower case when another
// follows), with the state a LaserJet keeps for them.
#include "platform/dos/printout_pcl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr char kEsc = 0x1B;
constexpr int kMaxPreviewDpi = 300;
// Bounds for what a job may ask: pages kept for the preview, bytes of a raster row, raster rows
// a page, and where the cursor may go (inches either way).
constexpr size_t kMaxPages = 16;
constexpr size_t kMaxRowBytes = 8192;
constexpr int kMaxRasterRows = 1 << 20;
constexpr double kFarAway = 1000;

// A value as an int, whatever its size.
int Whole(double v) {
  return int(std::clamp(v, -1e9, 1e9));
}
constexpr double kLogicalLeft = 0.25;  // the logical page starts a quarter inch in from the edge

struct PaperSize {
  int code;
  double width, height;  // inches, portrait
};
constexpr PaperSize kPaperSizes[] = {
    {1, 7.25, 10.5},  {2, 8.5, 11.0},    {3, 8.5, 14.0},    {26, 8.27, 11.69},
    {27, 5.83, 8.27}, {45, 7.17, 10.12}, {80, 3.875, 7.5},  {81, 4.125, 9.5},
    {90, 4.33, 8.66}, {91, 6.38, 9.02},  {100, 6.93, 9.84},
};

// One value of a sequence: its number and whether it was written with a sign (relative moves).
struct Value {
  double number = 0;
  bool sign = false;
  bool present = false;
};

class Reader {
 public:
  Reader(std::string_view job, int max_dpi) : job_(job) {
    dpi_ = std::min(PreviewDpi(job), std::clamp(max_dpi, 36, kMaxPreviewDpi));
    Reset();
  }

  PclReading Run() {
    while (pos_ < job_.size()) {
      const char c = job_[pos_++];
      if (c == kEsc)
        Escape();
      else
        Control(uint8_t(c));
    }
    EjectPage(false);
    return std::move(out_);
  }

 private:
  // The page resolution: the highest raster resolution the job sets, within what a preview
  // needs; a job without raster graphics is shown at 150 dpi.
  static int PreviewDpi(std::string_view job) {
    int best = 0;
    for (size_t i = 0; i + 3 < job.size(); ++i) {
      if (job[i] != kEsc || job[i + 1] != '*' || job[i + 2] != 't') continue;
      const int r = std::atoi(std::string(job.substr(i + 3, 6)).c_str());
      if (r > best) best = r;
    }
    if (best <= 0) return 150;
    return std::min(best, kMaxPreviewDpi);
  }

  // ---- state ------------------------------------------------------------------------------

  void Reset() {
    paper_code_ = 26;
    landscape_ = false;
    units_ = 300;
    vmi_ = 1.0 / 6;
    hmi_ = 0.1;
    top_margin_ = 0.5;
    left_margin_ = 0;
    raster_res_ = 75;
    raster_on_ = false;
    compression_ = 0;
    raster_width_ = 0;
    seed_.clear();
    x_ = 0;
    y_ = 0.75 * vmi_;
  }

  double PaperWidth() const {
    const PaperSize& s = Size();
    return landscape_ ? s.height : s.width;
  }
  double PaperHeight() const {
    const PaperSize& s = Size();
    return landscape_ ? s.width : s.height;
  }
  const PaperSize& Size() const {
    for (const PaperSize& s : kPaperSizes)
      if (s.code == paper_code_) return s;
    return kPaperSizes[3];  // A4
  }

  // The page being printed; past the last page kept, a page of one dot that takes the ink.
  PaperPage& Page() {
    if (!page_started_) {
      page_ = out_.pages.size() < kMaxPages
                  ? PaperPage(int(std::lround(PaperWidth() * dpi_)),
                              int(std::lround(PaperHeight() * dpi_)), dpi_)
                  : PaperPage(1, 1, dpi_);
      page_started_ = true;
      marked_ = false;
    }
    return page_;
  }

  // A page is put out when something was printed on it, or always (a form feed).
  void EjectPage(bool always) {
    const bool put_out = (page_started_ && marked_) || always;
    if (put_out && out_.pages.size() >= kMaxPages) {
      out_.unsupported.insert("pages after the 16th");
    } else if (put_out && page_started_) {
      out_.pages.push_back(std::move(page_));
    } else if (put_out) {
      out_.pages.push_back(PaperPage(int(std::lround(PaperWidth() * dpi_)),
                                     int(std::lround(PaperHeight() * dpi_)), dpi_));
    }
    page_started_ = false;
    marked_ = false;
    EndRaster();
    x_ = left_margin_;
    y_ = 0.75 * vmi_;
  }

  // Pixels of the sheet for a position in inches from the PCL origin (the logical page's left
  // edge, the top margin).
  int PixelX(double x) const {
    return Whole(std::floor((kLogicalLeft + std::clamp(x, -kFarAway, kFarAway)) * dpi_ + 0.5));
  }
  int PixelY(double y) const {
    return Whole(std::floor((top_margin_ + std::clamp(y, -kFarAway, kFarAway)) * dpi_ + 0.5));
  }

  // ---- bytes outside escape sequences -------------------------------------------------------

  void Control(uint8_t c) {
    switch (c) {
      case '\r':
        x_ = left_margin_;
        return;
      case '\n':
        y_ += vmi_;
        return;
      case '\f':
        EjectPage(true);
        return;
      case '\b':
        x_ = std::max(left_margin_, x_ - hmi_);
        return;
      case '\t': {
        const double tab = 8 * hmi_;
        x_ = (std::floor((x_ - left_margin_) / tab + 1e-9) + 1) * tab + left_margin_;
        return;
      }
      default:
        break;
    }
    if (c < 32 || c == 0x7F) return;
    // A character of the fixed-pitch font: its cell is HMI wide and VMI high, the cursor on
    // its baseline three quarters down.
    EndRaster();
    PaperPage& p = Page();
    const int top = PixelY(y_ - 0.75 * vmi_);
    p.InkGlyph(c, 16, PixelX(x_), top, PixelX(x_ + hmi_), PixelY(y_ + 0.25 * vmi_));
    if (c != ' ') marked_ = true;
    ++out_.text_characters;
    x_ += hmi_;
  }

  // ---- escape sequences -----------------------------------------------------------------------

  bool ReadValue(Value& v) {
    v = Value{};
    size_t start = pos_;
    if (pos_ < job_.size() && (job_[pos_] == '+' || job_[pos_] == '-')) {
      v.sign = true;
      ++pos_;
    }
    while (pos_ < job_.size() && ((job_[pos_] >= '0' && job_[pos_] <= '9') || job_[pos_] == '.'))
      ++pos_;
    if (pos_ > start) {
      v.number = std::atof(std::string(job_.substr(start, pos_ - start)).c_str());
      v.present = true;
    }
    return pos_ < job_.size();
  }

  void Escape() {
    if (pos_ >= job_.size()) return;
    const char x = job_[pos_++];
    if (x < 0x21 || x > 0x2F) {  // a two-character sequence
      if (x == 'E') {
        EjectPage(false);
        Reset();
      } else if (x == '9') {
        left_margin_ = 0;
      } else if (x == '=') {
        y_ += vmi_ / 2;
      }
      return;
    }
    char group = 0;
    if (pos_ < job_.size() && job_[pos_] >= 0x60 && job_[pos_] <= 0x7E) group = job_[pos_++];
    // Values, each ended by a parameter letter; a capital one ends the sequence.
    for (;;) {
      Value v;
      if (!ReadValue(v)) return;
      const char p = job_[pos_++];
      const bool last = p >= 0x40 && p <= 0x5E;
      if (!last && !(p >= 0x60 && p <= 0x7E)) {
        --pos_;  // not a parameter letter: the sequence ends before it
        return;
      }
      Parameter(x, group, char(std::toupper(uint8_t(p))), v);
      if (last) return;
    }
  }

  // The data bytes that follow a sequence ending in W (and a few others): read over.
  std::string_view Data(double count) {
    const size_t left = job_.size() - pos_;
    const size_t n = count <= 0 ? 0 : count >= double(left) ? left : size_t(count);
    std::string_view d = job_.substr(pos_, n);
    pos_ += n;
    return d;
  }

  double Move(double current, const Value& v, double unit) const {
    return std::clamp(v.sign ? current + v.number * unit : v.number * unit, -kFarAway, kFarAway);
  }

  void Parameter(char x, char group, char p, const Value& v) {
    const double n = v.number;
    if (x == '*' && group == 'b') {
      if (p == 'W') return RasterRow(Data(n));
      if (p == 'M') {
        compression_ = Whole(n);
        return;
      }
      if (p == 'Y') {
        StartRasterIfNeeded();
        raster_row_ =
            std::min(kMaxRasterRows, raster_row_ + std::clamp(Whole(n), 0, kMaxRasterRows));
        seed_.assign(seed_.size(), 0);
        return;
      }
    } else if (x == '*' && group == 'r') {
      if (p == 'A') return StartRaster(Whole(n) == 1);
      if (p == 'B' || p == 'C') {
        EndRaster();
        ++out_.raster_ends;
        if (p == 'C') {
          compression_ = 0;
          raster_width_ = 0;
        }
        return;
      }
      if (p == 'S') {
        raster_width_ = std::clamp(Whole(n), 0, int(kMaxRowBytes) * 8);
        return;
      }
      if (p == 'T' || p == 'F' || p == 'U') return;
    } else if (x == '*' && group == 't') {
      if (p == 'R') {
        if (n >= 1 && n <= 1200) raster_res_ = Whole(n);
        out_.resolutions.insert(raster_res_);
        return;
      }
    } else if (x == '*' && group == 'p') {
      if (p == 'X') {
        x_ = Move(x_, v, 1.0 / units_);
        return;
      }
      if (p == 'Y') {
        y_ = Move(y_, v, 1.0 / units_);
        return;
      }
    } else if (x == '&' && group == 'u') {
      if (p == 'D') {
        if (n >= 96 && n <= 7200) units_ = n;
        return;
      }
    } else if (x == '&' && group == 'a') {
      if (p == 'H') return void(x_ = Move(x_, v, 1.0 / 720));
      if (p == 'V') return void(y_ = Move(y_, v, 1.0 / 720));
      if (p == 'C') return void(x_ = Move(x_, v, hmi_));
      if (p == 'R') return void(y_ = Move(y_, v, vmi_) + (v.sign ? 0 : 0.75 * vmi_));
      if (p == 'L') return void(left_margin_ = std::clamp(n * hmi_, 0.0, 100.0));
      if (p == 'M') return;
    } else if (x == '&' && group == 'k') {
      if (p == 'H') return void(hmi_ = n > 0 ? std::min(n / 120, 100.0) : hmi_);
      if (p == 'S' || p == 'G') return;
    } else if (x == '&' && group == 'l') {
      switch (p) {
        case 'A':
          if (!marked_) {
            paper_code_ = Whole(n);
            page_started_ = false;
          }
          return;
        case 'O':
          if (!marked_) {
            landscape_ = Whole(n) == 1 || Whole(n) == 3;
            page_started_ = false;
          }
          return;
        case 'E':
          top_margin_ = std::clamp(n * vmi_, 0.0, 100.0);
          return;
        case 'D':
          if (n >= 0.01) vmi_ = 1.0 / n;
          return;
        case 'C':
          vmi_ = std::clamp(n / 48, 0.0, 100.0);
          return;
        case 'H':
          if (Whole(n) == 0) EjectPage(false);
          return;
        default:
          return;  // copies, perforation skip, text length, page length, offsets
      }
    } else if (x == '%' && group == 0) {
      if (p == 'X') return SkipJobLanguage();
      if (p == 'B') return SkipHpgl();
      if (p == 'A') return;
    }
    // Sequences that carry data (fonts, patterns, palettes, transparent text) are read over
    // with their data.
    if (p == 'W' || (x == '&' && group == 'p' && p == 'X')) Data(n);
    out_.unsupported.insert(std::string("ESC ") + x + (group ? std::string(1, group) : "") + p);
  }

  // After the universal exit: PJL lines up to the next escape.
  void SkipJobLanguage() {
    while (pos_ < job_.size() && job_[pos_] == '@') {
      const size_t end = job_.find('\n', pos_);
      pos_ = end == std::string_view::npos ? job_.size() : end + 1;
    }
  }

  // HP-GL/2 up to ESC % # A or the universal exit; its vectors are not drawn.
  void SkipHpgl() {
    out_.unsupported.insert("HP-GL/2");
    for (;;) {
      const size_t e = job_.find("\x1b%", pos_);
      if (e == std::string_view::npos) {
        pos_ = job_.size();
        return;
      }
      pos_ = e;
      size_t q = e + 2;
      if (q < job_.size() && (job_[q] == '-' || job_[q] == '+')) ++q;
      while (q < job_.size() && job_[q] >= '0' && job_[q] <= '9') ++q;
      if (q < job_.size() && (job_[q] == 'A' || job_[q] == 'X')) return;
      pos_ = e + 2;
    }
  }

  // ---- raster graphics --------------------------------------------------------------------------

  void StartRaster(bool at_cursor) {
    EndRaster();
    raster_on_ = true;
    ++out_.raster_starts;
    raster_left_ = at_cursor ? x_ : 0;
    raster_top_ = y_;
    raster_row_ = 0;
    seed_.assign(raster_width_ > 0 ? size_t((raster_width_ + 7) / 8) : 0, 0);
  }
  void StartRasterIfNeeded() {
    if (!raster_on_) StartRaster(true);
  }
  void EndRaster() {
    if (!raster_on_) return;
    raster_on_ = false;
    y_ = raster_top_ + double(raster_row_) / raster_res_;
    x_ = raster_left_;
  }

  std::vector<uint8_t> Decode(std::string_view data) {
    std::vector<uint8_t> row;
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    const size_t n = data.size();
    switch (compression_) {
      case 0:
        row.assign(d, d + n);
        break;
      case 1:  // run length: a repeat count less one, then the byte
        for (size_t i = 0; i + 1 < n && row.size() < kMaxRowBytes; i += 2)
          row.insert(row.end(), size_t(d[i]) + 1, d[i + 1]);
        break;
      case 2:  // TIFF PackBits
        for (size_t i = 0; i < n && row.size() < kMaxRowBytes;) {
          const int8_t c = int8_t(d[i++]);
          if (c >= 0) {
            const size_t len = std::min(size_t(c) + 1, n - i);
            row.insert(row.end(), d + i, d + i + len);
            i += len;
          } else if (c != -128 && i < n) {
            row.insert(row.end(), size_t(1 - c), d[i++]);
          }
        }
        break;
      case 3: {  // delta row: replacements of the row before
        row = seed_;
        size_t at = 0;
        for (size_t i = 0; i < n;) {
          const uint8_t cmd = d[i++];
          const size_t count = size_t(cmd >> 5) + 1;
          size_t offset = cmd & 0x1F;
          if (offset == 31) {
            while (i < n) {
              const uint8_t more = d[i++];
              offset += more;
              if (more != 255) break;
            }
          }
          at += offset;
          if (at >= kMaxRowBytes) break;
          for (size_t k = 0; k < count && i < n && at < kMaxRowBytes; ++k, ++at) {
            if (at >= row.size()) row.resize(at + 1, 0);
            row[at] = d[i++];
          }
        }
        break;
      }
      default:
        out_.unsupported.insert("compression mode " + std::to_string(compression_));
        return {};
    }
    if (row.size() > kMaxRowBytes) row.resize(kMaxRowBytes);
    if (raster_width_ > 0) {
      const size_t bytes = size_t((raster_width_ + 7) / 8);
      if (row.size() > bytes) row.resize(bytes);
      if (compression_ == 3 && row.size() < bytes) row.resize(bytes, 0);
    }
    return row;
  }

  void RasterRow(std::string_view data) {
    StartRasterIfNeeded();
    ++out_.raster_rows;
    ++out_.row_bytes[int(data.size())];
    out_.compressions.insert(compression_);
    std::vector<uint8_t> row = Decode(data);
    seed_ = row;  // the row before, whatever its compression, for the next delta row
    PaperPage& p = Page();
    if (raster_row_ >= kMaxRasterRows) return;
    const double top = raster_top_ + double(raster_row_) / raster_res_;
    const int y0 = PixelY(top), y1 = std::max(y0 + 1, PixelY(top + 1.0 / raster_res_));
    const int x0 = PixelX(raster_left_);
    const int bits =
        raster_width_ > 0 ? std::min<int>(raster_width_, int(row.size()) * 8) : int(row.size()) * 8;
    bool clipped = y1 > p.height;
    for (int i = 0; i < bits; ++i) {
      if (!(row[size_t(i / 8)] & (0x80 >> (i % 8)))) continue;
      const int a = x0 + int(int64_t(i) * dpi_ / raster_res_);
      const int b = std::max(a + 1, x0 + int(int64_t(i + 1) * dpi_ / raster_res_));
      if (b > p.width) clipped = true;
      p.Ink(a, y0, b, y1);
      marked_ = true;
    }
    if (clipped) ++out_.clipped_rows;
    ++raster_row_;
  }

  std::string_view job_;
  size_t pos_ = 0;
  int dpi_ = 150;
  PclReading out_;

  PaperPage page_;
  bool page_started_ = false, marked_ = false;
  int paper_code_ = 26;
  bool landscape_ = false;
  double units_ = 300, vmi_ = 1.0 / 6, hmi_ = 0.1, top_margin_ = 0.5, left_margin_ = 0;
  double x_ = 0, y_ = 0;  // inches from the origin, y on the baseline of text

  int raster_res_ = 75;
  bool raster_on_ = false;
  int compression_ = 0, raster_width_ = 0;
  double raster_left_ = 0, raster_top_ = 0;
  int raster_row_ = 0;
  std::vector<uint8_t> seed_;
};

}  // namespace

PclReading ReadPcl(std::string_view job, int max_dpi) {
  return Reader(job, max_dpi).Run();
}

std::string PclReading::Summary() const {
  std::string s = PagesText(pages, "page");
  s += "; raster: " + std::to_string(raster_rows) + " rows" + SizesText(row_bytes, "bytes");
  s += ", " + std::to_string(raster_starts) + " start, " + std::to_string(raster_ends) + " end";
  for (int r : resolutions) s += ", " + std::to_string(r) + " dpi";
  for (int c : compressions) s += ", compression " + std::to_string(c);
  if (clipped_rows) s += ", " + std::to_string(clipped_rows) + " rows off the page";
  return s + TextAndReadOverText(text_characters, unsupported);
}

}  // namespace platform
