// A Prestel session of the real kolvane binary against a viewdata host written independently
// of it (tests/e2e/peers/viewdata_host.py, serving frames of the corpus) on 127.0.0.1: the user
// dials the host from the directory through the built-in modem, whose phonebook the test fills
// with a tcp: or a telnet: entry, keys *91#, # and PgUp, and writes the page store dump. The
// terminal's screen and dump are compared with what kolvane-render makes of the same frames
// read from their files, so the terminal is tested against bytes it did not make itself.
#include "platform/frontend/frontend.h"
#include "tests/e2e/program_fixture.h"
#include "tests/peer_process.h"
#include "tests/png_pixels.h"
#include "videotex/page_render.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadAll;

std::string Corpus(const std::string& name) {
  return std::string(KOLVANE_CORPUS_DIR) + "/prestel/" + name;
}

// What kolvane-render makes of a frame file: the page store dump and the screen as a PNG.
videotex::RenderedPage Reference(const std::string& file) {
  const std::string bytes = ReadAll(Corpus(file));
  videotex::RenderedPage out;
  EXPECT_EQ(videotex::RenderPrestelPage({bytes.begin(), bytes.end()}, platform::Adapter::Vga,
                                        SIZE_MAX, out),
            "");
  return out;
}

class ViewdataHostSession : public e2e::ProgramTest {
 protected:
  ViewdataHostSession() : e2e::ProgramTest("host") {}
  // A directory with the one service, and the phonebook entry that reaches it.
  void Prepare(const std::string& target) {
    Seed({{"Test viewdata host", "7001"}});
    Phonebook("7001  " + target + "   # the tests' own viewdata host\n");
  }
  void Session(const std::string& kind) {
    const int port = peer_test::FreePort();
    const std::string log = (dir_ / "host.log").string();
    std::vector<std::string> argv = {"python3",
                                     KOLVANE_SOURCE_DIR "/tests/e2e/peers/viewdata_host.py",
                                     "--port",
                                     std::to_string(port),
                                     "--log",
                                     log,
                                     "0=" + Corpus("nxtel-telstar-live-main-index.PRE"),
                                     "91=" + Corpus("nxtel-telstar-live-91a-testpage.PRE"),
                                     "2=" + Corpus("nxtel-telstar-2a.PRE")};
    if (kind == "telnet") argv.push_back("--telnet");
    peer_test::Peer host(argv);
    peer_test::WaitListening(port);
    Prepare(kind + ":127.0.0.1:" + std::to_string(port));
    // The picture, then Enter on the one entry of the directory: the host's first frame comes
    // at the call's speed; then *91#, # (Enter), the frame before (PgUp) and the dump.
    const std::string keys = "wait 8\nSpace\nwait 3\nEnter\nwait 30\nsnapshot " +
                             (dir_ / "index.png").string() +
                             "\n\"*91\"\nEnter\nwait 20\nEnter\nwait 20\nPgUp\nwait 20\n"
                             "A-F7\nwait 3\nsnapshot " +
                             (dir_ / "back.png").string() + "\nA-F10\nwait 3\nF7\nEsc\n";
    const e2e::Outcome run = Run(keys);
    ASSERT_EQ(run.exit_code, 0) << run.err;

    // The host saw the keys as a Prestel terminal sends them, and routed on them.
    std::string seen;
    std::istringstream lines(ReadAll(log));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("page ", 0) == 0 || line.rfind("key ", 0) == 0) seen += line + "\n";
    EXPECT_NE(seen.find("page 0\nkey 2A\nkey 39\nkey 31\nkey 5F\npage 91\nkey 5F\npage 2\n"
                        "key 2A\nkey 5F\npage 91\n"),
              std::string::npos)
        << seen;
    if (kind == "telnet") {
      EXPECT_NE(ReadAll(log).find("option DO 0"), std::string::npos);
    }
    // The frames decoded as kolvane-render decodes the files: the first frame on the screen,
    // the last one in the page store dump.
    const videotex::RenderedPage index = Reference("nxtel-telstar-live-main-index.PRE");
    const videotex::RenderedPage back = Reference("nxtel-telstar-live-91a-testpage.PRE");
    EXPECT_TRUE(ReadAll(videotex() / "prestel.arr") == back.dump);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = kolvane_test::ReadPngPixels(dir_ / "index.png", w, h);
    ASSERT_EQ(w, index.screen.width);
    ASSERT_EQ(h, index.screen.height);
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
      differing += shown[i] != (index.screen.pixels[i] & 0x00FFFFFF);
    EXPECT_EQ(differing, 0u) << "the terminal's screen differs from the render of the frame";
  }
};

TEST_F(ViewdataHostSession, OverPlainTcp) {
  Session("tcp");
}

TEST_F(ViewdataHostSession, OverTelnet) {
  Session("telnet");
}

}  // namespace
