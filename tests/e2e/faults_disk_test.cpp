// The kolvane program when the disk fills up: a file-size limit (ulimit -f, set by the shell
// the program starts from, with SIGXFSZ left at its default) during a page capture, a
// directory change and a save of the settings, and a full file system (a small tmpfs, where
// this machine lets a user mount one) for the settings. Each time the program says so and
// goes on (or, for the directory, ends with the error that names the file), and nothing
// written before is lost or cut short.
#include "tests/e2e/fault_fixture.h"

namespace fault_test {
namespace {

class DiskFull : public KolvaneFaults {
 protected:
  // A first start with room: the home gets its data files, which are larger than the limits
  // the tests set afterwards.
  void FillHome() { ASSERT_EQ(Run("").exit_code, 0); }
};

std::string Bulk() {
  std::string s;
  char line[16];
  for (int i = 0; i < 4000; ++i) {
    std::snprintf(line, sizeof line, "BULK %05d\r\n", i);
    s += line;
  }
  return s;
}

TEST_F(DiskFull, ACaptureStopsAtTheLimitKeepsWhatCameBeforeAndTheCallGoesOn) {
  const int port = StartPeer("bulk");
  Directory("Fault service | 7000 | | 1200/75 7E1 | Prestel\n");
  Phonebook("7000 tcp:127.0.0.1:" + std::to_string(port) + "\n");
  FillHome();
  // 16 KB a file: the capture of 48000 bytes fails part-way; everything else fits.
  const Outcome r =
      Run("Enter\nwait 30\nF1\nwait 1\n\"cap\"\nEnter\nwait 2\nEnter\nwait 30\nF7\nwait 2\n" +
              Snap("left") + "A-F10\nwait 3\n" + Snap("hung_up"),
          "--no-pace", "ulimit -f 16;");
  // Not killed by SIGXFSZ: the program ran on to the end of its script.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string cap = ReadFile(videotex() / "CAP.PRE");
  ASSERT_EQ(cap.size(), 16384u);
  EXPECT_TRUE(cap == "\xFF" + Bulk().substr(0, 16383)) << "the capture is not what came first";
  EXPECT_TRUE(OnLineDirectory(Shot("left"))) << Shot("left").Text();  // the call went on
  EXPECT_TRUE(OffLineDirectory(Shot("hung_up"))) << Shot("hung_up").Text();
  EXPECT_EQ(PeerReport(port).at("caller_closed"), 1);
}

TEST_F(DiskFull, ADirectoryChangeThatCannotBeWrittenNamesTheFileAndLosesNoEntry) {
  // 102 entries: DATABASE.CDA is 103 records of 159 bytes, 16377 bytes, just under a limit of
  // 16 KB; the next entry does not fit.
  std::string list;
  char line[80];
  for (int i = 1; i <= 102; ++i) {
    std::snprintf(line, sizeof line, "Service %03d | %d | | 1200/75 7E1 | Prestel\n", i, 1000 + i);
    list += line;
  }
  Directory(list);
  FillHome();
  const std::string records = ReadFile(videotex() / "DATABASE.CDA");
  const std::string index = ReadFile(videotex() / "DATABASE.CIX");
  ASSERT_EQ(records.size(), 16377u);
  ASSERT_LT(index.size(), 16384u);
  const Outcome r = Run("F3\n\"Zebra\"\nEnter\n\"2000\"\nF9\nwait 2\n", "", "ulimit -f 16;");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The program ended with the error on the screen, naming the file.
  EXPECT_TRUE(Last().Has("DATABASE.CDA")) << Last().Text();
  EXPECT_TRUE(Last().Has("disk")) << Last().Text();
  // Every record written before is as it was; the index was not touched.
  const std::string after = ReadFile(videotex() / "DATABASE.CDA");
  ASSERT_GE(after.size(), records.size());
  EXPECT_TRUE(after.substr(0, records.size()) == records);
  EXPECT_TRUE(ReadFile(videotex() / "DATABASE.CIX") == index);
  // The next start, with room again, opens the directory and lists them all. The change's
  // journal, written before the record, completes the entry as it does after a crash; the
  // index is then built again and the user told so (Esc leaves that notice).
  const Outcome again = Run(Snap("opened") + "Esc\nwait 1\nEnd\nwait 1\n" + Snap("end") +
                            "Home\nwait 1\n" + Snap("home"));
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(Shot("opened").Has("no entry lost")) << Shot("opened").Text();
  EXPECT_TRUE(Shot("home").Has("Service 001")) << Shot("home").Text();
  EXPECT_TRUE(Shot("end").Has("Zebra")) << Shot("end").Text();
  EXPECT_TRUE(Shot("end").Has("Service 102")) << Shot("end").Text();
  EXPECT_TRUE(ReadFile(videotex() / "DATABASE.CDA").substr(0, records.size()) == records);
  EXPECT_FALSE(fs::exists(videotex() / "DATABASE.JNL"));
}

TEST_F(DiskFull, AFirstStartWithoutRoomSaysSoAndLeavesNoFileCutShort) {
  // 16 KB a file: SUPPORT.DAT (63896 bytes) does not fit.
  const Outcome full = Run("", "", "ulimit -f 16;");
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("cannot fill the home folder"), std::string::npos) << full.err;
  EXPECT_FALSE(fs::exists(videotex() / "SUPPORT.DAT"));
  for (const auto& e : fs::directory_iterator(videotex()))
    EXPECT_EQ(e.path().extension(), ".FNT") << e.path() << " is no whole data file";
  // With room, the next start fills the rest and the program runs.
  const Outcome again = Run(Snap("directory"));
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(Shot("directory").Has("Service directory")) << Shot("directory").Text();
  EXPECT_EQ(fs::file_size(videotex() / "SUPPORT.DAT"), 63896u);
}

// F6 F2: the settings; Down Space toggles the dial mode; F9 saves.
const char kToggleAndSave[] = "F6\nF2\nDown\nSpace\nF9\nwait 1\n";

TEST_F(DiskFull, SettingsThatCannotBeSavedLeaveTheSavedOnesWhole) {
  Directory("Alpha | 1000 | | 1200/75 7E1 | Prestel\n");
  ASSERT_EQ(Run(kToggleAndSave).exit_code, 0);
  const std::string saved = ReadFile(videotex() / "VIDEOTEX.SYS");
  ASSERT_EQ(saved.size(), 1594u);
  ASSERT_EQ(saved[6], 'T');  // tone dialling saved
  // 1 KB a file: neither the start-up save nor F9 can write the 1594 bytes. The program goes
  // on to its quit question and ends as asked (no screen dump: it would not fit either).
  dump_ = false;
  const Outcome r =
      Run(std::string(kToggleAndSave) + "Esc\nwait 1\nF7\nEnter\n", "", "ulimit -f 1;");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(ReadFile(videotex() / "VIDEOTEX.SYS") == saved) << "the saved settings were hurt";
  EXPECT_FALSE(fs::exists(videotex() / "VIDEOTEX.$$$"));
}

// A tmpfs of its own for the home's VIDEOTEX folder, in a user and mount namespace: the
// shell text that runs the program there with the file system full, and copies the folder
// back out when it has ended. Empty where this machine lets no user mount one.
std::string FullFileSystem(const fs::path& videotex, const fs::path& seed) {
  if (std::system("unshare -rm true 2>/dev/null") != 0) return "";
  return "mount -t tmpfs -o size=256k tmpfs " + videotex.string() + " && cp -a " + seed.string() +
         "/. " + videotex.string() + "/ && (dd if=/dev/zero of=" + videotex.string() +
         "/FILLER bs=4096 2>/dev/null; true) && ";
}

TEST_F(DiskFull, SettingsOnAFullFileSystemAreRefusedWithAMessage) {
  Directory("Alpha | 1000 | | 1200/75 7E1 | Prestel\n");
  ASSERT_EQ(Run(kToggleAndSave).exit_code, 0);
  const std::string saved = ReadFile(videotex() / "VIDEOTEX.SYS");
  const fs::path seed = dir_ / "seed", out = dir_ / "out";
  fs::copy(videotex(), seed, fs::copy_options::recursive);
  fs::create_directories(out);
  const std::string mount = FullFileSystem(videotex(), seed);
  if (mount.empty()) GTEST_SKIP() << "no user may mount a file system here";
  fs::remove(dir_ / "screen.txt");
  const std::string inner =
      mount +
      Command(std::string(kToggleAndSave) + Snap("refused") + "Space\nEsc\nwait 1\nF7\nEnter\n") +
      "; rc=$?; rm -f " + videotex().string() + "/FILLER; cp -a " + videotex().string() + "/. " +
      out.string() + "/; exit $rc";
  const std::string line = "unshare -rm bash -c '" + inner + "' 2>" +
                           (dir_ / "stderr.txt").string() + " </dev/null >/dev/null";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ / "stderr.txt");
  EXPECT_TRUE(Shot("refused").Has("The settings cannot be saved.")) << Shot("refused").Text();
  EXPECT_TRUE(ReadFile(out / "VIDEOTEX.SYS") == saved) << "the saved settings were hurt";
  EXPECT_FALSE(fs::exists(out / "VIDEOTEX.$$$"));
  EXPECT_TRUE(ReadFile(out / "DATABASE.CDA") == ReadFile(seed / "DATABASE.CDA"));
}

}  // namespace
}  // namespace fault_test
