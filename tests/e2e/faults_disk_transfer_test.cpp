// The kolvane program when the disk fills up while it writes what a call brings: a page saved
// as text (Shift-F8), a telesoftware download from the demo host and an XMODEM receive from
// lrzsz's sx on 127.0.0.1, each under a file-size limit (ulimit -f, set by the shell the
// program starts from). Each time the program says so on the screen and goes on with the call,
// and nothing written before is lost or cut short: the earlier export stays as it was, an
// earlier download beside it is whole, a cut-short telesoftware file is not left behind, and a
// cut-short XMODEM file is reported as such with the count of what it holds.
#include "tests/e2e/fault_fixture.h"

namespace fault_test {
namespace {

// 16 KB a file: the settings, screen dumps and the pictures of the Videotex screens fit.
const char kLimit[] = "ulimit -f 16;";

// Text lines of a file that is larger than the limit.
std::string Lines(const char* what, int count) {
  std::string s;
  char line[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%s %05d\r\n", what, i);
    s += line;
  }
  return s;
}

class DiskFullTransfer : public KolvaneFaults {
 protected:
  // The demo host's Prestel side as the first entry (the shipped phonebook sends 1000 to it).
  void DemoDirectory() { Directory("Demo | 1000 | | 1200/75 7E1 | Prestel\n"); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(videotex()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool HasFile(const std::string& name) const { return fs::exists(videotex() / name); }
  // A key script line that writes the screen's picture to NAME.png, and that picture.
  std::string Png(const std::string& name) const {
    return "snapshot " + Path(name + ".png") + "\n";
  }
  std::string Picture(const std::string& name) const { return ReadFile(dir_ / (name + ".png")); }
  // A first start with room: the home gets its data files, larger than the limit.
  void FillHome() { ASSERT_EQ(Run("").exit_code, 0); }
};

// Dials the first entry; the demo host's first page is on the screen after it.
const char kDialDemo[] = "Enter\nwait 40\n";

TEST_F(DiskFullTransfer, AnExportThatDoesNotFitLeavesTheEarlierExportWhole) {
  DemoDirectory();
  // With room: sixteen exports of the page into PAGE.ASC (the name is offered again).
  std::string keys = std::string(kDialDemo) + "S-F8\nwait 1\n\"PAGE\"\nEnter\nwait 3\n";
  for (int i = 1; i < 16; ++i) keys += "S-F8\nwait 1\nEnter\nwait 3\n";
  const Outcome fill = Run(keys, "--no-pace");
  ASSERT_EQ(fill.exit_code, 0) << fill.err;
  const std::string before = ReadFile(videotex() / "PAGE.ASC");
  // 24 rows of 40 characters and CR LF a page.
  ASSERT_EQ(before.size(), 16u * 24 * 42);
  const std::string page = before.substr(0, 24 * 42);
  ASSERT_TRUE(before == page + before.substr(page.size())) << "the exports differ";
  ASSERT_NE(page.find_first_not_of(" \r\n"), std::string::npos) << "an empty page was saved";

  // Under the limit: the seventeenth export would make the file 17136 bytes. The status row
  // says so (the Videotex page is a graphics screen: its pictures are compared), the page
  // stays as it was; a new name afterwards is saved.
  const Outcome r =
      Run(std::string(kDialDemo) + Png("page") + "S-F8\nwait 1\n\"PAGE\"\nEnter\nwait 0.5\n" +
              Png("full") + "wait 3\n" + Png("after") + "S-F8\nwait 1\n\"SMALL\"\nEnter\nwait 3\n" +
              Png("small"),
          "--no-pace", kLimit);
  ASSERT_EQ(r.exit_code, 0) << r.err;  // not killed by SIGXFSZ
  e2e::ExpectSameAsGolden(dir_ / "full.png", "disk_full_export.png");
  EXPECT_TRUE(Picture("after") == Picture("page"));
  EXPECT_TRUE(Picture("small") == Picture("page"));
  EXPECT_TRUE(ReadFile(videotex() / "PAGE.ASC") == before) << "the earlier exports were hurt";
  EXPECT_TRUE(ReadFile(videotex() / "SMALL.ASC") == page);
  EXPECT_FALSE(HasFile("PAGE.AS$"));
  EXPECT_FALSE(HasFile("SMALL.AS$"));
}

// F5 on the demo host's telesoftware page starts the download of KOLVANE.TXT.
const char kFetch[] = "\"*800\"\nEnter\nwait 25\nF5\n";

TEST_F(DiskFullTransfer, ATelesoftwareDownloadThatDoesNotFitIsGivenUpAndRemoved) {
  // The demo host's pages with a file of 20000 bytes to download, 25 blocks of 800 (printable
  // bytes, which the transport code sends as they stand, so that a block fits in a frame).
  const fs::path pages = dir_ / "demo";
  fs::copy(fs::path(KOLVANE_SOURCE_DIR) / "data/demo", pages, fs::copy_options::recursive);
  std::string file;
  for (int i = 0; file.size() < 20000; ++i) file += "TELE " + std::to_string(10000 + i) + " ";
  file.resize(20000);
  std::ofstream(pages / "telesoftware/kolvane.txt", std::ios::binary) << file;
  const fs::path description = pages / "telesoftware/download.txt";
  std::string text = ReadFile(description);
  const size_t block = text.find("\nblock ");
  ASSERT_NE(block, std::string::npos);
  text.replace(block, text.find('#', block) - block, "\nblock   800 ");
  std::ofstream(description, std::ios::binary) << text;
  std::ofstream(home() / "kolvane.ini") << "demo-pages = " << pages.string() << "\n";
  DemoDirectory();
  // With room the whole file arrives; it is kept under another name, an earlier download.
  // (The demo host runs on machine time: a wait is enough.)
  const Outcome whole = Run(std::string(kDialDemo) + kFetch + "wait 300\n" + Png("received") +
                                "Space\nwait 2\n\"*800\"\nEnter\nwait 25\n" + Png("offer"),
                            "--no-pace");
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  ASSERT_TRUE(ReadFile(videotex() / "KOLVANE.TXT") == file);
  fs::rename(videotex() / "KOLVANE.TXT", videotex() / "EARLIER.TXT");
  const std::vector<std::string> files = Files();

  // Under the limit the 21st block does not fit: the transfer is given up with a message, the
  // service told (it shows its stopped frame) and the call goes on. (The message stays ten
  // seconds; with the line's pacing off the block fails within the first.)
  const Outcome r =
      Run(std::string(kDialDemo) + kFetch + "wait 5\n" + Png("full") + "Space\nwait 20\n" +
              Png("stopped") + "\"*800\"\nEnter\nwait 25\n" + Png("again"),
          "--no-pace", kLimit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  e2e::ExpectSameAsGolden(dir_ / "full.png", "disk_full_telesoftware.png");
  e2e::ExpectSameAsGolden(dir_ / "stopped.png", "disk_full_telesoftware_stopped.png");
  EXPECT_TRUE(Picture("again") == Picture("offer"));  // the call went on
  // No KOLVANE.TXT cut short at the limit that would pass for the file; the earlier one whole.
  EXPECT_FALSE(HasFile("KOLVANE.TXT")) << fs::file_size(videotex() / "KOLVANE.TXT");
  EXPECT_TRUE(ReadFile(videotex() / "EARLIER.TXT") == file);
  EXPECT_EQ(Files(), files);
}

TEST_F(DiskFullTransfer, AnXmodemReceiveThatDoesNotFitSaysWhatItKeptAndTheCallGoesOn) {
  // 8 KB a file (the text dumps fit), so that the transfer that fails is short: sx's first
  // blocks take their time in real time.
  const char limit[] = "ulimit -f 8;";
  // The board greets, sends BIG.BIN by sx, then a line of its own and waits.
  const std::string big = Lines("BIG", 2000);
  std::ofstream(dir_ / "big.bin", std::ios::binary) << big;
  const int port = FreePort();
  peers_.push_back(std::make_unique<Peer>(std::vector<std::string>{
      "socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
      "SYSTEM:cd " + dir_.string() +
          " && { printf 'BOARD READY\\r\\n'; sx -q big.bin; printf 'BOARD STILL HERE\\r\\n'; "
          "exec cat; } 2>/dev/null >&0"}));
  WaitListening(port);
  Directory("Board | 7002 | | 2400 8N1 | ANSI\n");
  FillHome();
  Phonebook("7002 tcp:127.0.0.1:" + std::to_string(port) + "\n");
  // An earlier download in the folder.
  const std::string earlier = Lines("EARLIER", 1000);
  std::ofstream(videotex() / "EARLIER.BIN", std::ios::binary) << earlier;
  // PgDn, the name, Enter, Enter to start; the message, a key, the board again.
  const Outcome r =
      Run("Enter\nwaitfor 30 \"BOARD READY\"\nPgDn\nwait 1\n\"BIG.BIN\"\nEnter\nwait "
          "1\nEnter\nwaitfor 120 \"Transfer failed.\"\n" +
              Snap("full") + "Space\nwaitfor 30 \"BOARD STILL HERE\"\n" + Snap("after"),
          "--no-pace", limit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(
      Shot("full").Has(25, " Transfer failed. Disk full. BIG.BIN: 8192 bytes kept.  (a key goes on)"))
      << Shot("full").Text();
  EXPECT_TRUE(Shot("after").Has("BOARD STILL HERE")) << Shot("after").Text();
  // The earlier download is whole; the cut-short one holds exactly the blocks the message
  // counts, as they came.
  EXPECT_TRUE(ReadFile(videotex() / "EARLIER.BIN") == earlier);
  EXPECT_TRUE(ReadFile(videotex() / "BIG.BIN") == big.substr(0, 8192));
}

}  // namespace
}  // namespace fault_test
