// Calls through the built-in modem to a viewdata host written independently of kolvane
// (tests/e2e/peers/viewdata_host.py, a Python program of the tests' own) that serves real
// frames of the corpus on 127.0.0.1, over plain TCP and over telnet with its option
// negotiation: the frames arrive byte for byte, decode into the page store, and the keys a
// Prestel terminal sends route on the host. The host runs in real time while the machine runs
// on the simulated clock; every wait is bounded.
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/platform/com/serial_fixture.h"
#include "tests/peer_process.h"
#include "videotex/page_render.h"
#include "videotex/page_store.h"

namespace serial_test {
namespace {

std::string CorpusFile(const std::string& name) {
  return std::string(KOLVANE_CORPUS_DIR) + "/prestel/" + name;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The frames the host serves, by page number, in the order # walks through them.
const char* const kPages[][2] = {{"0", "nxtel-telstar-live-main-index.PRE"},
                                 {"91", "nxtel-telstar-live-91a-testpage.PRE"},
                                 {"2", "nxtel-telstar-2a.PRE"}};

std::string Page(const std::string& number) {
  for (const auto& p : kPages)
    if (number == p[0]) return Slurp(CorpusFile(p[1]));
  return "";
}

class IndependentHost : public Machine {
 protected:
  bool Telnet() const { return kind_ == "telnet"; }
  void StartHost() {
    port_ = peer_test::FreePort();
    log_ = (home_ / "host.log").string();
    std::vector<std::string> argv = {
        "python3", KOLVANE_SOURCE_DIR "/tests/e2e/peers/viewdata_host.py",
        "--port",  std::to_string(port_),
        "--log",   log_};
    if (Telnet()) argv.push_back("--telnet");
    for (const auto& p : kPages) argv.push_back(std::string(p[0]) + "=" + CorpusFile(p[1]));
    host_ = std::make_unique<peer_test::Peer>(argv);
    peer_test::WaitListening(port_);
  }
  // The host's log once it holds `want` (real time, bounded; the machine keeps going).
  std::string LogWith(const std::string& want) {
    std::string log;
    for (int i = 0; i < 300; ++i) {
      log = Slurp(log_);
      if (log.find(want) != std::string::npos) break;
      platform::Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return log;
  }
  // A frame, read until its last bytes have come.
  std::string Receive(const std::string& frame) {
    return ReadUntil(1, frame.substr(frame.size() - 12), 120);
  }

  void Session();

  std::string kind_;  // tcp or telnet
  int port_ = 0;
  std::string log_;
  std::unique_ptr<peer_test::Peer> host_;
};

// The frames arrive whole, decode, and keys route.
void IndependentHost::Session() {
  StartHost();
  PowerOn();
  ASSERT_EQ(Open(1), 0);
  ASSERT_EQ(SetParam(1, 1, 5), 0);
  Command(1, "ATE0", 1);
  std::ofstream(home_ / "VIDEOTEX" / "PHONEBOOK.TXT")
      << "7001  " << kind_ << ":127.0.0.1:" << port_ << "   # the tests' viewdata host\n";
  Send(1, "ATDT7001\r");
  std::string r = ReadUntil(1, "CONNECT 2400\r\n", 30);
  ASSERT_NE(r.find("CONNECT 2400"), std::string::npos) << r;
  // The first frame, byte for byte: nothing of the telnet layer shows on the line.
  std::vector<std::string> received;
  received.push_back(Receive(Page("0")));
  EXPECT_EQ(received.back(), Page("0"));
  // *91# with the # as the terminal sends it, then # for the next page, then *# back.
  Send(1, "*91_");
  received.push_back(Receive(Page("91")));
  EXPECT_EQ(received.back(), Page("91"));
  Send(1, "_");
  received.push_back(Receive(Page("2")));
  EXPECT_EQ(received.back(), Page("2"));
  Send(1, "*_");
  received.push_back(Receive(Page("91")));
  EXPECT_EQ(received.back(), Page("91"));
  std::string log = LogWith("key 2A\nkey 5F\npage 91\n");  // the *# at the end
  EXPECT_NE(log.find("key 2A\nkey 39\nkey 31\nkey 5F\npage 91\n"), std::string::npos) << log;
  EXPECT_NE(log.find("key 5F\npage 2\n"), std::string::npos) << log;
  if (Telnet()) {
    // kolvane asked for BINARY both ways and took the host's ECHO and SUPPRESS-GO-AHEAD.
    for (const char* o : {"option WILL 0", "option DO 0", "option DO 1", "option DO 3"})
      EXPECT_NE(log.find(o), std::string::npos) << o << "\n" << log;
  }
  // Hang up: the host sees the caller go.
  ReadFor(1, 1.1);
  Send(1, "+++");
  ReadFor(1, 1.5);
  EXPECT_EQ(Command(1, "ATH", 1), "\r\nOK\r\n");
  EXPECT_NE(LogWith("close").find("close"), std::string::npos);
  platform::PowerDown(0);

  // What arrived decodes as the terminal shows it: the main index and the test page.
  videotex::RenderedPage index, test_page;
  ASSERT_EQ(videotex::RenderPrestelPage({received[0].begin(), received[0].end()},
                                        platform::Adapter::Vga, SIZE_MAX, index),
            "");
  ASSERT_EQ(videotex::RenderPrestelPage({received[1].begin(), received[1].end()},
                                        platform::Adapter::Vga, SIZE_MAX, test_page),
            "");
  EXPECT_NE(index.dump, test_page.dump);
  // Row 2 of the main index holds its title, as the store dump's first section shows.
  EXPECT_NE(index.dump.find("  M  a  i  n     I  n  d  e  x"), std::string::npos);
}

TEST_F(IndependentHost, OverPlainTcp) {
  kind_ = "tcp";
  Session();
}

TEST_F(IndependentHost, OverTelnet) {
  kind_ = "telnet";
  Session();
}

}  // namespace
}  // namespace serial_test
