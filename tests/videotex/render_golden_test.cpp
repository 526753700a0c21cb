// Golden renderings of Prestel frames through the page renderer, per adapter. The pictures
// were looked at one by one; KOLVANE_UPDATE_GOLDEN=1 writes them anew.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "golden_file.h"
#include "platform/frontend/frontend.h"
#include "prestel_fixture.h"
#include "tests/png_pixels.h"
#include "videotex/page_render.h"

namespace videotex::testing {
namespace {

// Renders Prestel byte streams and compares the screen with a golden picture on each adapter in
// kAdapters. The first two tests pass whole frames to RenderPrestelPage, one set read from corpus
// files and one built here from attribute escapes. The RenderSteps tests keep a machine running
// instead, feed it bytes and take the screen between steps, so reveal, flash and delayed drawing
// can be seen. Frame and adapter names together pick the golden picture.
std::string AllMosaics(char colour, bool separated) {
  std::string s;
  for (int half = 0; half < 2; ++half) {
    s += Esc(colour);
    if (separated) s += Esc('Z');
    // The first row holds 0x20 to 0x3F, the second 0x60 to 0x7F. The codes between are left out
    // because they stay capitals and symbols in mosaic mode. With two attribute cells a row takes
    // 34 of the 40 columns.
    for (int c = 0; c < 32; ++c) s += char(half ? 0x60 + c : 0x20 + c);
    s += "\r\n";
  }
  return s;
}

// Small frames that each show one feature.
struct Frame {
  const char* name;
  std::string bytes;
};

// The order counts: RenderSteps takes the conceal frame as [2] and the flash frame as [3], so a
// new frame belongs at the end.
std::vector<Frame> OwnFrames() {
  std::vector<Frame> f;
  {
    // Hold mosaics: the same row with and without hold; held mosaics fill the attribute cells.
    std::string s = "\f" + Esc('C') + "Hold mosaics\r\n\n";
    // Pairs of attributes make gaps two cells wide. Under hold, R S and T U repeat the 0x7F before
    // them and V W repeat 0x35; without hold these six cells are blank.
    const std::string run = Esc('Q') + "\x7f\x7f" + Esc('R') + Esc('S') + "\x7f" + Esc('T') +
                            Esc('U') + "\x35\x35" + Esc('V') + Esc('W') + "\x7f";
    s += "Without:\r\n" + run + "\r\n\n";
    s += "With:\r\n" + Esc('^') + run + "\r\n\n";
    s += "Released:\r\n" + Esc('^') + Esc('Q') + "\x7f" + Esc('_') + Esc('R') + Esc('S') +
         "\x7f\r\n";
    f.push_back({"own-hold-mosaics", s});
  }
  {
    // Double height with a new background, and cells before it painted in the row below.
    std::string s = "\f" + Esc('C') + "Double height\r\n\n";
    // New background takes the foreground colour in force, so blue is set before it and white
    // after it; otherwise the text would be blue on blue.
    s += Esc('D') + Esc(']') + Esc('G') + Esc('M') + "Blue band" + Esc('L') + " normal\r\n";
    s += "this row is hidden\r\n\n";
    s += "123456789" + Esc('M') + Esc('A') + "Red at col 10\r\n";
    s += "hidden too\r\n\n";
    s += Esc('F') + Esc(']') + Esc('M') + Esc('D') + Esc('Q') + "\x7f\x2c\x7f" + Esc('D') +
         "Mosaic\r\n";
    f.push_back({"own-double-height", s});
  }
  {
    // Concealed text (stays hidden until revealed).
    std::string s = "\f" + Esc('C') + "Conceal\r\n\n";
    // A colour attribute ends concealment, so " shown" is visible at once. The next row has no
    // such attribute and stays concealed to its end.
    s += Esc('X') + "Hidden from column 1" + Esc('B') + " shown\r\n";
    s += "Answer: " + Esc('X') + "forty-two\r\n";
    s += Esc('D') + Esc(']') + Esc('G') + Esc('X') + "hidden on blue\r\n";
    f.push_back({"own-conceal", s});
  }
  {
    std::string s = "\f" + Esc('C') + "Flash\r\n\n";
    s += Esc('H') + "flashing" + Esc('I') + "steady " + Esc('A') + Esc('H') + "red flash\r\n";
    s += Esc('R') + Esc('H') + "\x7f\x7f\x7f" + Esc('I') + "\x7f\x7f\x7f\r\n";
    f.push_back({"own-flash", s});
  }
  {
    std::string s = Esc('6') + "K" + Esc('C') + "Eighty columns" + std::string(60, '.') + "|80\r\n";
    for (char c = 'A'; c <= 'G'; ++c)
      s += Esc(c) + "Colour text in eighty columns " + Esc('Q' + (c - 'A')) + "\x7f\x35\x6a" +
           Esc('Z') + "\x7f\x35\x6a\r\n";
    // 79 dashes and the "!" make exactly 80 characters, which puts the "!" in the last column.
    s += std::string(79, '-') + "!";
    f.push_back({"own-80-columns", s});
  }
  {
    std::string s = "\f";
    const char* names[] = {"red", "green", "yellow", "blue", "magenta", "cyan", "white"};
    // Each colour serves as text, mosaic and background. The shift by 3 modulo 7 keeps the new
    // text colour different from its background: red (0) gets blue (3), magenta (4) gets red (0).
    for (int i = 0; i < 7; ++i)
      s += Esc(char('A' + i)) + names[i] + " " + Esc(char('Q' + i)) + "\x7f\x7f" + Esc(']') +
           Esc(char('A' + (i + 3) % 7)) + "on " + names[i] + Esc('\\') + "\r\n";
    s += Esc('G') + "#[\\]^_`{|}~\x7f $\r\n";
    s += AllMosaics('W', false) + AllMosaics('S', true) + AllMosaics('V', false);
    f.push_back({"own-colours-mosaics", s});
  }
  return f;
}

const char* const kCorpusFrames[] = {"nxtel-telstar-live-main-index.PRE",
                                     "nxtel-art-Horsenburger.PRE",
                                     "nxtel-double-height.PRE",
                                     "nxtel-flash-steady.PRE",
                                     "sextile-cal-04-x4x.PRE",
                                     "nxtel-charts.PRE"};

struct AdapterName {
  platform::Adapter adapter;
  const char* name;
};
const AdapterName kAdapters[] = {{platform::Adapter::Ega, "ega"},
                                 {platform::Adapter::Cga, "cga"},
                                 {platform::Adapter::Cga16, "cga16"},
                                 {platform::Adapter::Herc, "herc"}};

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check for
// that.
std::vector<uint8_t> CorpusBytes(const char* file) {
  std::ifstream in(std::string(KOLVANE_CORPUS_DIR) + "/prestel/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Stem(const std::string& file) {
  return file.substr(0, file.rfind('.'));
}

TEST(RenderGolden, CorpusFrames) {
  ASSERT_FALSE(FontFolder().empty()) << "font files not built";
  for (const auto& a : kAdapters)
    for (const char* file : kCorpusFrames) {
      const auto bytes = CorpusBytes(file);
      ASSERT_FALSE(bytes.empty()) << file;
      RenderedPage out;
      // SIZE_MAX sets no practical limit, so the whole frame is decoded. An error text in place of
      // "" is printed by the failed assertion.
      ASSERT_EQ(RenderPrestelPage(bytes, a.adapter, SIZE_MAX, out), "");
      ExpectScreenMatches(Stem(file) + "-" + a.name, out.screen);
    }
}

TEST(RenderGolden, OwnFrames) {
  ASSERT_FALSE(FontFolder().empty()) << "font files not built";
  for (const auto& a : kAdapters)
    for (const Frame& f : OwnFrames()) {
      RenderedPage out;
      const std::vector<uint8_t> bytes(f.bytes.begin(), f.bytes.end());
      ASSERT_EQ(RenderPrestelPage(bytes, a.adapter, SIZE_MAX, out), "");
      ExpectScreenMatches(std::string(f.name) + "-" + a.name, out.screen);
    }
}

// The steps the terminal takes on a shown page (F6, the flash tick), seen on the screen.
class RenderSteps : public ::testing::TestWithParam<AdapterName> {
 protected:
  void SetUp() override {
    // If the machine does not start, the assertion leaves SetUp before the page is touched and the
    // test body is skipped; TearDown still runs.
    ASSERT_EQ(StartRenderMachine(GetParam().adapter), "");
    StartPrestelPage();
  }
  void TearDown() override { StopRenderMachine(); }
  void Show(const std::string& s) {
    DecodePrestelBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    // Decoding alone can leave a character undrawn, as the last test here shows, so the line is
    // settled before a screen is taken.
    SettleLine();
  }
};

TEST_P(RenderSteps, RevealShowsConcealedText) {
  // Copied, because the vector it comes from is gone after this statement.
  const Frame f = OwnFrames()[2];
  Show(f.bytes);
  const auto hidden = TakeScreen();
  RevealPage();
  ExpectScreenMatches(std::string("own-conceal-revealed-") + GetParam().name, TakeScreen());
  // Catches a reveal that changes nothing, which a newly written golden picture would not show.
  EXPECT_NE(TakeScreen().pixels, hidden.pixels);
  // Redrawing the page conceals the text again.
  RedrawRows(1, 24);
  EXPECT_EQ(TakeScreen().pixels, hidden.pixels);
}

TEST_P(RenderSteps, FlashTickHidesAndShowsTheFlashingCells) {
  Show(OwnFrames()[3].bytes);
  const auto shown = TakeScreen();
  FlashTick();
  ExpectScreenMatches(std::string("own-flash-off-") + GetParam().name, TakeScreen());
  EXPECT_NE(TakeScreen().pixels, shown.pixels);
  FlashTick();
  EXPECT_EQ(TakeScreen().pixels, shown.pixels);
}

TEST_P(RenderSteps, CharacterAfterBackspaceIsDrawnAtOnce) {
  Show("abc");
  const auto before = TakeScreen();
  // X replaces the c in column 3. SettleLine is left out on purpose, since it could draw the row
  // and hide a missing immediate draw.
  DecodePrestelBytes(reinterpret_cast<const uint8_t*>("\bX"), 2);
  EXPECT_NE(TakeScreen().pixels, before.pixels);  // drawn before any row redraw
}

TEST_P(RenderSteps, CharacterAfterAnOrdinaryMoveWaitsForTheRowRedraw) {
  Show("abc");
  const auto before = TakeScreen();
  DecodePrestelBytes(reinterpret_cast<const uint8_t*>("X"), 1);
  EXPECT_EQ(TakeScreen().pixels, before.pixels);
  DecodePrestelBytes(reinterpret_cast<const uint8_t*>("\r"), 1);
  SettleLine();
  EXPECT_NE(TakeScreen().pixels, before.pixels);
}

// The adapter name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, RenderSteps, ::testing::ValuesIn(kAdapters),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace videotex::testing
