// ANSI art and captures drawn by the terminal: corpus files replayed headless and compared with
// golden text dumps and pictures that were looked at one by one (KOLVANE_UPDATE_GOLDEN=1
// writes them anew); kolvane-render's .ANS outputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ansi/ansi_render.h"
#include "platform/frontend/frontend.h"
#include "tests/corpus.h"
#include "tests/golden.h"

namespace ansi_test {
namespace {

namespace fs = std::filesystem;

using kolvane_test::ReadFile;

void ExpectGolden(const std::string& name, const std::string& actual) {
  kolvane_test::ExpectGoldenFile(fs::path(KOLVANE_GOLDEN_DIR) / name, actual);
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Menus and art from three boards, each within one screen.
const char* const kCorpus[] = {
    "x84-x84-default-art-bulletinsmenu.ans",
    "x84-x84-default-art-jah-menu.ans",
    "ansilove-ansis-gj-ansilove.ans",
};

TEST(AnsiRender, CorpusFilesMatchTheirGoldenScreens) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const std::string data = ReadFile(fs::path(KOLVANE_CORPUS_DIR) / "ansi" / name);
    ASSERT_FALSE(data.empty());
    ansi::RenderedAnsi r;
    ASSERT_EQ(ansi::RenderAnsiFile(Bytes(data), r), "");
    EXPECT_EQ(r.screen.width, 720);
    EXPECT_EQ(r.screen.height, 400);
    const std::string stem = fs::path(name).stem().string();
    ExpectGolden(stem + ".txt", r.dump);
    const fs::path png =
        fs::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(platform::WritePng(png.string(), r.screen));
    ExpectGolden(stem + ".png", ReadFile(png));
    fs::remove(png);
  }
}

TEST(AnsiRender, PageMarksSauceAndJson) {
  // A capture: two pages, the second in colour; then Ctrl-Z and a SAUCE record.
  std::string file = std::string("page one\r\n\0\x0c", 12) + "\x1b[1;33;44mtwo\x1b[0m\r\n";
  std::string sauce = "SAUCE00" + std::string(121, ' ');
  ansi::RenderedAnsi r;
  ASSERT_EQ(ansi::RenderAnsiFile(Bytes(file + "\x1a" + sauce), r), "");
  EXPECT_EQ(r.dump.substr(0, 4), "two ");
  EXPECT_EQ(r.dump.find("SAUCE"), std::string::npos);
  EXPECT_NE(r.json.find("{\"col\": 1, \"code\": 116, \"char\": \"t\", \"mosaic\": false, "
                        "\"separated\": false, \"fg\": 3, \"bg\": 4"),
            std::string::npos);
  EXPECT_NE(r.json.find("\"bright\": true"), std::string::npos);
  // A SAUCE record without the Ctrl-Z before it is not shown either.
  ASSERT_EQ(ansi::RenderAnsiFile(Bytes("art\r\n" + sauce), r), "");
  EXPECT_EQ(r.dump.find("SAUCE"), std::string::npos);
  // A file that ends inside a sequence still gives its screen.
  ASSERT_EQ(ansi::RenderAnsiFile(Bytes("cut \x1b[1;3"), r), "");
  EXPECT_EQ(r.dump.substr(0, 4), "cut ");
}

TEST(AnsiRender, TheToolWritesAllThreeOutputs) {
  const fs::path dir =
      fs::temp_directory_path() / ("kolvane-ansi-tool-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string in = (fs::path(KOLVANE_CORPUS_DIR) / "ansi" / kCorpus[0]).string();
  const std::string cmd = std::string(KOLVANE_BIN_DIR) + "/kolvane-render --png " +
                          (dir / "a.png").string() + " --dump " + (dir / "a.txt").string() +
                          " --json " + (dir / "a.json").string() + " " + in;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "a.txt"),
            ReadFile(fs::path(KOLVANE_GOLDEN_DIR) / "x84-x84-default-art-bulletinsmenu.txt"));
  EXPECT_EQ(ReadFile(dir / "a.json").rfind("{\"dialect\": \"ansi\", \"columns\": 80", 0), 0u);
  EXPECT_GT(fs::file_size(dir / "a.png"), 1000u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ansi_test
