// The service directory, the function-key menu and its screens as a user meets them: the real
// kolvane binary, headless on the simulated clock, typing key scripts into a home folder whose
// directory the test has filled (or the shipped one), then reading back the screens, the
// directory files, VIDEOTEX.SYS and the printer's spool folder.
#include "platform/dos/dos.h"
#include "tests/corpus.h"
#include "tests/e2e/program_fixture.h"
#include "tests/peer_process.h"

namespace {

namespace fs = std::filesystem;
using e2e::Entry;
using e2e::ReadAll;

// A screen of the directory.
struct Screen : e2e::Screen {
  // The list row (1..12) drawn inverted: the cursor; 0 when none is.
  int CursorRow() const {
    for (int r = 1; r <= 12; ++r)
      if (Attr(30, 7 + r) == 0x30) return r;
    return 0;
  }
  // The name shown in list row r (columns 29 to 58).
  std::string ListName(int r) const {
    std::string row = Row(7 + r);
    // Columns count cells: the frame characters before column 29 are 3 bytes each in UTF-8
    // ("║" at column 1 and 24 of the work area's row) and the menu column is ASCII.
    size_t col = 0, i = 0;
    while (i < row.size() && col < 28) {
      unsigned char c = static_cast<unsigned char>(row[i]);
      i += c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      ++col;
    }
    std::string name = row.substr(i, 30);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
};

// Every run skips the start-up picture with a key, then the script's items follow.
class DirectoryProgramTest : public e2e::ProgramTest {
 protected:
  DirectoryProgramTest() : e2e::ProgramTest("dir") { preamble_ = "wait 8\nSpace\nwait 1\n"; }

  // Every entry in the order of the index.
  std::vector<Entry> Stored() {
    std::vector<Entry> out;
    e2e::WithDirectory(home(), [&] {
      int32_t ref = 0;
      std::string key;
      directory::ResetPosition(directory::files.index);
      for (;;) {
        directory::StepForward(directory::files.index, ref, key);
        if (!directory::db.DbSuccess) break;
        directory::DirectoryEntry d = directory::ReadEntry(ref);
        out.push_back(Entry{d.name, d.number, d.script, d.line_settings});
      }
    });
    return out;
  }

  // Runs kolvane with a key script; returns the exit code; the final screen is in `last`.
  int Run(const std::string& keys, const std::string& options = "") {
    const int code = ProgramTest::Run(keys, options).exit_code;
    last = Screen{Last()};
    return code;
  }
  Screen Shot(const std::string& name) const { return Screen{ProgramTest::Shot(name)}; }

  std::vector<uint8_t> Settings() const {
    std::ifstream in(videotex() / "VIDEOTEX.SYS", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static std::string Str(const std::vector<uint8_t>& rec, size_t at) {
    return at < rec.size()
               ? std::string(rec.begin() + long(at) + 1, rec.begin() + long(at) + 1 + rec[at])
               : "";
  }

  Screen last;
};

std::vector<Entry> Numbered(int count) {
  std::vector<Entry> v;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Service %02d", i);
    v.push_back(Entry{name, std::to_string(1000 + i)});
  }
  return v;
}

TEST_F(DirectoryProgramTest, FirstStartListsTheShippedEntries) {
  if (!fs::exists(fs::path(KOLVANE_BIN_DIR) / "data" / "DATABASE.CDA"))
    GTEST_SKIP() << "the build has no shipped directory";
  ASSERT_EQ(Run(Snap("list")), 0);
  Screen s = Shot("list");
  EXPECT_TRUE(s.Has(7, "Name of service")) << s.Row(7);
  EXPECT_FALSE(s.ListName(1).empty());
  EXPECT_FALSE(s.ListName(2).empty());
  EXPECT_EQ(s.CursorRow(), 1);
  // The demo service is among them, in sorted order.
  bool demo = false;
  for (int r = 1; r <= 12; ++r) demo = demo || s.ListName(r).find("Demo") != std::string::npos;
  EXPECT_TRUE(demo);
  for (int r = 2; r <= 12 && !s.ListName(r).empty(); ++r) {
    std::string a = s.ListName(r - 1), b = s.ListName(r);
    for (char& c : a) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : b) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_LT(a, b) << "row " << r;
  }
  // The user's directory is the shipped one, copied on first start.
  EXPECT_TRUE(fs::exists(videotex() / "DATABASE.CDA"));
  EXPECT_TRUE(fs::exists(videotex() / "DATABASE.CIX"));
}

TEST_F(DirectoryProgramTest, AddRefuseDuplicateEditAndDeleteOnlyOnTheYesLetter) {
  Seed({{"Alpha", "1000"}, {"Gamma", "3000"}});
  const std::string keys =
      // F3: a new entry, stored with F9.
      "F3\n\"Beta\"\nEnter\n\"2000\"\nF9\nwait 1\n" + Snap("added") +
      // F3 with the name of an entry in other capitals: refused with message 15.
      "F3\n\"bETA\"\nF9\nwait 1\n" + Snap("refused") + "Space\nEsc\nwait 1\n" +
      // F1 edits the entry under the cursor (Beta, the one just added): a new number.
      "F1\nEnter\n\"2222\"\nF9\nwait 1\n" +
      // F4 on Alpha: any answer but the yes letter keeps it; then the yes letter deletes it.
      "Home\nF4\nn\nwait 1\n" + Snap("kept") + "F4\ny\nwait 1\n" + Snap("deleted");
  ASSERT_EQ(Run(keys), 0);
  Screen added = Shot("added");
  EXPECT_EQ(added.ListName(1), "Beta");  // the list opens on the new entry
  EXPECT_EQ(added.ListName(2), "Gamma");
  EXPECT_EQ(added.CursorRow(), 1);
  Screen refused = Shot("refused");
  EXPECT_TRUE(refused.Has(23, "A service of this name is already in the directory."))
      << refused.Row(23);
  EXPECT_EQ(Shot("kept").ListName(1), "Alpha");
  EXPECT_EQ(Shot("deleted").ListName(1), "Beta");
  std::vector<Entry> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].name, "Beta");
  EXPECT_EQ(stored[0].number, "2222");
  EXPECT_EQ(stored[0].settings.substr(0, 5), "47122");
  EXPECT_EQ(stored[1].name, "Gamma");
}

TEST_F(DirectoryProgramTest, PagesAndEndsOverThirtyEntries) {
  Seed(Numbered(30));
  const std::string keys = "PgDn\n" + Snap("pgdn1") + "PgDn\n" + Snap("pgdn2") + "PgDn\n" +
                           Snap("pgdn3") + "PgUp\n" + Snap("pgup") + "Home\n" + Snap("home") +
                           "End\n" + Snap("end") + "Up\nUp\n" + Snap("up") + "Down\nDown\nDown\n" +
                           Snap("down");
  ASSERT_EQ(Run(keys), 0);
  Screen s = Shot("pgdn1");
  EXPECT_EQ(s.ListName(1), "Service 12");  // row 12 moved to row 1
  EXPECT_EQ(s.ListName(12), "Service 23");
  EXPECT_EQ(s.CursorRow(), 1);
  s = Shot("pgdn2");
  EXPECT_EQ(s.ListName(1), "Service 23");
  EXPECT_EQ(s.ListName(8), "Service 30");
  EXPECT_EQ(s.ListName(9), "");
  s = Shot("pgdn3");  // at the end: the cursor goes to the last row instead
  EXPECT_EQ(s.ListName(1), "Service 23");
  EXPECT_EQ(s.CursorRow(), 8);
  s = Shot("pgup");
  EXPECT_EQ(s.ListName(1), "Service 12");
  s = Shot("home");
  EXPECT_EQ(s.ListName(1), "Service 01");
  EXPECT_EQ(s.CursorRow(), 1);
  s = Shot("end");
  EXPECT_EQ(s.ListName(1), "Service 19");
  EXPECT_EQ(s.ListName(12), "Service 30");
  EXPECT_EQ(s.CursorRow(), 12);
  s = Shot("up");
  EXPECT_EQ(s.CursorRow(), 10);
  s = Shot("down");  // past the last entry the cursor stays on it
  EXPECT_EQ(s.ListName(12), "Service 30");
  EXPECT_EQ(s.CursorRow(), 12);
}

TEST_F(DirectoryProgramTest, IncrementalSearchInAnyMixOfCapitals) {
  std::vector<Entry> entries = Numbered(14);
  for (const char* n : {"alpine", "MEGA", "mEteo", "Minitel", "Zebra"}) entries.push_back({n, "1"});
  Seed(entries);
  // M, then E: the first name beginning with ME (Mega, below the window: the list moves). Z
  // after that: no name begins with MEZ, the cursor stays and only Z is kept, so T finds
  // nothing either; "ZE" then finds Zebra.
  const std::string keys = "m\n" + Snap("m") + "e\n" + Snap("me") + "z\n" + Snap("mez") + "t\n" +
                           Snap("zt") + "Home\nz\ne\n" + Snap("ze") +
                           // The searched prefix stands out where the entry is shown.
                           "F4\nwait 1\n" + Snap("form") + "n\n";
  ASSERT_EQ(Run(keys), 0);
  Screen m = Shot("m");
  EXPECT_EQ(m.ListName(m.CursorRow()), "MEGA");
  Screen me = Shot("me");
  EXPECT_EQ(me.ListName(me.CursorRow()), "MEGA");
  Screen mez = Shot("mez");
  EXPECT_EQ(mez.ListName(mez.CursorRow()), "MEGA");
  Screen zt = Shot("zt");
  EXPECT_EQ(zt.ListName(zt.CursorRow()), "MEGA");
  Screen ze = Shot("ze");
  EXPECT_EQ(ze.ListName(ze.CursorRow()), "Zebra");
  Screen form = Shot("form");
  EXPECT_TRUE(form.Has(7, "Zebra"));
  EXPECT_EQ(form.Attr(44, 7), 0x0B);  // "Ze" bright
  EXPECT_EQ(form.Attr(45, 7), 0x0B);
  EXPECT_EQ(form.Attr(46, 7), 0x03);
}

TEST_F(DirectoryProgramTest, MenuOpensOnDirectDialThenSettingsAndEscGoesBack) {
  Seed({{"Alpha", "1000"}});
  const std::string keys = "F6\nwait 1\n" + Snap("dial") + "F2\nwait 1\n" + Snap("settings") +
                           "Esc\nwait 1\n" + Snap("back") + "F6\nF4\nwait 1\n" + Snap("shell") +
                           "\"exit\"\nEnter\nwait 1\n" + Snap("after") + "Esc\nwait 1\n";
  ASSERT_EQ(Run(keys), 0);
  Screen dial = Shot("dial");
  EXPECT_TRUE(dial.Has(5, "Direct dial")) << dial.Row(5);
  EXPECT_TRUE(dial.Has(7, "Direct dial")) << dial.Row(7);
  EXPECT_TRUE(dial.Has(23, "F9 dials the number")) << dial.Row(23);
  EXPECT_TRUE(dial.Has(7, "Direct dial"));
  Screen settings = Shot("settings");
  EXPECT_TRUE(settings.Has(5, "Settings")) << settings.Row(5);
  EXPECT_TRUE(settings.Has(7, "Display adapter")) << settings.Row(7);
  Screen back = Shot("back");
  EXPECT_TRUE(back.Has(5, "Service directory")) << back.Row(5);
  EXPECT_EQ(back.ListName(1), "Alpha");
  // F4 opens the DOS shell (tests/e2e/dos_shell_test.cpp); exit comes back to the menu, which
  // goes on with the direct-dial form.
  Screen shell = Shot("shell");
  EXPECT_TRUE(shell.Has(1, "Swapping out...")) << shell.Row(1);
  Screen after = Shot("after");
  EXPECT_TRUE(after.Has(5, "Direct dial")) << after.Row(5);
}

TEST_F(DirectoryProgramTest, PortZeroInTheModemCommandsFindsTheModemAgain) {
  Seed({{"Alpha", "1000"}});
  // Row 15 is the port: 0 and F9 run the detection at once, which finds the built-in modem
  // (a port of its own would have made the modem the user-defined type).
  ASSERT_EQ(Run("F6\nF5\nDown\nDown\nDown\nDown\nDown\n\"0\"\nF9\nwait 20\n"), 0);
  std::vector<uint8_t> record = Settings();
  ASSERT_EQ(record.size(), 1594u);
  EXPECT_EQ(record[5], 1);
  EXPECT_EQ(Str(record, 264), "NOVIKAR");
  ASSERT_EQ(Run("F6\nF5\nF9\nwait 2\n"), 0);
  EXPECT_EQ(Str(Settings(), 264), "TORVA");
}

TEST_F(DirectoryProgramTest, SettingsLeftWithF1AreForgottenAndWithF9Saved) {
  Seed({{"Alpha", "1000"}});
  // Row 8 is the dial mode (Space toggles), row 12 the 9600 bit/s link switch.
  const std::string forget =
      "F6\nF2\nDown\nSpace\nwait 1\n" + Snap("changed") + "F1\nEsc\nwait 1\n";
  ASSERT_EQ(Run(forget), 0);
  EXPECT_TRUE(Shot("changed").Has(8, "Tone")) << Shot("changed").Row(8);
  std::vector<uint8_t> record = Settings();
  ASSERT_EQ(record.size(), 1594u);
  EXPECT_EQ(record[6], 'P');
  // The same change left with F9 is in the file; so are the dial prefix and the attempts.
  const std::string save =
      "F6\nF2\nDown\nSpace\nDown\n\"0\"\nDown\nDown\n\"3\"\nDown\nSpace\nF9\nwait 1\n" +
      Snap("saved");
  ASSERT_EQ(Run(save), 0);
  record = Settings();
  ASSERT_EQ(record.size(), 1594u);
  EXPECT_EQ(record[6], 'T');
  EXPECT_EQ(Str(record, 7), "0");
  EXPECT_EQ(record[777], 3);
  EXPECT_EQ(record[825], 1);
  EXPECT_TRUE(Shot("saved").Has(5, "Service directory"));
}

TEST_F(DirectoryProgramTest, DownloadFolderIsCheckedAndKeptWithItsBackslash) {
  Seed({{"Alpha", "1000"}});
  fs::create_directories(home() / "FILES");
  // A folder that cannot be entered is refused with message 118 and the old value stays on F9.
  const std::string keys = "F6\nF2\nDown\nDown\nDown\n\"C:\\NOWHERE\"\nEnter\nwait 1\n" +
                           Snap("refused") + "Space\nEsc\nwait 1\nF6\nF2\nDown\nDown\nDown\n" +
                           "\"C:\\FILES\"\nF9\nwait 1\n";
  ASSERT_EQ(Run(keys), 0);
  EXPECT_TRUE(Shot("refused").Has(23, "This directory cannot be entered."))
      << Shot("refused").Row(23);
  EXPECT_EQ(Str(Settings(), 521), "C:\\FILES\\");
}

TEST_F(DirectoryProgramTest, ModemCommandsAreTrimmedAndCorrectedAndSavedCut) {
  Seed({{"Alpha", "1000"}});
  // Row 11: the 300 bit/s command, typed with spaces and longer than the 8 characters the
  // file keeps; row 12: 1200 bit/s, a text without AT.
  const std::string keys = "F6\nF5\nDown\n\"  ATX1&K0S0=0  \"\nDown\n\"S7=60\"\nDown\nwait 1\n" +
                           Snap("commands") + "F9\nwait 10\n";
  ASSERT_EQ(Run(keys), 0);
  Screen s = Shot("commands");
  EXPECT_TRUE(s.Has(11, "ATX1&K0S0=0 ")) << s.Row(11);
  EXPECT_TRUE(s.Has(12, "AT  ")) << s.Row(12);
  std::vector<uint8_t> record = Settings();
  ASSERT_EQ(record.size(), 1594u);
  EXPECT_EQ(Str(record, 779), "ATX1&K0S");  // the 300 bit/s command, cut to 8
  EXPECT_EQ(Str(record, 788), "AT");
}

TEST_F(DirectoryProgramTest, F5PrintsTheListIntoAFileOfThePrintoutFolder) {
  Seed({{"Alpha", "1000"}, {"Beta", "2000", "", "47123"}, {"Ansi board", "3000", "", "48101"}});
  ASSERT_EQ(Run("F5\nwait 8\n" + Snap("printed")), 0);
  Screen s = Shot("printed");
  EXPECT_TRUE(s.Has(22, "Printed to the file C:\\PRINTOUT\\LPT1-001.PRN")) << s.Row(22);
  std::ifstream in(home() / "PRINTOUT" / "LPT1-001.PRN", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string expected =
      "kolvane service directory              Date:   5 JAN 94\r\n"
      "\r\n"
      "No.  Name                  Number            Mode\r\n" +
      std::string(55, '-') +
      "\r\n"
      "  1.  Alpha                 1000              Prestel   \r\n"
      "  2.  Ansi board            3000              ASCII/ANSI\r\n"
      "  3.  Beta                  2000              T\x82l\x82tel   \r\n"
      "\f";
  EXPECT_EQ(text.str(), expected);
}

TEST_F(DirectoryProgramTest, F7ThenTheYesLetterQuitsAndAnyOtherKeyStays) {
  Seed({{"Alpha", "1000"}});
  // A letter that is neither yes nor no is not taken as an answer; no stays.
  ASSERT_EQ(Run("F7\nwait 1\n" + Snap("asked") + "x\nn\nwait 1\n" + Snap("stayed") + "F7\ny\n"), 0);
  EXPECT_TRUE(Shot("asked").Has(23, "Quit kolvane (Y/N) ?")) << Shot("asked").Row(23);
  EXPECT_EQ(Shot("stayed").ListName(1), "Alpha");
  // Quitting clears the screen.
  ASSERT_FALSE(last.rows.empty());
  EXPECT_EQ(last.rows[0].find_first_not_of(' '), std::string::npos) << last.rows[0];
}

// ---- faults of the screens, mended ----

TEST_F(DirectoryProgramTest, DeletingTheLastEntryOpensTheListAtTheFirst) {
  Seed({{"Alpha", "1000"}, {"Beta", "2000"}});
  // End, F4, yes: the list has nothing at or after BETA and starts from the first entry; a
  // search for a letter after every name finds nothing there either, and F1 works on Alpha.
  ASSERT_EQ(Run("End\nF4\ny\nwait 1\n" + Snap("after") + "z\n" + Snap("search") + "F1\nwait 1\n" +
                Snap("edit") + "Esc\n"),
            0);
  Screen after = Shot("after");
  EXPECT_EQ(after.ListName(1), "Alpha");
  EXPECT_EQ(after.ListName(2), "");
  EXPECT_EQ(after.CursorRow(), 1);
  EXPECT_EQ(Shot("search").CursorRow(), 1);
  EXPECT_TRUE(Shot("edit").Has(7, "Alpha")) << Shot("edit").Row(7);
  std::vector<Entry> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Alpha");
}

TEST_F(DirectoryProgramTest, AnOldScriptIsDeletedOnlyWhenTheEntryIsStored) {
  Seed({{"Alpha", "1000"}});
  std::ofstream(videotex() / "LOGON.SCR") << "old script";
  // The yes answer to "replace it?" and then Esc: the edit is dropped, the file stays.
  ASSERT_EQ(Run("F1\nDown\nDown\n\"logon\"\nEnter\nwait 1\n" + Snap("asked") + "y\nEsc\nwait 1\n"),
            0);
  EXPECT_TRUE(Shot("asked").Has(23, "This file exists already. Replace it (Y/N) ?"))
      << Shot("asked").Row(23);
  EXPECT_TRUE(fs::exists(videotex() / "LOGON.SCR"));
  EXPECT_EQ(Stored()[0].script, "");
  // The same with F9: the entry names the script and the old file is gone.
  ASSERT_EQ(Run("F1\nDown\nDown\n\"logon\"\nEnter\ny\nF9\nwait 1\n"), 0);
  EXPECT_FALSE(fs::exists(videotex() / "LOGON.SCR"));
  EXPECT_EQ(Stored()[0].script, "LOGON");
}

TEST_F(DirectoryProgramTest, F9OnAFolderThatCannotBeEnteredKeepsTheDownloadFolder) {
  Seed({{"Alpha", "1000"}});
  fs::create_directories(home() / "FILES");
  const std::string to_folder = "F6\nF2\nDown\nDown\nDown\n";
  ASSERT_EQ(Run(to_folder + "\"C:\\FILES\"\nF9\nwait 1\n" + to_folder +
                "\"C:\\NOWHERE\"\nF9\nwait 1\n" + Snap("refused") + "Space\nwait 1\n"),
            0);
  EXPECT_TRUE(Shot("refused").Has(23, "This directory cannot be entered."));
  EXPECT_EQ(Str(Settings(), 521), "C:\\FILES\\");
}

TEST_F(DirectoryProgramTest, F9InTheSettingsSaysSoWhenTheFileCannotBeWritten) {
  Seed({{"Alpha", "1000"}});
  fs::create_directories(videotex() / "VIDEOTEX.SYS");  // in the way of the file
  ASSERT_EQ(
      Run("F6\nF2\nDown\nSpace\nF9\nwait 1\n" + Snap("failed") + "Space\nwait 1\n" + Snap("stays")),
      0);
  Screen failed = Shot("failed");
  EXPECT_TRUE(failed.Has(23, "The settings cannot be saved.")) << failed.Row(23);
  // The screen stays, with the change, for another try or Esc.
  Screen stays = Shot("stays");
  EXPECT_TRUE(stays.Has(5, "Settings")) << stays.Row(5);
  EXPECT_TRUE(stays.Has(8, "Tone")) << stays.Row(8);
}

// ---- a call from the directory ----

TEST_F(DirectoryProgramTest, DiallingAnEntryEntersItsTerminalAndTheDirectoryIsBackAfterHangUp) {
  if (std::system("command -v socat >/dev/null") != 0) GTEST_SKIP() << "socat is not installed";
  KOLVANE_CORPUS_FILE_OR_SKIP(page, "prestel", "nxtel-TelstarWelcome.PRE");
  const int port = peer_test::FreePort();
  // The service: sends the page, then hangs up after the first byte it gets from the terminal.
  const std::string peer = "socat -d -d TCP-LISTEN:" + std::to_string(port) +
                           ",bind=127.0.0.1,reuseaddr SYSTEM:'cat " + page.string() +
                           "; head -c 1 >/dev/null' 2>" + (dir_ / "socat.log").string();
  const peer_test::Peer socat({"/bin/sh", "-c", "exec " + peer});
  peer_test::WaitListening(port);
  Seed({{"Local viewdata", "127*0*0*1#" + std::to_string(port), "", "47122"}});
  const int code =
      Run("Enter\nwait 60\n" + Snap("online") + "x\nwait 10\n" + Snap("back"), "--no-pace");
  ASSERT_EQ(code, 0);
  Screen online = Shot("online");
  ASSERT_FALSE(online.rows.empty());
  EXPECT_EQ(online.rows[0].rfind("graphics mode", 0), 0u) << online.rows[0];
  Screen back = Shot("back");
  EXPECT_TRUE(back.Has(5, "Service directory")) << back.Row(5);
  EXPECT_EQ(back.ListName(1), "Local viewdata");
  EXPECT_TRUE(back.Has(2, "On-line [ ]")) << back.Row(2);  // no carrier mark
}

// ---- golden screens ----

const std::vector<Entry>& GoldenEntries() {
  static const std::vector<Entry> entries = {
      {"kolvane demo (Prestel)", "1000", "", "47122"},
      {"kolvane demo (T\x82l\x82tel)", "3600", "", "47123"},
      {"TELSTAR", "6502", "", "47122"},
      {"NXtel", "23280", "", "47122"},
      {"CCl4 viewdata", "2323", "", "47122"},
      {"MiniPavi", "3615", "", "47123"},
  };
  return entries;
}

// The screens as a user reaches them: the directory, the entry form (F1), the menu with its
// direct-dial form (F6), the settings (F2 from there) and the modem commands (F6, F5).
struct GoldenScreen {
  const char* name;
  const char* keys;  // from the screen before
};
const GoldenScreen kGoldenScreens[] = {
    {"directory", "Down\n"},
    {"entry_form", "F1\nwait 1\n"},
    {"menu", "Esc\nwait 1\nF6\nwait 1\n"},
    {"settings", "F2\nwait 1\n"},
    {"modem_commands", "Esc\nwait 1\nF6\nF5\nwait 1\n"},
};

TEST_F(DirectoryProgramTest, GoldenScreensOfTheDirectoryAndTheMenu) {
  Seed(GoldenEntries());
  std::string keys;
  for (const GoldenScreen& g : kGoldenScreens)
    keys +=
        g.keys + std::string("snapshot ") + (dir_ / (std::string(g.name) + ".png")).string() + "\n";
  ASSERT_EQ(Run(keys + "Esc\n"), 0);
  for (const GoldenScreen& g : kGoldenScreens) {
    SCOPED_TRACE(g.name);
    e2e::ExpectSameAsGolden(dir_ / (std::string(g.name) + ".png"), std::string(g.name) + ".png");
    e2e::ExpectSameAsGolden(dir_ / (std::string(g.name) + ".txt"), std::string(g.name) + ".txt");
  }
}

// ---- the same screens through the tty front end, in a real terminal ----

// The text rows of a screen; the header's times change from run to run: columns 56 to 79 of
// rows 2 and 3 are blanked.
std::vector<std::string> Masked(const std::string& text) {
  std::vector<std::string> rows = e2e::TextRows(text, 25);
  for (int row : {1, 2}) rows[size_t(row)] = e2e::MaskColumns(rows[size_t(row)], 56, 79);
  return rows;
}

TEST_F(DirectoryProgramTest, TheTtyFrontEndShowsTheGoldenScreens) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  Seed(GoldenEntries());
  const e2e::Tmux tmux("kolvane-dir-" + std::to_string(::getpid()));
  tmux.Open("'" + Program() + " --frontend tty --clock simulated'");
  // Keys as tmux names them, for the key script items of each screen.
  const std::vector<std::vector<std::string>> tty_keys = {
      {"Down"}, {"F1"}, {"Escape", "F6"}, {"F2"}, {"Escape", "F6", "F5"}};
  auto capture = [&] { return Masked(tmux.Capture()); };
  // The start-up picture passes on its own after ten seconds of the simulated clock.
  auto wait_for = [&](const std::vector<std::string>& want) {
    std::vector<std::string> shown;
    for (int tries = 0; tries < 300; ++tries) {
      shown = capture();
      if (shown == want) break;
      ::usleep(100000);
    }
    return shown;
  };
  for (size_t i = 0; i < tty_keys.size(); ++i) {
    const GoldenScreen& g = kGoldenScreens[i];
    SCOPED_TRACE(g.name);
    const std::vector<std::string> golden =
        Masked(ReadAll(fs::path(KOLVANE_GOLDEN_DIR) / (std::string(g.name) + ".txt")));
    if (i == 0) {  // the directory first: then the cursor can move
      for (int tries = 0; tries < 300 && capture()[6].find("Name of service") == std::string::npos;
           ++tries)
        ::usleep(100000);
    }
    for (const std::string& key : tty_keys[i]) {
      tmux("send-keys " + key);
      ::usleep(300000);
    }
    const std::vector<std::string> shown = wait_for(golden);
    for (size_t row = 0; row < 25; ++row) EXPECT_EQ(shown[row], golden[row]) << "row " << row + 1;
  }
}

}  // namespace
