// A Prestel page and a Télétel page printed all three ways on EGA, CGA and Hercules: each job
// read back by the spool's own readers, its preview compared dot for dot with the screen it
// came from (bands and columns of the bit image, the PCL raster turned a quarter turn with its
// grey patterns), the text print's characters; golden checks of the job bytes for one page per
// adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/dos/printout.h"
#include "platform/dos/printout_escp.h"
#include "platform/dos/printout_pcl.h"
#include "tests/golden.h"
#include "tests/print/print_fixture.h"
#include "videotex/page_store.h"

namespace {

using namespace print_test;

struct AdapterCase {
  const char* name;
  platform::Adapter adapter;
  int columns;      // bit-image columns a band
  int bands;        // bit-image bands
  int pcl_columns;  // screen columns printed as PCL rows
  int rows_per_column, row_bytes;
  bool golden_teletel;  // which page this adapter's golden check prints
};
const AdapterCase kAdapters[] = {
    {"ega", platform::Adapter::Ega, 640, 42, 640, 2, 87, false},
    {"cga", platform::Adapter::Cga, 640, 24, 320, 4, 100, true},
    {"herc", platform::Adapter::Herc, 720, 42, 720, 2, 87, true},
};

void ExpectGolden(const std::string& name, const std::string& actual) {
  kolvane_test::ExpectGoldenFile(fs::path(KOLVANE_GOLDEN_DIR) / name, actual);
}

// Dots inked in a block of the sheet.
int InkIn(const platform::PaperPage& p, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += p.Inside(x, y) && p.At(x, y) < 128;
  return n;
}

class PrintEveryWay : public ::testing::TestWithParam<std::tuple<AdapterCase, bool>>,
                      public PrintFixture {
 protected:
  void TearDown() override {
    if (const char* keep = std::getenv("KOLVANE_KEEP_PRINTOUT"); keep && *keep && started_) {
      const std::string prefix = std::string(std::get<0>(GetParam()).name) + "-" +
                                 (std::get<1>(GetParam()) ? "teletel" : "prestel") + "-";
      std::error_code ec;
      fs::create_directories(keep, ec);
      for (const auto& e : fs::directory_iterator(Spool(), ec))
        fs::copy_file(e.path(), fs::path(keep) / (prefix + e.path().filename().string()),
                      fs::copy_options::overwrite_existing, ec);
    }
    Stop();
  }
};

TEST_P(PrintEveryWay, BitImageTextAndPclShowThePage) {
  const auto& [a, teletel] = GetParam();
  const Page& source = teletel ? kTeletelPage : kPrestelPage;
  const fs::path file = kolvane_test::CorpusFile(source.dialect, source.file);
  ASSERT_FALSE(file.empty()) << source.file;
  Start(a.adapter);
  Show(teletel, ReadAll(file));

  // The screen's colours, read before printing (printing must leave the screen as it was).
  const int width = a.adapter == platform::Adapter::Herc  ? 720
                    : a.adapter == platform::Adapter::Cga ? 320
                                                          : 640;
  const int height = a.adapter == platform::Adapter::Cga    ? 200
                     : a.adapter == platform::Adapter::Herc ? 348
                                                            : 350;
  std::vector<uint8_t> colour(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) colour[size_t(y) * width + x] = ScreenColour(x, y);
  auto at = [&](int x, int y) { return colour[size_t(y) * width + x]; };

  Type({"Enter"});  // the yes letter stays: the bit image
  print::PrintMenu();
  FinishJobs();
  Type({"N"});  // any other answer: the text print
  print::PrintMenu();
  FinishJobs();
  EXPECT_TRUE(print::PrintPcl());
  const auto& jobs = FinishJobs();
  ASSERT_EQ(jobs.size(), 3u);
  for (int y = 0; y < height; y += 7)
    for (int x = 0; x < width; x += 3) ASSERT_EQ(ScreenColour(x, y), at(x, y)) << x << "," << y;

  // ---- the bit image: bands of 8 dots at 120 x 72 dpi, one printed column a dot --------------
  const std::string bit_image = ReadAll(jobs[0].host_path);
  EXPECT_EQ(platform::KindOfJob(bit_image), platform::JobKind::kEscP);
  EXPECT_EQ(bit_image.substr(0, 3),
            "\x1b"
            "3\x18");
  EXPECT_EQ(bit_image.substr(bit_image.size() - 2),
            "\x1b"
            "2");
  const platform::EscPReading escp = platform::ReadEscP(bit_image, 360);
  EXPECT_EQ(escp.bit_image_lines, a.bands);
  EXPECT_EQ(escp.bit_image_columns, (std::map<int, int>{{a.columns, a.bands}}));
  EXPECT_EQ(escp.bit_image_modes, (std::map<std::string, int>{{"L 120x72 dpi", a.bands}}));
  EXPECT_EQ(escp.line_feeds, a.bands);
  EXPECT_EQ(escp.text_characters, 0);
  EXPECT_TRUE(escp.unsupported.empty());
  ASSERT_EQ(escp.pages.size(), 1u);
  const platform::PaperPage& sheet = escp.pages[0];
  // The bands touch: band b starts b * 24/216 inch down, pin i 1/72 inch below the one above.
  int wrong = 0;
  for (int band = 0; band < a.bands; ++band)
    for (int pin = 0; pin < 8; ++pin)
      for (int c = 0; c < a.columns; ++c) {
        const int y = 8 * band + pin;
        bool dot;
        if (a.adapter == platform::Adapter::Ega)  // two columns from each even pixel
          dot = c % 2 == 0 ? (at(c - c % 2, y) & 2) : (at(c - c % 2, y) & 5);
        else if (a.adapter == platform::Adapter::Cga)  // the 2-bit pixels as pairs of dots
          dot = (at(c / 2, y) >> (1 - c % 2)) & 1;
        else
          dot = at(c, y);
        const int px = int((0.25 + (c + 0.5) / 120) * 360),
                  py = int((band / 9.0 + (pin + 0.5) / 72) * 360);
        wrong += dot != (InkIn(sheet, px, py, 1, 1) == 1);
      }
  EXPECT_EQ(wrong, 0) << "dots of the bit image that differ from the screen";
  // True aspect: 640 columns at 120 dpi are 5.33 inches, the bands 8/72 inch each.
  EXPECT_EQ(sheet.width, int(8.5 * 360));
  ASSERT_EQ(jobs[0].preview_paths.size(), 1u);
  EXPECT_EQ(fs::path(jobs[0].preview_paths[0]).filename(),
            fs::path(jobs[0].host_path).stem().string() + ".PNG");

  // ---- the text print: 24 rows of the page's characters -----------------------------------
  const std::string text = ReadAll(jobs[1].host_path);
  EXPECT_EQ(platform::KindOfJob(text), platform::JobKind::kText);
  EXPECT_EQ(text.size(), size_t(24 * 42));
  for (size_t i = 0; i < text.size(); ++i) {
    if (i % 42 >= 40) continue;
    ASSERT_GE(uint8_t(text[i]), 32) << "a control code in row " << i / 42 + 1;
  }
  ASSERT_EQ(jobs[1].preview_paths.size(), 1u);
  const std::string preview = ReadAll(jobs[1].preview_paths[0]);
  if (teletel) {
    EXPECT_NE(text.find("M\x82t\x82o du d\x82partement"), std::string::npos) << text;
    EXPECT_NE(preview.find("Météo du département"), std::string::npos) << preview;
  } else {
    EXPECT_NE(text.find("GENERAL INTEREST INFORMATION"), std::string::npos) << text;
    EXPECT_NE(preview.find("Main Index"), std::string::npos) << preview;
  }

  // ---- PCL: screen columns as raster rows from the right, grey patterns ------------------------
  const std::string pcl = ReadAll(jobs[2].host_path);
  EXPECT_EQ(platform::KindOfJob(pcl), platform::JobKind::kPcl);
  EXPECT_EQ(pcl.substr(0, 28),
            "\x1b"
            "E\x1b*t150R\x1b*p350Y\x1b*p640X\x1b*r0A");
  EXPECT_EQ(pcl.substr(pcl.size() - 11),
            "\x1b*rB\x1b"
            "E\x1b&l0H");
  const platform::PclReading reading = platform::ReadPcl(pcl);
  const int rows = a.pcl_columns * a.rows_per_column;
  EXPECT_EQ(reading.raster_rows, rows);
  EXPECT_EQ(reading.row_bytes, (std::map<int, int>{{a.row_bytes, rows}}));
  EXPECT_EQ(reading.resolutions, std::set<int>{150});
  EXPECT_EQ(reading.clipped_rows, 0);
  EXPECT_TRUE(reading.unsupported.empty());
  ASSERT_EQ(reading.pages.size(), 1u);
  const platform::PaperPage& paper = reading.pages[0];
  EXPECT_EQ(paper.dpi, 150);
  // The raster starts at the logical page's left edge (a quarter inch in) and 350/300 inch
  // below the top margin of half an inch.
  const int left = 38, top = 250;
  const int dots = a.rows_per_column;  // a pixel is dots x dots on paper
  const int first_row = a.adapter == platform::Adapter::Ega ? 2 : 0;
  const int last_row = a.adapter == platform::Adapter::Cga   ? 199
                       : a.adapter == platform::Adapter::Ega ? 349
                                                             : 347;
  wrong = 0;
  for (int y = first_row; y <= last_row; ++y)
    for (int x = 0; x < a.pcl_columns; ++x) {
      const uint8_t c = at(x, y);
      int expected;
      if (a.adapter == platform::Adapter::Herc) {
        expected = c ? 0 : 4;
      } else if (a.adapter == platform::Adapter::Cga) {
        expected = c == 0 ? 0 : c == 3 ? 16 : 8;
      } else {
        static const std::map<int, int> kDots = {{0, 0}, {1, 2}, {2, 1}, {3, 3},
                                                 {4, 2}, {5, 2}, {14, 3}};
        expected = kDots.count(c) ? kDots.at(c) : 4;
      }
      // The rightmost column is the first raster row; the screen's top at the paper's left.
      const int row = top + (a.pcl_columns - 1 - x) * dots;
      const int col = left + (y - first_row) * dots;
      wrong += InkIn(paper, col, row, dots, dots) != expected;
    }
  EXPECT_EQ(wrong, 0) << "pixels whose grey pattern differs from the screen";
  ASSERT_EQ(jobs[2].preview_paths.size(), 1u);

  if (a.golden_teletel == teletel) {
    std::string g = std::string(teletel ? "Télétel" : "Prestel") + " page " + source.file + " on " +
                    a.name + "\n";
    g += "bit image: " + std::to_string(bit_image.size()) + " bytes, sha256 " + Sha256(bit_image) +
         "\n  " + escp.Summary() + "\n";
    g += "text: " + std::to_string(text.size()) + " bytes, sha256 " + Sha256(text) + "\n" + preview;
    g += "PCL: " + std::to_string(pcl.size()) + " bytes, sha256 " + Sha256(pcl) + "\n  " +
         reading.Summary() + "\n";
    ExpectGolden(std::string("jobs-") + a.name + ".txt", g);
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<AdapterCase, bool>>& c) {
  return std::string(std::get<0>(c.param).name) + (std::get<1>(c.param) ? "Teletel" : "Prestel");
}

INSTANTIATE_TEST_SUITE_P(AdaptersAndPages, PrintEveryWay,
                         ::testing::Combine(::testing::ValuesIn(kAdapters), ::testing::Bool()),
                         CaseName);

}  // namespace
