// A telesoftware download as a user makes one: the real kolvane binary, headless on the
// simulated clock, dials the demo host from the shipped directory, asks for page 800 and
// fetches its file with F5. A file of that name is already in the folder, so kolvane asks
// first: the first answer no keeps the user's file and stops the transfer, the second answer
// yes fetches it, and the file is byte for byte the one the host sent. The screens with the
// question and with the end of the transfer are compared with golden pictures.
#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadAll;

class TelesoftwareSession : public e2e::ProgramTest {
 protected:
  TelesoftwareSession() : e2e::ProgramTest("tele") {}
};

TEST_F(TelesoftwareSession, FetchTheDemoHostsFileAfterSayingNoOnceToReplacingIt) {
  const fs::path file = videotex() / "KOLVANE.TXT";
  std::ofstream(file, std::ios::binary) << "the user's own notes\n";
  const std::string shot = Path("shot");
  // The start-up picture, the demo host (third entry) dialled, the welcome frame; *800# for
  // the telesoftware frame; F5. The file exists: "N" keeps it (the host is told "0_" and goes
  // to its stopped frame, kept by Alt-F7 in the page store dump). *800# and F5 again, "Y" replaces
  // it; the transfer runs to its end.
  const std::string keys =
      "wait 8\nSpace\nwait 3\nDown\nDown\nEnter\nwait 40\n"
      "\"*800\"\nEnter\nwait 25\nF5\nwait 10\nsnapshot " +
      shot +
      "-question.png\n"
      "\"N\"\nwait 20\nA-F7\nwait 3\n"
      "\"*800\"\nEnter\nwait 25\nF5\nwait 10\n\"Y\"\nwait 90\nsnapshot " +
      shot +
      "-received.png\n"
      "F7\nwait 3\nF7\nEsc\n";
  const e2e::Outcome run = Run(keys);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  EXPECT_EQ(ReadAll(file),
            ReadAll(fs::path(KOLVANE_SOURCE_DIR) / "data/demo/telesoftware/kolvane.txt"));
  // The host showed its stopped frame after the first answer (the page store dump of Alt-F7).
  EXPECT_NE(
      ReadAll(videotex() / "prestel.arr").find("T  r  a  n  s  f  e  r     s  t  o  p  p  e  d"),
      std::string::npos);
  // Nothing else was written beside the program's own files.
  for (const auto& e : fs::directory_iterator(videotex())) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "KOLVANE.TXT" || n == "prestel.arr" || n.find(".FNT") != std::string::npos ||
                n.rfind("DATABASE.", 0) == 0 || n == "PHONEBOOK.TXT" || n == "SUPPORT.DAT" ||
                n == "VIDEOTEX.SYS")
        << n;
  }
  e2e::ExpectSameAsGolden(shot + "-question.png", "telesoftware_question.png");
  e2e::ExpectSameAsGolden(shot + "-received.png", "telesoftware_received.png");
}

}  // namespace
