// kolvane-render on many files and folders at once: outputs named after the inputs (the
// folders' subfolders kept), the same bytes as one-file runs whatever the number of workers,
// a bad input reported while the others are still rendered.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "golden_file.h"
#include "render_tool_fixture.h"

namespace videotex::testing {
namespace {

namespace fs = std::filesystem;

class BatchRender : public RenderToolTest {
 protected:
  BatchRender() : RenderToolTest("batch") {}
  void SetUp() override {
    RenderToolTest::SetUp();
    fs::create_directories(dir_ / "pages" / "more");
    // A folder of page files with a subfolder, and a file that is no page.
    const fs::path corpus = fs::path(KOLVANE_CORPUS_DIR) / "prestel";
    for (const char* name : kPages) fs::copy_file(corpus / name, dir_ / "pages" / name);
    fs::copy_file(corpus / kDeeper, dir_ / "pages" / "more" / kDeeper);
    std::ofstream(dir_ / "pages" / "notes.txt") << "not a page\n";
  }
  std::string Output() { return ReadFile(dir_ / "out.txt"); }

  static constexpr const char* kPages[] = {"nxtel-charts.PRE", "nxtel-double-height.PRE",
                                           "nxtel-art-Horsenburger.PRE"};
  static constexpr const char* kDeeper = "nxtel-flash-steady.PRE";
};

TEST_F(BatchRender, OutputsAreThoseOfOneFileRunsWhateverTheWorkers) {
  const std::string in = (dir_ / "pages").string();
  ASSERT_EQ(Run("--adapter ega --png --dump --json --jobs 3 --out " + (dir_ / "many").string() +
                " " + in),
            0)
      << Output();
  ASSERT_EQ(
      Run("--adapter ega --json --png --dump --jobs 1 --out " + (dir_ / "one").string() + " " + in),
      0)
      << Output();
  std::vector<std::pair<std::string, fs::path>> pages;
  for (const char* name : kPages) pages.push_back({name, dir_ / "pages" / name});
  pages.push_back({std::string("more/") + kDeeper, dir_ / "pages" / "more" / kDeeper});
  for (const auto& [rel, input] : pages) {
    const fs::path stem = fs::path(rel).replace_extension();
    const fs::path single = dir_ / "single";
    fs::create_directories(single);
    ASSERT_EQ(Run("--adapter ega --png " + (single / "p.png").string() + " --dump " +
                  (single / "p.arr").string() + " --json " + (single / "p.json").string() + " " +
                  input.string()),
              0)
        << Output();
    for (const char* ext : {".png", ".arr", ".json"}) {
      const fs::path many = dir_ / "many" / (stem.string() + ext);
      ASSERT_TRUE(fs::exists(many)) << many;
      EXPECT_TRUE(ReadFile(many) == ReadFile(single / (std::string("p") + ext))) << many;
      EXPECT_TRUE(ReadFile(many) == ReadFile(dir_ / "one" / (stem.string() + ext))) << many;
    }
  }
  // Only page files come from a folder; nothing else is left in the output folder.
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "many"))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, pages.size() * 3);
}

TEST_F(BatchRender, ABadInputIsReportedAndTheOthersAreRendered) {
  const fs::path out = dir_ / "out";
  EXPECT_EQ(Run("--out " + out.string() + " " + (dir_ / "missing.PRE").string() + " " +
                (dir_ / "pages" / kPages[0]).string() + " " + (dir_ / "pages").string()),
            1);
  EXPECT_NE(Output().find("missing.PRE"), std::string::npos) << Output();
  EXPECT_NE(Output().find("another input already writes"), std::string::npos) << Output();
  // A PNG only, when no output is named.
  EXPECT_TRUE(fs::exists(out / "nxtel-charts.png"));
  EXPECT_FALSE(fs::exists(out / "nxtel-charts.json"));
  EXPECT_TRUE(fs::exists(out / "more" / "nxtel-flash-steady.png"));
  EXPECT_TRUE(fs::exists(out / "nxtel-art-Horsenburger.png"));
}

TEST_F(BatchRender, RefusesBadUsage) {
  EXPECT_EQ(
      Run((dir_ / "pages" / kPages[0]).string() + " " + (dir_ / "pages" / kPages[1]).string()), 2);
  EXPECT_NE(Output().find("--out"), std::string::npos);
  EXPECT_EQ(Run("--jobs 0 --out " + (dir_ / "o").string() + " " + (dir_ / "pages").string()), 2);
  EXPECT_EQ(Run("--jobs 2 " + (dir_ / "pages" / kPages[0]).string()), 2);
  EXPECT_EQ(Run("--out " + (dir_ / "o").string() + " " + (dir_ / "pages" / "more").string() +
                "/../../nothing-here"),
            1);
}

}  // namespace
}  // namespace videotex::testing
