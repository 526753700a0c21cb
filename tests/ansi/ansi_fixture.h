// A machine on the simulated clock whose COM1 is a pseudo-terminal held by the test: the test
// plays the service on its far side (bytes written there arrive at the terminal, what the
// terminal sends is read back), with the support file loaded and the text screen at hand.
#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ansi/ansi_script.h"
#include "ansi/ansi_terminal.h"
#include "ansi/file_transfer.h"
#include "core/startup.h"
#include "platform/com/async_driver.h"
#include "platform/com/serial_backends.h"
#include "platform/dos/dos.h"
#include "platform/machine/memory.h"
#include "platform/video/crt.h"
#include "platform/video/video.h"
#include "tests/serial/line_fixture.h"
#include "videotex/terminal_state.h"

namespace ansi_test {

namespace fs = std::filesystem;

inline uint16_t Key(uint8_t ch) {
  return platform::KeyWord(0, ch);
}
inline uint16_t FKey(int n) {
  return platform::KeyWord(uint8_t(platform::scan::kF1 + n - 1), 0);
}
inline uint16_t CtrlFKey(int n) {
  return platform::KeyWord(uint8_t(platform::scan::kCtrlF1 + n - 1), 0);
}
inline uint16_t ExtKey(uint8_t scan) {
  return platform::KeyWord(scan, 0);
}

class AnsiTest : public testing_support::MachineTest {
 protected:
  // COM1 is the pty; other ports as given.
  void StartTerminal(const std::string& com1 = "pty") {
    Start({com1, "none", "none", "none"});
    fs::copy_file(std::string(KOLVANE_BIN_DIR) + "/data/SUPPORT.DAT",
                  home_ / "VIDEOTEX" / "SUPPORT.DAT", fs::copy_options::overwrite_existing);
    core::app.HomeDirectory = "C:\\VIDEOTEX\\";
    platform::dos::ChDir("\\VIDEOTEX");
    core::LoadSupportFile();
    if (com1 == "pty") {
      const std::string path = platform::PtyPath(platform::ComPortByNumber(1)->backend());
      far_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      ASSERT_GE(far_, 0) << path;
      termios t{};
      tcgetattr(far_, &t);
      cfmakeraw(&t);
      tcsetattr(far_, TCSANOW, &t);
    }
    ASSERT_EQ(serial::OpenPort(1, 12048), 0);
    serial::line.CurrentPort = 1;
    serial::line.ActiveLine = core::LineSettings{2400, 8, 0, 1};
    serial::line.ActiveXonXoff = false;
    serial::ApplyLineSettings();
    ansi::ansi_state = ansi::AnsiState{};
    ansi::transfer = ansi::TransferState{};
    videotex::terminal = videotex::TerminalState{};
    videotex::terminal.TerminalMode = videotex::kModeAnsi;
    platform::crt::Window(1, 1, 80, 25);
    platform::crt::SetTextAttr(7);
    platform::crt::ClrScr();
    platform::dos::WriteStdout("\x1b[0m");
    // Wait until the line shows the far side is there.
    for (int i = 0; i < 200 && !serial::CarrierDetect(1); ++i) platform::NoteEmptyPoll();
  }

  void TearDown() override {
    if (far_ >= 0) ::close(far_);
    testing_support::MachineTest::TearDown();
  }

  // The service sends.
  void Host(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(far_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += size_t(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // What the terminal sent so far.
  std::string Sent() {
    std::string out;
    for (int i = 0; i < 40; ++i) {
      platform::NoteEmptyPoll();
      char buf[4096];
      ssize_t n = ::read(far_, buf, sizeof buf);
      if (n > 0) out.append(buf, size_t(n));
      else if (i > 10 && out.size()) break;
    }
    return out;
  }
  // Receive steps until the line has been quiet for a while.
  void ReceiveAll() {
    int quiet = 0;
    for (int i = 0; i < 200000 && quiet < 40; ++i) {
      ansi::AnsiReceive();
      quiet = ansi::ansi_state.LastReceived ? 0 : quiet + 1;
    }
  }
  // Sends the bytes and lets the terminal take them all.
  void Show(const std::string& bytes) {
    Host(bytes);
    ReceiveAll();
  }

  // Keys typed at a typist's pace from now on (a field editor flushes keys typed ahead).
  void Type(const std::vector<uint16_t>& keys, double step = 0.2) {
    double t = Seconds() + 0.05;
    for (uint16_t k : keys) keys_.At(t += step, k);
  }
  // Waits (machine time) until a key is there, then lets the terminal take it.
  void KeyStep() {
    for (int i = 0; i < 100000 && !platform::KeyWaiting(); ++i) platform::NoteEmptyPoll();
    ansi::AnsiKeyboard();
  }

  static uint8_t Char(int col, int row) {
    return platform::Read8(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2));
  }
  static uint8_t Attr(int col, int row) {
    return platform::Read8(0xB800, uint16_t((row - 1) * 160 + (col - 1) * 2 + 1));
  }
  static std::string Row(int row, int col = 1, int n = 80) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(Char(col + i, row));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static void PutRow(int row, const std::string& text) {
    for (int c = 1; c <= 80; ++c) {
      platform::Write8(0xB800, uint16_t((row - 1) * 160 + (c - 1) * 2),
                       c <= int(text.size()) ? uint8_t(text[size_t(c - 1)]) : ' ');
      platform::Write8(0xB800, uint16_t((row - 1) * 160 + (c - 1) * 2 + 1), 7);
    }
  }
  // Absolute cursor, 1-based.
  static std::pair<int, int> CursorAt() {
    int c = 0, r = 0;
    platform::CursorPosition(&c, &r);
    return {c + 1, r + 1};
  }
  static void SetMainCursor(int col, int row) { ansi::ansi_state.MainCursor = {col, row}; }

  int far_ = -1;
};

}  // namespace ansi_test
