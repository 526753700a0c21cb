// Télétel pages through kolvane-render and as JSON: the dialect by extension or option, the
// service row as row 0, double size, underline and inverse, colours the same on every adapter.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "golden_file.h"
#include "render_tool_fixture.h"
#include "teletel_fixture.h"
#include "teletel_pages.h"

namespace videotex::testing {
namespace {

namespace fs = std::filesystem;
using namespace teletel_bytes;

// The JSON object of cell (col, row).
std::string CellJson(const std::string& json, int row, int col) {
  const size_t r = json.find("{\"row\": " + std::to_string(row) + ", ");
  if (r == std::string::npos) return "";
  const size_t c = json.find("{\"col\": " + std::to_string(col) + ", ", r);
  if (c == std::string::npos) return "";
  return json.substr(c, json.find('}', c) - c + 1);
}

bool Has(const std::string& cell, const std::string& field) {
  return cell.find(field) != std::string::npos;
}

std::string JsonOf(const std::string& page_bytes, platform::Adapter adapter) {
  RenderedPage out;
  const std::vector<uint8_t> bytes(page_bytes.begin(), page_bytes.end());
  EXPECT_EQ(RenderTeletelPage(bytes, adapter, SIZE_MAX, out), "");
  return out.json;
}

const std::string kJsonPage = "\x0c" + Esc('A') + "r" + Esc('Z') + Esc('T') + " u" + Esc('N') +
                              "W" + Esc('L') + Esc(']') + "i" + At(5, 3) + Esc('M') + "H" +
                              At(7, 1) + "\x0e" + Esc('Z') + Esc('F') + "\x7f" + "\x0f" + Esc('H') +
                              "f" + Esc('X') + " c" + At(9, 1) +
                              "\x19"
                              "Be" +
                              "\x1f@A" + Esc('C') + "svc\x18\n";

TEST(TeletelJson, CellsAsShown) {
  const std::string json = JsonOf(kJsonPage, platform::Adapter::Ega);
  ASSERT_EQ(json.substr(0, 40), "{\"dialect\": \"teletel\", \"columns\": 40, \"r");
  // Row 1: red r, then a blue zone underlined from its space, double width, inverse.
  EXPECT_TRUE(Has(CellJson(json, 1, 1),
                  "\"char\": \"r\", \"mosaic\": false, \"separated\": false, "
                  "\"fg\": 1, \"bg\": 0"));
  EXPECT_TRUE(Has(CellJson(json, 1, 3), "\"char\": \"u\""));
  EXPECT_TRUE(Has(CellJson(json, 1, 3), "\"bg\": 4"));
  EXPECT_TRUE(Has(CellJson(json, 1, 3), "\"underline\": true"));
  EXPECT_TRUE(Has(CellJson(json, 1, 4), "\"width\": \"left\""));
  EXPECT_TRUE(Has(CellJson(json, 1, 5), "\"char\": \"W\""));
  EXPECT_TRUE(Has(CellJson(json, 1, 5), "\"width\": \"right\""));
  EXPECT_TRUE(Has(CellJson(json, 1, 6), "\"inverse\": true"));
  // Double height: the upper half in row 4.
  EXPECT_TRUE(Has(CellJson(json, 4, 3), "\"char\": \"H\""));
  EXPECT_TRUE(Has(CellJson(json, 4, 3), "\"height\": \"top\""));
  EXPECT_TRUE(Has(CellJson(json, 5, 3), "\"height\": \"bottom\""));
  // A separated mosaic, flashing text, concealed text.
  EXPECT_TRUE(Has(CellJson(json, 7, 1),
                  "\"char\": \"\u2588\", \"mosaic\": true, "
                  "\"separated\": true, \"fg\": 6"));
  EXPECT_TRUE(Has(CellJson(json, 7, 2), "\"flash\": true"));
  EXPECT_TRUE(Has(CellJson(json, 7, 4), "\"concealed\": true"));
  EXPECT_TRUE(Has(CellJson(json, 9, 1), "\"code\": 4, \"char\": \"\u00e9\""));
  // The service row is row 0, its text from column 2.
  EXPECT_TRUE(Has(CellJson(json, 0, 2), "\"char\": \"s\""));
  EXPECT_TRUE(Has(CellJson(json, 0, 2), "\"fg\": 3"));
  // Empty cells are spaces.
  EXPECT_TRUE(Has(CellJson(json, 20, 20), "\"code\": 32, \"char\": \" \""));
}

TEST(TeletelJson, TheSameColoursOnEveryAdapter) {
  // Plain CGA shows several Videotex colours in one device colour; the JSON still tells them
  // apart.
  const std::string page = OwnTeletelPages()[1].bytes;  // mosaic zones, every colour
  const std::string ega = JsonOf(page, platform::Adapter::Ega);
  EXPECT_EQ(JsonOf(page, platform::Adapter::Cga), ega);
  EXPECT_EQ(JsonOf(page, platform::Adapter::Herc), ega);
}

class TeletelRenderTool : public RenderToolTest {
 protected:
  TeletelRenderTool() : RenderToolTest("teletel-tool") {}
};

const std::string kVdt = std::string(KOLVANE_CORPUS_DIR) + "/teletel/xtel-truf.vdt";

TEST_F(TeletelRenderTool, TheDialectComesFromTheExtensionOrTheOption) {
  std::ifstream in(kVdt, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  RenderedPage expected;
  ASSERT_EQ(RenderTeletelPage(bytes, platform::Adapter::Cga, SIZE_MAX, expected), "");
  // A Minitel stream, a page file of kolvane's and a file of any name with the option.
  fs::copy_file(kVdt, dir_ / "TRUF.TEL");
  fs::copy_file(kVdt, dir_ / "truf.bin");
  for (const std::string& source :
       {kVdt, (dir_ / "TRUF.TEL").string(), "--dialect teletel " + (dir_ / "truf.bin").string()}) {
    const auto png = dir_ / "p.png", arr = dir_ / "p.arr", json = dir_ / "p.json";
    ASSERT_EQ(Run("--adapter cga --png " + png.string() + " --dump " + arr.string() + " --json " +
                  json.string() + " " + source),
              0)
        << ReadFile(dir_ / "out.txt");
    EXPECT_GT(fs::file_size(png), 1000u) << source;
    EXPECT_EQ(ReadFile(arr), expected.dump) << source;
    EXPECT_EQ(ReadFile(json), expected.json) << source;
  }
  // Without the option a file of another name is a Prestel page; an unknown dialect is refused.
  ASSERT_EQ(Run("--json " + (dir_ / "q.json").string() + " " + (dir_ / "truf.bin").string()), 0);
  EXPECT_EQ(ReadFile(dir_ / "q.json").substr(0, 22), "{\"dialect\": \"prestel\",");
  EXPECT_EQ(Run("--dialect bildschirmtext " + kVdt), 2);
  EXPECT_NE(ReadFile(dir_ / "out.txt").find("unknown dialect"), std::string::npos);
}

}  // namespace
}  // namespace videotex::testing
