// ASCII/ANSI sessions of the real kolvane binary, headless on the simulated clock, dialled from
// the directory through the built-in modem: a bulletin board that the project did not write
// (inetutils' telnetd running a login-less board script) reached by a telnet: phonebook entry,
// and the chat layout against a service on a tcp: entry.
#include "tests/e2e/program_fixture.h"
#include "tests/peer_process.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadAll;

// Row r (1-25) of a text dump.
std::string DumpRow(const std::string& dump, int r) {
  std::istringstream in(dump);
  std::string line;
  for (int i = 1; i <= r && std::getline(in, line); ++i) {
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

class AnsiSession : public e2e::ProgramTest {
 protected:
  AnsiSession() : e2e::ProgramTest("ansi") {}
  // A directory with one ASCII/ANSI service at 2400 bit/s, 8N1, and its phonebook entry.
  void Prepare(const std::string& target) {
    Seed({{"Test board", "7002", "", "48101"}});
    Phonebook("7002  " + target + "\n");
  }
};

// Start-up picture, then Enter on the one entry of the directory.
const char kDial[] = "wait 8\nSpace\nwait 3\nEnter\nwait 20\n";

TEST_F(AnsiSession, BulletinBoardBehindTelnetd) {
  const char* telnetd = "/usr/sbin/telnetd";
  if (!fs::exists(telnetd)) GTEST_SKIP() << "inetutils-telnetd is not installed";
  const fs::path run = dir_ / "board-run.sh";
  std::ofstream(run) << "#!/bin/sh\nexec '" KOLVANE_SOURCE_DIR "/tests/e2e/peers/ansi_board.sh' '"
                     << (dir_ / "board.log").string() << "'\n";
  fs::permissions(run, fs::perms::owner_all);
  const int port = peer_test::FreePort();
  peer_test::Peer host({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                        "EXEC:" + std::string(telnetd) + " -h -E " + run.string() + ",nofork"});
  peer_test::WaitListening(port);
  Prepare("telnet:127.0.0.1:" + std::to_string(port));
  // The board answers in real time: each screen is waited for by what it shows last. The keys
  // typed meanwhile queue up on the line, and the board reads them one after the other.
  RunToTheEnd(std::string(kDial) + "waitfor 30 \"Choice:\"\nsnapshot " + Path("menu.txt") +
              "\n1\nwaitfor 30 \"Press a key\"\nsnapshot " + Path("bulletin.txt") +
              "\nx\n2\n\"hello board\"\nEnter\nwaitfor 30 \"You said: hello board\"\nsnapshot " +
              Path("echo.txt") + "\ng\nwaitfor 30 \"Test board\"\nsnapshot " + Path("after.txt") +
              "\n");
  const std::string menu = ReadAll(dir_ / "menu.txt");
  EXPECT_EQ(DumpRow(menu, 1), "  kolvane test board") << menu;
  EXPECT_EQ(DumpRow(menu, 3), "  [1] Bulletins");
  EXPECT_EQ(DumpRow(menu, 7), "Choice:");
  // The colours came through the console's ANSI driver: yellow on blue, bright green, cyan.
  std::istringstream in(menu);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 26u + 7u);
  EXPECT_EQ(lines[26].substr(4, 2), "1E");  // row 1, column 3
  EXPECT_EQ(lines[28].substr(4, 2), "0A");  // row 3, column 3: "[1]"
  EXPECT_EQ(lines[32].substr(0, 2), "03");  // row 7: "Choice:"
  const std::string bulletin = ReadAll(dir_ / "bulletin.txt");
  EXPECT_NE(bulletin.find("Bulletin 1: the board is up."), std::string::npos) << bulletin;
  EXPECT_EQ(DumpRow(bulletin, 5).substr(9, 1), "*");  // ESC[5;10H
  const std::string echo = ReadAll(dir_ / "echo.txt");
  EXPECT_NE(echo.find("You said: hello board"), std::string::npos) << echo;
  const std::string log = ReadAll(dir_ / "board.log");
  EXPECT_NE(log.find("key 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("line hello board\n"), std::string::npos) << log;
  // Goodbye: the board hung up, the carrier dropped, the directory is back.
  const std::string after = ReadAll(dir_ / "after.txt");
  EXPECT_EQ(after.find("You said"), std::string::npos) << after;
}

TEST_F(AnsiSession, ChatLayoutKeepsEachSideInItsRows) {
  // The service waits for the first byte, then sends thirty lines, then takes what comes.
  const int port = peer_test::FreePort();
  const std::string log = (dir_ / "chat.log").string();
  const fs::path service = dir_ / "chat-service.sh";
  std::ofstream(service) << "#!/bin/sh\nhead -c 1 >/dev/null\nfor i in $(seq 1 30); do printf "
                            "'service line %d\\r\\n' $i; done\nexec cat >'"
                         << log << "'\n";
  fs::permissions(service, fs::perms::owner_all);
  peer_test::Peer host({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                        "EXEC:" + service.string()});
  peer_test::WaitListening(port);
  Prepare("tcp:127.0.0.1:" + std::to_string(port));
  std::string keys = std::string(kDial) + "F4\nwait 1\n";
  for (int i = 1; i <= 14; ++i) keys += "\"my line " + std::to_string(i) + "\"\nEnter\nwait 1\n";
  keys += "wait 5\nsnapshot " + Path("chat.png") + "\nF4\nwait 1\nA-F10\nwait 5\n";
  RunToTheEnd(keys);
  const std::string dump = ReadAll(dir_ / "chat.txt");
  for (int r = 1; r <= 11; ++r) {
    const std::string row = DumpRow(dump, r);
    EXPECT_TRUE(row.empty() || row.rfind("my line ", 0) == 0) << "row " << r << ": " << row;
  }
  EXPECT_EQ(DumpRow(dump, 10), "my line 14") << dump;
  EXPECT_EQ(DumpRow(dump, 12), std::string(80, '-'));
  for (int r = 13; r <= 23; ++r)
    EXPECT_EQ(DumpRow(dump, r).rfind("service line ", 0), 0u) << "row " << r << ": " << dump;
  EXPECT_EQ(DumpRow(dump, 23), "service line 30");
  // Local echo and the added line feed went on with the layout.
  EXPECT_NE(ReadAll(log).find("y line 1\r\nmy line 2\r\n"), std::string::npos) << ReadAll(log);
}

}  // namespace
