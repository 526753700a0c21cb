// Golden renderings of Télétel pages per adapter: pages of the corpus in the tree, and small
// pages of the tests' own that each show one feature (with the flash and cursor ticks). The
// pictures were looked at one by one; KOLVANE_UPDATE_GOLDEN=1 writes them anew. Pages of the
// extra corpus, which may not be copied, are decoded on every adapter without pictures.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "display/teletel_cells.h"
#include "golden_file.h"
#include "teletel_fixture.h"
#include "teletel_pages.h"

namespace videotex::testing {
namespace {

struct AdapterName {
  platform::Adapter adapter;
  const char* name;
};
const AdapterName kAdapters[] = {{platform::Adapter::Ega, "ega"},
                                 {platform::Adapter::Cga, "cga"},
                                 {platform::Adapter::Herc, "herc"}};

std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Stem(const std::string& file) {
  return file.substr(0, file.rfind('.'));
}

TEST(TeletelGolden, CorpusPages) {
  ASSERT_FALSE(FontFolder().empty()) << "font files not built";
  for (const auto& a : kAdapters)
    for (const std::string& file : CorpusTeletelPages()) {
      const auto bytes = FileBytes(std::filesystem::path(KOLVANE_CORPUS_DIR) / "teletel" / file);
      ASSERT_FALSE(bytes.empty()) << file;
      RenderedPage out;
      ASSERT_EQ(RenderTeletelPage(bytes, a.adapter, SIZE_MAX, out), "");
      ExpectScreenMatches("teletel-" + Stem(file) + "-" + a.name, out.screen);
    }
}

TEST(TeletelGolden, OwnPages) {
  ASSERT_FALSE(FontFolder().empty()) << "font files not built";
  for (const auto& a : kAdapters)
    for (const OwnPage& p : OwnTeletelPages()) {
      RenderedPage out;
      const std::vector<uint8_t> bytes(p.bytes.begin(), p.bytes.end());
      ASSERT_EQ(RenderTeletelPage(bytes, a.adapter, SIZE_MAX, out), "");
      ExpectScreenMatches(std::string("teletel-") + p.name + "-" + a.name, out.screen);
    }
}

// The ticks of the terminal on a shown page.
class TeletelTicks : public TeletelTest, public ::testing::WithParamInterface<AdapterName> {
 protected:
  void SetUp() override { Start(GetParam().adapter); }
  std::string Name(const std::string& what) const {
    return "teletel-" + what + "-" + GetParam().name;
  }
  static const OwnPage& Page(const std::string& name) {
    static const std::vector<OwnPage> pages = OwnTeletelPages();
    for (const OwnPage& p : pages)
      if (name == p.name) return p;
    return pages.front();
  }
};

TEST_P(TeletelTicks, FlashHidesNormalTextThenInverseText) {
  Feed(Page("own-flash").bytes);
  const auto shown = Screen();
  display::TeletelFlashTick();
  ExpectScreenMatches(Name("own-flash-tick1"), Screen());
  display::TeletelFlashTick();
  ExpectScreenMatches(Name("own-flash-tick2"), Screen());
  // A redraw shows the page as first drawn.
  display::TeletelRedraw(1, 1, 40, 24);
  EXPECT_EQ(Screen().pixels, shown.pixels);
}

TEST_P(TeletelTicks, CursorBlinks) {
  // The cursor on an empty cell, then on a white background (the block in the cell's colour).
  Feed("\x0c" + Esc('G') + "Cursor:" + At(3, 1) + Esc('W') + Esc('D') + " on white" + At(3, 4) +
       "\x11");
  const auto off = Screen();
  display::TeletelCursorTick();
  ExpectScreenMatches(Name("own-cursor-on-white"), Screen());
  display::TeletelCursorTick();
  EXPECT_EQ(Screen().pixels, off.pixels);
  Feed(At(1, 9));
  display::TeletelCursorTick();
  ExpectScreenMatches(Name("own-cursor"), Screen());
}

INSTANTIATE_TEST_SUITE_P(Adapters, TeletelTicks, ::testing::ValuesIn(kAdapters),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TeletelExtraCorpus, EveryPageDecodesOnEveryAdapter) {
  const char* extra = std::getenv("KOLVANE_EXTRA_CORPUS");
  if (!extra || !*extra) GTEST_SKIP() << "KOLVANE_EXTRA_CORPUS is not set";
  const auto dir = std::filesystem::path(extra) / "teletel";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".vdt") files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << dir;
  for (const auto& a : kAdapters)
    for (const auto& f : files) {
      const auto bytes = FileBytes(f);
      RenderedPage out;
      ASSERT_EQ(RenderTeletelPage(bytes, a.adapter, SIZE_MAX, out), "") << f;
      EXPECT_GT(out.bytes_decoded, 0u) << f;
      EXPECT_EQ(out.json.substr(0, 24), "{\"dialect\": \"teletel\", \"") << f;
    }
}

}  // namespace
}  // namespace videotex::testing
