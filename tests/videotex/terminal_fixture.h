// The Videotex terminal on a machine on the simulated clock, with a viewdata service of the
// test's own (tests/videotex/peers/viewdata_peer.py) on the far end of COM1: a program on the
// exec: back end (the carrier is up while it runs), or a TCP listener the built-in modem
// calls. Keys are typed when the screen or the service has reached a given state, so the
// tests do not depend on how fast the peer runs in real time.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/startup.h"
#include "display/cell_renderer.h"
#include "display/graphics_start.h"
#include "display/pen_stack.h"
#include "display/status_row.h"
#include "modem/dialling.h"
#include "modem/profiles.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "tests/loopback.h"
#include "tests/serial/line_fixture.h"
#include "toolkit/keys.h"
#include "videotex/logon_script.h"
#include "videotex/page_files.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"
#include "videotex/videotex_terminal.h"

namespace videotex::testing {

// A plan step that never came true within its machine time.
struct PlanTimeout {
  std::string step;
};

// Keys typed when a condition holds: each step waits for its condition (checked at every
// machine poll), then types its keys. A step still waiting after `limit` seconds of machine
// time ends the run with PlanTimeout.
class KeyPlan : public platform::EventSource {
 public:
  using Condition = std::function<bool()>;
  KeyPlan& When(std::string name, Condition c, std::vector<std::string> keys, double limit = 120) {
    steps_.push_back({std::move(name), std::move(c), std::move(keys), limit});
    return *this;
  }
  // Keys after a pause of machine time.
  KeyPlan& After(double seconds, std::vector<std::string> keys) {
    return When(
        "pause", [this, seconds] { return Now() - since_ >= seconds; }, std::move(keys));
  }
  KeyPlan& Then(std::vector<std::string> keys) {
    return When(
        "then", [] { return true; }, std::move(keys));
  }
  bool Done() const { return next_ >= steps_.size() && queue_.empty(); }
  // Machine time (seconds) at which each step's keys went in.
  std::vector<double> fired;

  uint64_t NextDeadline() const override {
    return Done() && queue_.empty() ? UINT64_MAX : platform::NowMicros() + 20000;
  }
  // Machine seconds after which a run ends with PlanTimeout even when every step was taken
  // (a terminal that does not end by itself).
  double total_limit = 600;
  void Pump() override {
    if (busy_) return;
    if (Now() > total_limit) throw PlanTimeout{"the end of the run"};
    // Keys go in one at a time, 50 ms apart and into an empty buffer, as typed: the field
    // editors empty the keyboard before they read.
    if (!queue_.empty()) {
      if (platform::KeyBufferCount() == 0 && Now() - last_push_ >= 0.05) {
        platform::PushKey(queue_.front());
        queue_.erase(queue_.begin());
        last_push_ = Now();
        if (queue_.empty()) started_ = since_ = Now();
      }
      return;
    }
    if (Done()) return;
    busy_ = true;
    Step& s = steps_[next_];
    if (started_ < 0) started_ = since_ = Now();
    if (s.condition()) {
      for (const std::string& k : s.keys) {
        if (k.size() > 1 && k.front() == '"') {
          for (size_t i = 1; i + 1 < k.size(); ++i)
            queue_.push_back(platform::KeyForChar(uint8_t(k[i])));
        } else {
          queue_.push_back(*platform::KeyByName(k));
        }
      }
      fired.push_back(Now());
      ++next_;
      started_ = since_ = Now();
    } else if (Now() - started_ > s.limit) {
      busy_ = false;
      throw PlanTimeout{s.name};
    }
    busy_ = false;
  }
  bool Typing() const { return !queue_.empty(); }

 private:
  static double Now() { return double(platform::NowMicros()) / 1e6; }
  struct Step {
    std::string name;
    Condition condition;
    std::vector<std::string> keys;
    double limit;
  };
  std::vector<Step> steps_;
  size_t next_ = 0;
  double started_ = -1, since_ = 0, last_push_ = -1;
  bool busy_ = false;
  std::vector<uint16_t> queue_;
};

inline std::string PeerScript() {
  return std::string(KOLVANE_SOURCE_DIR) + "/tests/videotex/peers/viewdata_peer.py";
}

class TerminalTest : public testing_support::MachineTest {
 protected:
  // Page i of the service (1-based) as a file for the peer.
  void Page(int i, const std::string& bytes) {
    WriteHostFile("page" + std::to_string(i) + ".bin", bytes);
    pages_.push_back("--page '" + HostFile("page" + std::to_string(i) + ".bin") + "'");
  }
  void Trigger(const std::string& text, const std::string& answer) {
    const std::string f = "trigger" + std::to_string(triggers_.size()) + ".bin";
    WriteHostFile(f, answer);
    triggers_.push_back("--trigger '" + text + "=" + HostFile(f) + "'");
  }
  std::string PeerArgs(const std::string& extra) const {
    std::string a = "--log '" + HostFile("peer.log") + "'";
    for (const auto& p : pages_) a += " " + p;
    for (const auto& t : triggers_) a += " " + t;
    return a + " " + extra;
  }

  // The machine with the peer on COM1 (exec: back end), the program's modules as the
  // terminal needs them, and the line open at 1200 bit/s with the carrier up.
  void StartWithPeer(const std::string& extra = "") {
    Start({"exec:python3 '" + PeerScript() + "' " + PeerArgs(extra)});
    PrepareProgram();
    serial::line.CurrentPort = 1;
    ASSERT_EQ(serial::OpenPort(1, 12048), 0);
    serial::line.ActiveLine = core::LineSettings{1200, 8, 0, 1};
    serial::ApplyLineSettings();
    for (int i = 0; i < 2000 && !serial::CarrierDetect(1); ++i) platform::Delay(10);
    ASSERT_TRUE(serial::CarrierDetect(1));
    // Machine time runs far ahead of the peer's real time: wait (in real time, the machine
    // polled meanwhile) until the peer is up and has sent its first page.
    for (int i = 0; i < 1000 && !pages_.empty() && !PeerSent("page1"); ++i) {
      platform::Poll();
      ::usleep(5000);
    }
    if (!pages_.empty()) {
      ASSERT_TRUE(PeerSent("page1"));
    }
    terminal.TerminalMode = kModePrestel;
  }

  // The machine with the built-in modem on COM1 and a call to its demo service, which runs
  // inside the machine on machine time and echoes what it is sent.
  void StartWithDemoCall() {
    Start({"modem"});
    PrepareProgram();
    WriteHostFile("VIDEOTEX/PHONEBOOK.TXT", "1000 demo\n");
    modem::SetFixedTexts();
    modem::SelectModem();
    ASSERT_EQ(serial::line.CurrentPort, 1);
    serial::line.ModemLine = core::LineSettings{1200, 8, 0, 1};
    modem::DialEntry({"1000", "", "28102"});
    ASSERT_TRUE(serial::CarrierDetect(1));
  }

  // What the program sends goes to the serial log RS232.LOG as "<b>"; the machine time at
  // which a text first stands there.
  void LogSends() {
    serial::line.SerialLog = platform::dos::Create("RS232.LOG");
    serial::line.SerialLogOn = serial::line.SerialLog >= 0;
  }
  std::string SendLog() const { return ReadHostFile("VIDEOTEX/RS232.LOG"); }

  // The machine with the built-in modem on COM1, the peer listening on 127.0.0.1, and a call
  // to it through the modem, as the directory makes one.
  void StartWithModemCall(const std::string& extra = "", const std::string& script = "") {
    const int port = peer_test::FreePort();
    peer_ = ::fork();
    if (peer_ == 0) {
      const std::string cmd = "exec python3 '" + PeerScript() + "' " + PeerArgs(extra) +
                              " --listen " + std::to_string(port);
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(peer_, 0);
    for (int i = 0; i < 500 && PeerLog().find("L listening") == std::string::npos; ++i)
      ::usleep(10000);
    ASSERT_NE(PeerLog().find("L listening"), std::string::npos);
    Start({"modem"});
    PrepareProgram();
    modem::SetFixedTexts();
    modem::SelectModem();
    ASSERT_EQ(serial::line.CurrentPort, 1);
    serial::line.ModemLine = core::LineSettings{1200, 8, 0, 1};
    terminal.TerminalMode = kModeNone;
    modem::DialEntry({"127*0*0*1#" + std::to_string(port), script, "28102"});
    ASSERT_TRUE(serial::CarrierDetect(1));
  }

  void PrepareProgram() {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(KOLVANE_BIN_DIR) / "data";
    for (const char* f : {"CGA.FNT", "TCGA.FNT", "EGA.FNT", "TEGA.FNT", "SUPPORT.DAT"})
      fs::copy_file(data / f, home_ / "VIDEOTEX" / f, fs::copy_options::overwrite_existing);
    platform::dos::ChDir("\\VIDEOTEX");
    core::app = core::AppState{};
    core::app.HomeDirectory = "C:\\VIDEOTEX\\";
    core::LoadSupportFile();
    core::config.DisplayAdapter = 5;  // VGA
    toolkit::keys = toolkit::KeyState{};
    terminal = TerminalState{};
    page = PageStore{};
    page_files = PageFileState{};
    script = ScriptState{};
    modem::call = modem::CallState{};
    screens::ResetMainScreenState();
    display::status_row = display::StatusRowState{};
    display::ResetPenStack();
    display::InitRenderer();
    display::RegisterDrivers();
    InitVideotexEngine();
    platform::AddEventSource(&plan_);
  }

  void TearDown() override {
    platform::RemoveEventSource(&plan_);
    MachineTest::TearDown();
    if (peer_ > 0) {
      ::kill(peer_, SIGTERM);
      ::waitpid(peer_, nullptr, 0);
    }
  }

  // Runs the terminal until it ends; false (with the step named) when the plan got stuck.
  bool RunTerminal() {
    try {
      RunVideotexTerminal();
    } catch (const PlanTimeout& t) {
      ADD_FAILURE() << "the plan step \"" << t.step << "\" never came true";
      return false;
    }
    return true;
  }

  std::string PeerLog() const { return ReadHostFile("peer.log"); }
  // Everything the peer received, as bytes.
  std::string PeerReceived() const {
    std::string out, line;
    std::istringstream in(PeerLog());
    while (std::getline(in, line)) {
      if (line.rfind("R ", 0) != 0) continue;
      for (size_t i = 2; i + 1 < line.size(); i += 2)
        out.push_back(char(std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    return out;
  }
  // The same once the peer's log has stopped growing: the peer runs in real time and may
  // still be taking in the last keys when the terminal has ended on machine time.
  std::string SettledPeerReceived() const {
    std::string last = PeerLog();
    for (int quiet = 0, i = 0; quiet < 4 && i < 500; ++i) {
      ::usleep(20000);
      std::string now = PeerLog();
      quiet = now == last ? quiet + 1 : 0;
      last = std::move(now);
    }
    return PeerReceived();
  }
  bool PeerSent(const std::string& label) const {
    return PeerLog().find("S " + label + "\n") != std::string::npos;
  }

  // A row of the page store as text (attribute cells as spaces).
  static std::string Row(int row, int last = 40) {
    std::string s;
    for (int c = 1; c <= last; ++c) {
      const uint8_t ch = page.Char(c, row);
      s += ch > 0x7F ? ' ' : char(ch);
    }
    return s;
  }
  static bool PageShows(const std::string& text) {
    for (int r = 1; r <= 24; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }

  KeyPlan plan_;
  std::vector<std::string> pages_, triggers_;
  pid_t peer_ = -1;
};

}  // namespace videotex::testing
