// The spool's readers of print jobs: the kind of a job, text jobs in UTF-8, the PCL reader
// (cursor, raster graphics in each compression mode, row skips, pages, text) and the ESC/P
// reader (bit-image densities, paper feeds, sheets, tabs, text), and both against jobs that
// Ghostscript writes from a PostScript page, compared with Ghostscript's own picture of it.
#include "platform/dos/printout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/printout_escp.h"
#include "platform/dos/printout_pcl.h"

namespace {

namespace fs = std::filesystem;
using platform::JobKind;
using platform::PaperPage;

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += char(c);
  return s;
}
const std::string E = "\x1b";

bool Ink(const PaperPage& p, int x, int y) {
  return p.Inside(x, y) && p.At(x, y) < 128;
}
int InkCount(const PaperPage& p) {
  int n = 0;
  for (uint8_t g : p.grey) n += g < 128;
  return n;
}

TEST(PrintJobKind, TheFirstSequenceOfOneLanguageDecides) {
  const struct {
    std::string job;
    JobKind kind;
  } kCases[] = {
      {"plain text\r\n\f", JobKind::kText},
      {E + "E" + E + "*t150R", JobKind::kPcl},
      {E + "%-12345X@PJL\r\n", JobKind::kPcl},
      {"text" + E + "&l0H", JobKind::kPcl},
      {E + "(10U text", JobKind::kPcl},
      {E + "3" + Bytes({24}) + E + "L" + Bytes({2, 0, 0xFF, 0}), JobKind::kEscP},
      {E + "@" + E + "*" + Bytes({1, 1, 0, 0x1B}), JobKind::kEscP},  // ESC * with a density
      {E + "J" + Bytes({24}), JobKind::kEscP},
      {"bold " + E + "E on, not a reset in the middle", JobKind::kText},
  };
  for (const auto& c : kCases) EXPECT_EQ(platform::KindOfJob(c.job), c.kind) << c.job;
}

TEST(PrintJobKind, TextJobsInUtf8) {
  const struct {
    std::string job, text;
  } kCases[] = {
      {"M\x82t\x82o\r\n", "Météo\n"},
      {"a\r\nb\nc", "a\nb\nc\n"},
      {"page 1\r\n\fpage 2\r\n", "page 1\n\fpage 2\n"},
      {"tab\there", "tab\there\n"},
      {"\x9c 5\x01\x1b"
       "E bold",
       "£ 5 bold\n"},  // controls and escape sequences left out
      {"over\rprint", "over\nprint\n"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(platform::TextJobAsUtf8(c.job), c.text) << c.job;
}

// ---- PCL --------------------------------------------------------------------------------------

// A raster of three rows at 150 dpi: a full row, an empty one, a row with a single dot.
std::string Raster(int compression, const std::string& rows) {
  return E + "E" + E + "*t150R" + E + "&l0E" + E + "*p0x0Y" + E + "*r16S" + E + "*r0A" + E + "*b" +
         std::to_string(compression) + "M" + rows + E + "*rB";
}
std::string Row(const std::string& data) {
  return E + "*b" + std::to_string(data.size()) + "W" + data;
}

TEST(PclReader, EveryCompressionModeGivesTheSameRows) {
  const struct {
    int mode;
    std::string rows;
  } kCases[] = {
      {0, Row(Bytes({0xFF, 0xFF})) + Row(Bytes({0, 0})) + Row(Bytes({0x80, 0}))},
      {1, Row(Bytes({1, 0xFF})) + Row(Bytes({1, 0})) + Row(Bytes({0, 0x80, 0, 0}))},
      {2, Row(Bytes({0xFF, 0xFF})) + Row(Bytes({0xFF, 0})) + Row(Bytes({1, 0x80, 0}))},
      // delta row: replace two bytes at 0; then two bytes at 0 again; then one byte at 0
      {3, Row(Bytes({0x20, 0xFF, 0xFF})) + Row(Bytes({0x20, 0, 0})) + Row(Bytes({0x00, 0x80}))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    const platform::PclReading r = platform::ReadPcl(Raster(c.mode, c.rows));
    ASSERT_EQ(r.pages.size(), 1u);
    const PaperPage& p = r.pages[0];
    EXPECT_EQ(p.dpi, 150);
    EXPECT_EQ(r.raster_rows, 3);
    EXPECT_TRUE(r.unsupported.empty()) << r.Summary();
    // x = 0 is a quarter inch in, y = 0 the top of the page (no top margin).
    const int x0 = 38, y0 = 0;
    EXPECT_EQ(InkCount(p), 17);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(Ink(p, x0 + i, y0)) << i;
    EXPECT_TRUE(Ink(p, x0, y0 + 2));
    EXPECT_FALSE(Ink(p, x0 + 1, y0 + 2));
  }
}

TEST(PclReader, RowSkipsCursorPagesAndText) {
  // Rows at the cursor (*r1A), a skip of 10 rows, a form feed to a second page, A4 then letter.
  const std::string job = E + "E" + E + "&l26A" + E + "&l0E" + E + "*t300R" + E + "*p300x150Y" + E +
                          "*r1A" + Row(Bytes({0x80})) + E + "*b10Y" + Row(Bytes({0x80})) + E +
                          "*rB" + "\f" + E + "&l2A" + E + "&l0E" + "Hi" + E + "E";
  const platform::PclReading r = platform::ReadPcl(job);
  ASSERT_EQ(r.pages.size(), 2u) << r.Summary();
  const PaperPage& a4 = r.pages[0];
  EXPECT_EQ(a4.dpi, 300);
  EXPECT_EQ(a4.width, 2481);  // 8.27 inches
  EXPECT_EQ(a4.height, 3507);
  // 300 units right of the logical page's edge (itself 75 dots in), 150 down.
  EXPECT_TRUE(Ink(a4, 75 + 300, 150));
  EXPECT_TRUE(Ink(a4, 75 + 300, 150 + 11));
  EXPECT_EQ(InkCount(a4), 2);
  const PaperPage& letter = r.pages[1];
  EXPECT_EQ(letter.width, 2550);
  EXPECT_EQ(r.text_characters, 2);
  // The characters sit on the line below the cursor's origin, in cells a tenth of an inch.
  int ink_left = 0, ink_right = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 75; x < 75 + 60; ++x) (x < 75 + 30 ? ink_left : ink_right) += Ink(letter, x, y);
  EXPECT_GT(ink_left, 20);
  EXPECT_GT(ink_right, 10);
}

TEST(PclReader, BadInputEndsCleanly) {
  // Counts past the end, a cut sequence, an unknown compression, HP-GL/2 to the end.
  for (const std::string& job :
       {E + "*b500W" + "abc", E + "*t", E + "*b7M" + Row("xyz"), E + "%0B" + "IN;PD100,100;",
        std::string("\x1b"), E + "*p-99999X" + E + "*p-99999Y" + Row(Bytes({0xFF}))}) {
    const platform::PclReading r = platform::ReadPcl(job);
    EXPECT_LE(r.pages.size(), 1u);
  }
  // Endless form feeds: sixteen pages are kept, the rest are said to be left out.
  const platform::PclReading many = platform::ReadPcl(std::string(40, '\f'), 75);
  EXPECT_EQ(many.pages.size(), 16u);
  EXPECT_EQ(many.unsupported.count("pages after the 16th"), 1u);
  // A huge raster width and row skip are kept within bounds.
  EXPECT_EQ(platform::ReadPcl(E + "*r999999999999S" + E + "*b99999999999Y" + E + "*b3M" +
                              Row(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})))
                .raster_rows,
            1);
}

// ---- ESC/P --------------------------------------------------------------------------------------

TEST(EscPReader, DensitiesAndPins) {
  const struct {
    std::string command;
    int columns_per_inch;
    int pins;
    int bytes;
  } kCases[] = {
      {E + "K", 60, 8, 1},
      {E + "L", 120, 8, 1},
      {E + "Y", 120, 8, 1},
      {E + "Z", 240, 8, 1},
      {E + "*" + Bytes({4}), 80, 8, 1},
      {E + "*" + Bytes({6}), 90, 8, 1},
      {E + "*" + Bytes({39}), 180, 24, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.columns_per_inch);
    // Two columns: the top pin alone, then every pin.
    std::string data(size_t(c.bytes), '\0');
    data[0] = char(0x80);
    data += std::string(size_t(c.bytes), '\xff');
    const std::string job = c.command + Bytes({2, 0}) + data;
    const platform::EscPReading r = platform::ReadEscP(job, 720);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.bit_image_lines, 1);
    const PaperPage& p = r.pages[0];
    const int column = 720 / c.columns_per_inch;
    const int pin = 720 / (c.pins == 24 ? 180 : 72);
    const int left = 180;  // the head's column 0, a quarter inch in
    EXPECT_EQ(InkCount(p), column * pin + column * pin * c.pins);
    EXPECT_TRUE(Ink(p, left, 0));
    EXPECT_FALSE(Ink(p, left, pin));
    EXPECT_TRUE(Ink(p, left + column, pin * c.pins - 1));
    EXPECT_FALSE(Ink(p, left + 2 * column, 0));
  }
}

TEST(EscPReader, FeedsSheetsTabsAndText) {
  // Line spacing 24/216: each LF moves the head 1/9 inch and back to column 0.
  std::string job = E + "3" + Bytes({24}) + E + "L" + Bytes({1, 0, 0x80}) + "\n" + E + "L" +
                    Bytes({1, 0, 0x80}) + E + "J" + Bytes({216});
  platform::EscPReading r = platform::ReadEscP(job, 360);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(Ink(r.pages[0], 90, 0));
  EXPECT_TRUE(Ink(r.pages[0], 90, 40));
  EXPECT_EQ(r.line_feeds, 2);
  EXPECT_EQ(r.line_spacings, std::set<int>{24});
  // A form feed starts a new sheet, an 11-inch one; the last is cut below its last line.
  r = platform::ReadEscP("A\fB", 72);
  ASSERT_EQ(r.pages.size(), 2u);
  EXPECT_EQ(r.pages[0].height, 11 * 72);
  EXPECT_LT(r.pages[1].height, 72);
  EXPECT_EQ(r.text_characters, 2);
  // Tab stops at columns 5 and 20.
  r = platform::ReadEscP(E + "D" + Bytes({5, 20, 0}) + "\tX\tY", 360);
  int first = -1;
  for (int x = 0; x < r.pages[0].width && first < 0; ++x)
    for (int y = 0; y < 40; ++y)
      if (Ink(r.pages[0], x, y)) {
        first = x;
        break;
      }
  EXPECT_GE(first, 90 + 5 * 36);
  EXPECT_LT(first, 90 + 6 * 36);
  // Paper fed past the sheet's end goes on to the next sheet.
  r = platform::ReadEscP(E + "C" + Bytes({0, 1}) + "A" + E + "J" + Bytes({216}) + "B", 72);
  EXPECT_EQ(r.pages.size(), 2u);
}

TEST(EscPReader, BadInputEndsCleanly) {
  for (const std::string& job :
       {E + "L" + Bytes({0xFF, 0xFF}) + "abc", E + "*" + Bytes({99, 5, 0}),
        E + "(" + "X" + Bytes({0xFF, 0xFF}), E + "&" + Bytes({0, 1, 200}), std::string("\x1b"),
        E + "C" + Bytes({0}), E + "\\" + Bytes({0, 0x80})}) {
    const platform::EscPReading r = platform::ReadEscP(job);
    EXPECT_LE(r.pages.size(), 1u);
  }
  const platform::EscPReading many = platform::ReadEscP(std::string(40, '\f') + "x", 36);
  EXPECT_EQ(many.pages.size(), 16u);
  EXPECT_EQ(many.unsupported.count("sheets after the 16th"), 1u);
}

// ---- against Ghostscript
// ----------------------------------------------------------------------------

// A PostScript page of the test's own: filled shapes, a circle, a thick line, a checkerboard,
// all well inside the margins that Ghostscript's printer devices leave unprinted.
constexpr const char* kPage = R"(%!PS
<< /PageSize [216 288] >> setpagedevice
newpath 40 40 moveto 55 0 rlineto 0 30 rlineto -55 0 rlineto closepath fill
newpath 130 190 25 0 360 arc closepath fill
newpath 40 240 moveto 150 130 lineto 3 setlinewidth stroke
0 1 7 { /i exch def 0 1 7 { /j exch def i j add 2 mod 0 eq
  { 105 i 6 mul add 40 j 6 mul add 6 6 rectfill } if } for } for
showpage
)";

class AgainstGhostscript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("gs --version >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "Ghostscript (gs) is not installed";
    dir_ = fs::temp_directory_path() / ("kolvane-gs-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "page.ps") << kPage;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string Gs(const std::string& device, const std::string& resolution, const std::string& out,
                 const char* page = "page.ps") {
    const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " -r" +
                            resolution + " -sOutputFile='" + (dir_ / out).string() + "' '" +
                            (dir_ / page).string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir_ / out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Ghostscript's own 1-bit picture (PBM) as a sheet, each dot sx by sy pixels.
  static PaperPage FromPbm(const std::string& pbm, int sx, int sy) {
    std::istringstream in(pbm);
    std::string magic, line;
    int w = 0, h = 0;
    std::getline(in, magic);
    while (in.peek() == '#') std::getline(in, line);
    in >> w >> h;
    in.get();
    PaperPage p(w * sx, h * sy, 0);
    const int stride = (w + 7) / 8;
    std::string data(size_t(stride) * size_t(h), '\0');
    in.read(data.data(), std::streamsize(data.size()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (uint8_t(data[size_t(y * stride + x / 8)]) & (0x80 >> (x % 8)))
          p.Ink(x * sx, y * sy, (x + 1) * sx, (y + 1) * sy);
    return p;
  }
  // The inked part of a sheet, so that margins and offsets do not count.
  struct Box {
    int x0, y0, x1, y1;
  };
  static Box InkBox(const PaperPage& p) {
    Box b{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.At(x, y) < 128) {
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x);
          b.y1 = std::max(b.y1, y);
        }
    return b;
  }
  static void ExpectSamePicture(const PaperPage& ours, const PaperPage& theirs) {
    const Box a = InkBox(ours), b = InkBox(theirs);
    ASSERT_GE(a.x1, 0) << "nothing printed";
    ASSERT_EQ(a.x1 - a.x0, b.x1 - b.x0);
    ASSERT_EQ(a.y1 - a.y0, b.y1 - b.y0);
    int differing = 0;
    for (int y = 0; y <= a.y1 - a.y0; ++y)
      for (int x = 0; x <= a.x1 - a.x0; ++x)
        differing += (ours.At(a.x0 + x, a.y0 + y) < 128) != (theirs.At(b.x0 + x, b.y0 + y) < 128);
    EXPECT_EQ(differing, 0);
  }
  // Within a dot: Ghostscript's dot-matrix devices place the page by their margins at a
  // fraction of a dot, which moves an edge by a dot here and there.
  static void ExpectNearlySamePicture(const PaperPage& ours, const PaperPage& theirs, int dx,
                                      int dy) {
    const Box a = InkBox(ours), b = InkBox(theirs);
    ASSERT_GE(a.x1, 0) << "nothing printed";
    EXPECT_NEAR(a.x1 - a.x0, b.x1 - b.x0, dx);
    EXPECT_NEAR(a.y1 - a.y0, b.y1 - b.y0, dy);
    auto near = [&](const PaperPage& p, const Box& box, int x, int y) {
      for (int v = -dy; v <= dy; ++v)
        for (int u = -dx; u <= dx; ++u)
          if (Ink(p, box.x0 + x + u, box.y0 + y + v)) return true;
      return false;
    };
    int lonely = 0, ink_a = 0, ink_b = 0;
    for (int y = 0; y <= std::max(a.y1 - a.y0, b.y1 - b.y0); ++y)
      for (int x = 0; x <= std::max(a.x1 - a.x0, b.x1 - b.x0); ++x) {
        const bool in_a = Ink(ours, a.x0 + x, a.y0 + y), in_b = Ink(theirs, b.x0 + x, b.y0 + y);
        ink_a += in_a;
        ink_b += in_b;
        lonely += (in_a && !near(theirs, b, x, y)) + (in_b && !near(ours, a, x, y));
      }
    EXPECT_EQ(lonely, 0) << "dots more than a dot away from any of the other picture";
    EXPECT_NEAR(ink_a, ink_b, ink_b / 20);
  }
  fs::path dir_;
};

TEST_F(AgainstGhostscript, ALaserJetJobShowsThePage) {
  const std::string pcl = Gs("ljet4", "300", "page.pcl");
  ASSERT_EQ(platform::KindOfJob(pcl), JobKind::kPcl);
  const platform::PclReading r = platform::ReadPcl(pcl);
  ASSERT_EQ(r.pages.size(), 1u) << r.Summary();
  EXPECT_EQ(r.pages[0].dpi, 300);
  EXPECT_GT(r.compressions.size(), 0u);
  ExpectSamePicture(r.pages[0], FromPbm(Gs("pbmraw", "300", "page.pbm"), 1, 1));
}

TEST_F(AgainstGhostscript, AnEpsonJobShowsThePage) {
  // Double and quadruple density (ESC L and ESC * 3); each dot of Ghostscript's picture is sx by sy
  // pixels of the reader's sheet.
  const struct {
    const char* resolution;
    int dpi, sx, sy;
  } kCases[] = {{"120x72", 360, 3, 5}, {"240x72", 720, 3, 10}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.resolution);
    const std::string escp = Gs("epson", c.resolution, "page.esc");
    ASSERT_EQ(platform::KindOfJob(escp), JobKind::kEscP);
    const platform::EscPReading r = platform::ReadEscP(escp, c.dpi);
    ASSERT_EQ(r.pages.size(), 1u) << r.Summary();
    EXPECT_TRUE(r.unsupported.empty()) << r.Summary();
    ExpectNearlySamePicture(r.pages[0], FromPbm(Gs("pbmraw", c.resolution, "page.pbm"), c.sx, c.sy),
                            c.sx, c.sy);
  }
}

}  // namespace
