// The kolvane program dialling services that misbehave (real peers on 127.0.0.1): a reset or a
// half-close while a capture is open, a service that never sends, a flood, a slow drip, and
// calls that never connect (refused, a name that does not resolve, an untrusted certificate,
// a TLS handshake that never ends). Each run ends on its own in a few seconds of real time;
// keys keep working throughout; the end of a call shows as the program shows it (the modem's
// NO CARRIER at the end of the page and of the capture file, the carrier mark out, the
// directory back); what was captured is complete.
#include "tests/e2e/fault_fixture.h"

namespace fault_test {
namespace {

// The runs dial the only entry of the directory; the call comes up within the first wait.
const char kDial[] = "Enter\nwait 30\n";
// Page capture to CAP.PRE, then Enter: the "#" key, which the peer waits for.
const char kCaptureThenKey[] = "F1\nwait 1\n\"cap\"\nEnter\nwait 2\nEnter\n";

class LineFaults : public KolvaneFaults {
 protected:
  // One Prestel entry dialling the peer.
  int Serve(const std::string& mode) {
    const int port = StartPeer(mode);
    Directory("Fault service | 7000 | | 1200/75 7E1 | Prestel\n");
    Phonebook("7000 tcp:127.0.0.1:" + std::to_string(port) + "\n");
    return port;
  }
};

class LineDrops : public LineFaults, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineDrops, TheCallEndsTheCaptureIsCompleteAndTheDirectoryIsBack) {
  const int port = Serve(GetParam());
  const Outcome r = Run(std::string(kDial) + kCaptureThenKey + "wait 20\n" + Snap("after") +
                        "F10\n" + Snap("info") + "Esc\nwait 1\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(r.seconds, 15);
  // The capture holds the Enter's page mark, the page the service sent after it, and to
  // the last the modem's word for the lost line.
  EXPECT_EQ(ReadFile(videotex() / "CAP.PRE"),
            std::string("\xFF\x00", 2) + kPeerPage + "\r\nNO CARRIER\r\n");
  EXPECT_TRUE(OffLineDirectory(Shot("after"))) << Shot("after").Text();
  // The keys still work: F10 shows the information page of the directory.
  EXPECT_TRUE(Shot("info").Has("Keys of the service directory")) << Shot("info").Text();
  EXPECT_TRUE(OffLineDirectory(Last()));
  EXPECT_EQ(PeerReport(port)["received"], 1);  // the one key, nothing after the line dropped
}

INSTANTIATE_TEST_SUITE_P(Peers, LineDrops, ::testing::Values("reset", "halfclose"),
                         [](const auto& param_info) { return std::string(param_info.param); });

// Services that keep the line up: one that never sends, one that floods it once the "#" key
// has gone out. The terminal still takes keys (a key goes to the service), F7 leaves it with
// the call kept, Alt-F10 hangs up and the service sees its connection closed.
class LineKept : public LineFaults, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineKept, KeysStillWorkAndTheCallIsHungUp) {
  const int port = Serve(GetParam());
  const Outcome r = Run(std::string(kDial) + "Enter\nwait 20\nF7\nwait 2\n" + Snap("left") +
                        "A-F10\nwait 3\n" + Snap("hung_up"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(r.seconds, 15);
  EXPECT_TRUE(OnLineDirectory(Shot("left"))) << Shot("left").Text();
  EXPECT_TRUE(OffLineDirectory(Shot("hung_up"))) << Shot("hung_up").Text();
  const auto report = PeerReport(port);
  EXPECT_EQ(report.at("received"), 1);
  EXPECT_EQ(report.at("caller_closed"), 1);
  // A flood at 1200 bit/s: the program took a few kilobytes; the rest stayed with the
  // service, which could not even hand the ten megabytes to its socket.
  EXPECT_LT(report.at("sent"), 8L * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Peers, LineKept, ::testing::Values("silent", "flood"),
                         [](const auto& param_info) { return std::string(param_info.param); });

TEST_F(LineFaults, ASlowDripIsCapturedWholeAndInOrder) {
  const int port = Serve("drip");
  const Outcome r = Run(std::string(kDial) + kCaptureThenKey +
                        "wait 60\nF1\nwait 3\nA-F10\nwait 3\n" + Snap("hung_up"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(r.seconds, 15);
  // The capture was stopped by F1 after the whole page had dripped in.
  EXPECT_EQ(ReadFile(videotex() / "CAP.PRE"), std::string("\xFF\x00", 2) + kPeerPage);
  EXPECT_TRUE(OffLineDirectory(Shot("hung_up"))) << Shot("hung_up").Text();
  EXPECT_EQ(PeerReport(port).at("caller_closed"), 1);
}

TEST_F(LineFaults, CallsThatNeverConnectGiveTheDirectoryBack) {
  // Sorted by name: each entry is dialled in turn from the directory, the cursor moved down
  // between them.
  const int refused = FreePort();  // nothing listens there
  const int mute = StartPeer("silent", false);
  const fs::path cert = dir_ / "cert.pem", key = dir_ / "key.pem";
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
      "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
      key.string() + " -out " + cert.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const int wss = FreePort();
  std::ofstream(dir_ / "service.sh") << "#!/bin/sh\necho secret\ncat >/dev/null\n";
  fs::permissions(dir_ / "service.sh", fs::perms::owner_all);
  peers_.push_back(std::make_unique<Peer>(std::vector<std::string>{
      "websocketd", "--port=" + std::to_string(wss), "--address=127.0.0.1", "--binary=true",
      "--loglevel=fatal", "--ssl", "--sslcert=" + cert.string(), "--sslkey=" + key.string(),
      (dir_ / "service.sh").string()}));
  WaitListening(wss);
  Directory(
      "A refused call    | 7001 | | 1200/75 7E1 | Prestel\n"
      "B unknown name    | 7002 | | 1200/75 7E1 | Prestel\n"
      "C untrusted cert  | 7003 | | 1200/75 7E1 | Teletel\n"
      "D mute TLS        | 7004 | | 1200/75 7E1 | Teletel\n");
  Phonebook("7001 tcp:127.0.0.1:" + std::to_string(refused) +
            "\n7002 telnet:no-such-host.invalid:23\n7003 wss://localhost:" + std::to_string(wss) +
            "/\n7004 wss://127.0.0.1:" + std::to_string(mute) + "/\n");
  std::string keys;
  for (int i = 0; i < 4; ++i) {
    keys += "Enter\nwait 150\n" + Snap("call" + std::to_string(i)) + "Down\n";
  }
  keys += "F10\n" + Snap("info") + "Esc\nwait 1\n";
  const Outcome r = Run(keys);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_LT(r.seconds, 20);
  for (int i = 0; i < 4; ++i) {
    const Screen s = Shot("call" + std::to_string(i));
    SCOPED_TRACE(i);
    EXPECT_TRUE(OffLineDirectory(s)) << s.Text();
    // The dialling message is gone: the directory asks for the next choice.
    EXPECT_TRUE(s.Has("Choose a service")) << s.Text();
  }
  EXPECT_TRUE(Shot("info").Has("Keys of the service directory")) << Shot("info").Text();
  EXPECT_EQ(PeerReport(mute).at("caller_closed"), 1);
}

}  // namespace
}  // namespace fault_test
