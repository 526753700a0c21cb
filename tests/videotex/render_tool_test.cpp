// kolvane-render as a user runs it: options, outputs, exit status.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "golden_file.h"
#include "render_tool_fixture.h"
#include "videotex/page_render.h"

namespace videotex::testing {
namespace {

namespace fs = std::filesystem;

// Runs kolvane-render through the shell and checks its exit status, its messages and the files it
// writes. Dump and JSON are compared with what RenderPrestelPage gives in this process for the
// same bytes, adapter and limit. The statuses expected are 0 for success, 1 for an output that
// cannot be written and 2 for bad usage or an unreadable page.
class RenderTool : public RenderToolTest {
 protected:
  RenderTool() : RenderToolTest("render-tool") {}
};

const std::string kPage = std::string(KOLVANE_CORPUS_DIR) + "/prestel/nxtel-charts.PRE";

TEST_F(RenderTool, WritesPictureDumpAndJson) {
  const auto png = dir_ / "p.png", arr = dir_ / "p.arr", json = dir_ / "p.json";
  ASSERT_EQ(Run("--adapter herc --png " + png.string() + " --dump " + arr.string() + " --json " +
                json.string() + " --at 300 " + kPage),
            0)
      << ReadFile(dir_ / "out.txt");
  // The picture is only checked for a plausible size; its pixels are not compared here.
  EXPECT_GT(fs::file_size(png), 1000u);
  std::ifstream in(kPage, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  RenderedPage expected;
  ASSERT_EQ(RenderPrestelPage(bytes, platform::Adapter::Herc, 300, expected), "");
  // Shows that decoding stopped at the limit and that the page has at least 300 bytes.
  EXPECT_EQ(expected.bytes_decoded, 300u);
  EXPECT_EQ(ReadFile(arr), expected.dump);
  EXPECT_EQ(ReadFile(json), expected.json);
}

TEST_F(RenderTool, RefusesBadUsage) {
  EXPECT_EQ(Run("--help"), 0);
  // Each Run overwrites out.txt, so a message must be read before the next call.
  EXPECT_NE(ReadFile(dir_ / "out.txt").find("--adapter"), std::string::npos);
  EXPECT_EQ(Run("--adapter vic20 " + kPage), 2);
  EXPECT_NE(ReadFile(dir_ / "out.txt").find("unknown adapter"), std::string::npos);
  EXPECT_EQ(Run("--at many " + kPage), 2);
  EXPECT_EQ(Run("--bogus " + kPage), 2);
  EXPECT_EQ(Run(""), 2);
  EXPECT_EQ(Run((dir_ / "missing.PRE").string()), 2);
  EXPECT_NE(ReadFile(dir_ / "out.txt").find("cannot read"), std::string::npos);
}

TEST_F(RenderTool, ReportsAnOutputThatCannotBeWritten) {
  // SetUp empties the folder, so "no/such" does not exist and the file cannot be created.
  EXPECT_EQ(Run("--json " + (dir_ / "no" / "such" / "dir.json").string() + " " + kPage), 1);
  EXPECT_NE(ReadFile(dir_ / "out.txt").find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace videotex::testing
