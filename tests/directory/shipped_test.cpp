// The shipped directory as the build makes it from data/directory.txt, and mkdirectory's
// answer to a list it cannot take.
#include <cstdlib>

#include "directory/directory_files.h"
#include "tests/directory/db_fixture.h"

namespace {

using namespace directory;
namespace fs = std::filesystem;

// Each test works in the fixture's home folder, so opening the directory touches copies and not
// the build's own files.
const fs::path kData = fs::path(KOLVANE_BIN_DIR) / "data";

class ShippedTest : public db_test::DbTest {};

TEST_F(ShippedTest, HoldsTheDemoAndThePublicServicesInNameOrder) {
  for (const char* f : {"DATABASE.CDA", "DATABASE.CIX"})
    fs::copy_file(kData / f, home / f, fs::copy_options::overwrite_existing);
  // Nine entries: ten records of 159 bytes, and one index page under its header.
  EXPECT_EQ(fs::file_size(home / "DATABASE.CDA"), 10u * 159);
  // Header and page take 785 bytes each, 1570 together; a second index page would make it 2355.
  EXPECT_EQ(fs::file_size(home / "DATABASE.CIX"), 2u * 785);
  OpenDirectory();
  EXPECT_EQ(files.notice, "");
  std::vector<std::string> rows;
  ResetPosition(files.index);
  int32_t ref = 0;
  std::string key;
  // Success is tested straight after each step, before ReadEntry runs again, so the loop ends on
  // the step that finds no further key.
  for (StepForward(files.index, ref, key); db.DbSuccess; StepForward(files.index, ref, key)) {
    DirectoryEntry e = ReadEntry(ref);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.script, "");
    EXPECT_EQ(e.spare, (std::array<uint8_t, 31>{}));
    rows.push_back(e.name + "|" + e.number + "|" + e.line_settings);
  }
  CloseDirectory();
  // The settings digits are speed, data bits, stop bits, parity and terminal mode: 37122 is
  // 1200/75, 7 data bits, 1 stop bit, parity code 2, mode 2. A shorter name sorts before a longer
  // one it begins.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "CCl4 viewdata|2323|37122",
                      "Demo - ANSI bulletin board|2000|48101",
                      "Demo - Prestel viewdata|1000|37122",
                      "Demo - T\x82l\x82tel (Minitel)|3600|37123",
                      "MiniPavi|3615|37123",
                      "MiniPavi (plain WebSocket)|3611|37123",
                      "NXtel|23280|37122",
                      "TELSTAR|6502|37122",
                      "TELSTAR (second port)|6503|37122",
                  }));
}

TEST_F(ShippedTest, ToolRefusesABadListNamingTheLine) {
  struct Case {
    const char* line;
    const char* says;
  };
  // Each line breaks one rule, and says is a fragment of the expected message. The long name has
  // 33 characters; first and FIRST differ only in case, yet count as the same name.
  const std::vector<Case> cases = {
      {"Name | 1 |  | 9600 8N1 | ANSI", "speed 9600"},
      {"Name | 1 |  | 2400 8X1 | ANSI", "format 8X1"},
      {"Name | 1 |  | 2400 8N1 | Videotex", "mode Videotex"},
      {"Name | 1 | TOO_LONG_ | 2400 8N1 | ANSI", "script"},
      {"Name | 1-800-ABC |  | 2400 8N1 | ANSI", "number"},
      {"Name | 1 | 2400 8N1 | ANSI", "five fields"},
      {"A name that is longer than thirty | 1 |  | 2400 8N1 | ANSI", "1 to 30"},
      {"first | 1 |  | 2400 8N1 | ANSI\nFIRST | 2 |  | 2400 8N1 | ANSI", "there already"},
      {"\xE2\x82\xAC uro | 1 |  | 2400 8N1 | ANSI", "code page 437"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Output left by an earlier case would spoil the check that no data file exists.
    fs::remove_all(home / "out");
    // The temporary stream closes at the end of this statement, so the list is fully written
    // before the tool reads it.
    std::ofstream(home / "list.txt") << "# a comment\n\n" << c.line << "\n";
    std::string cmd = std::string(KOLVANE_BIN_DIR) + "/mkdirectory " +
                      (home / "list.txt").string() + " " + (home / "out").string() + " 2>" +
                      (home / "err.txt").string();
    // A shell that cannot start the tool also returns nonzero, so the message is checked too.
    int status = std::system(cmd.c_str());
    EXPECT_NE(status, 0);
    std::ifstream err(home / "err.txt");
    std::string said((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(said.find("list.txt:"), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(home / "out" / "DATABASE.CDA"));
  }
}

}  // namespace
