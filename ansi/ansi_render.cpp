// .ANS files replayed headless and taken as picture, dump and JSON.
#include "ansi/ansi_render.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ansi/ansi_terminal.h"
#include "core/startup.h"
#include "platform/dos/dos.h"
#include "platform/frontend/frontend.h"
#include "platform/frontend/frontends.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/machine.h"
#include "platform/video/crt.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"

namespace ansi {

namespace {

namespace fs = std::filesystem;

// Turns an .ANS file into a picture, a text dump and JSON by letting the emulated machine play it.
// The bytes, cut at their end mark, go to a temporary folder that serves as the machine's disk;
// the machine is powered on and the ANSI terminal's receive step runs until the replay ends. The
// screen is then read out three ways before power goes off. The machine's options and the serial,
// ANSI and Videotex states are globals that a render overwrites, so renders have to run one after
// another.
std::string JsonChar(char32_t c) {
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  if (c < 0x20) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
    return buf;
  }
  return platform::Utf8(c);
}

}  // namespace

// Reads the live text screen, so it has to run while the machine is still on, as RenderAnsiFile
// does.
std::string TextScreenJson() {
  int cols = 0, rows = 0;
  const std::vector<platform::TextCell> cells = platform::TextCells(&cols, &rows);
  // PC colours carry blue in bit 0 and red in bit 2, Videotex colours the reverse, so the table
  // swaps the two bits. Attribute 0x1E has foreground 6, which becomes 3 (yellow), background 1,
  // which becomes 4 (blue), and the bright bit set.
  static const int kPcToVideotex[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto flag = [](bool b) { return b ? "true" : "false"; };
  std::string out =
      "{\"dialect\": \"ansi\", \"columns\": " + std::to_string(cols) + ", \"rows\": [";
  // Stops at row 24 because row 25 is the terminal's status row, not page content.
  for (int r = 1; r <= std::min(rows, 24); ++r) {
    out += r > 1 ? ",\n  " : "\n  ";
    out += "{\"row\": " + std::to_string(r) + ", \"cells\": [";
    for (int c = 1; c <= cols; ++c) {
      // Rows and columns count from 1 but the cells lie row after row from 0: on 80 columns, row 2
      // column 1 is cell 80.
      const platform::TextCell& cell = cells[size_t((r - 1) * cols + c - 1)];
      if (c > 1) out += ", ";
      out +=
          "{\"col\": " + std::to_string(c) + ", \"code\": " + std::to_string(cell.ch) +
          ", \"char\": \"" + JsonChar(platform::Cp437ToUnicode(cell.ch)) +
          "\", \"mosaic\": false, \"separated\": false, \"fg\": " +
          std::to_string(kPcToVideotex[cell.attr & 7]) +
          ", \"bg\": " + std::to_string(kPcToVideotex[(cell.attr >> 4) & 7]) +
          ", \"height\": \"normal\", \"width\": \"normal\", \"flash\": " + flag(cell.attr & 0x80) +
          ", \"concealed\": false, \"underline\": false, \"inverse\": false, \"bright\": " +
          flag(cell.attr & 0x08) + "}";
    }
    out += "]}";
  }
  out += "\n]}\n";
  return out;
}

std::string RenderAnsiFile(const std::vector<uint8_t>& bytes, RenderedAnsi& out) {
  // Together with the process id this gives each call its own folder, even within one process.
  static std::atomic<int> serial_no{0};
  std::error_code ec;
  const fs::path home =
      fs::temp_directory_path(ec) /
      ("kolvane-ansi-render-" + std::to_string(::getpid()) + "-" + std::to_string(serial_no++));
  // Clears what an earlier process with the same id may have left; its error is not looked at,
  // since create_directories sets ec anew.
  fs::remove_all(home, ec);
  fs::create_directories(home / "VIDEOTEX", ec);
  if (ec) return "cannot create the temporary folder " + home.string() + ": " + ec.message();
  // The file up to its end-of-file mark; a page mark is what Enter at the pause makes of it.
  // An art file's SAUCE record (its last 128 bytes, "SAUCE00" first, with an optional
  // comment block before it) is a description of the file, not part of the picture.
  size_t end = bytes.size();
  if (end >= 128 && std::equal(bytes.end() - 128, bytes.end() - 121, "SAUCE00")) {
    end -= 128;
    // Byte 104 of the record holds the number of comment lines.
    const uint8_t comments = bytes[bytes.size() - 128 + 104];
    // The block is the 5-byte "COMNT" mark and 64 bytes a line. With 2 comments it takes 133
    // bytes, so a 1000-byte file ends at 872 without the record and at 739 without the block.
    const size_t block = 5 + 64 * size_t(comments);
    if (comments && end >= block &&
        std::equal(bytes.begin() + long(end - block), bytes.begin() + long(end - block) + 5,
                   "COMNT"))
      end -= block;
  }
  std::vector<uint8_t> shown;
  for (uint8_t b : std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(end))) {
    if (b == 0x1A) break;
    // The receive step takes a zero byte for "nothing arrived", so a NUL would be passed over; as
    // a form feed it reaches ShowByte, which clears the window.
    shown.push_back(b == 0 ? 0x0C : b);
  }
  out.bytes_shown = shown.size();
  {
    // The stream lives in its own block so that it is closed before the machine opens the copy.
    std::ofstream f(home / "VIDEOTEX" / "REPLAY.ANS", std::ios::binary);
    f.write(reinterpret_cast<const char*>(shown.data()), std::streamsize(shown.size()));
    if (!f) return "cannot write the temporary copy of the file";
  }
  // The options are global and may hold a caller's settings, so those that matter here are set or
  // emptied before PowerOn.
  auto& o = platform::Options();
  o.home = home.string();
  o.frontend = platform::FrontendKind::Headless;
  o.clock = platform::ClockKind::Simulated;
  o.adapter = platform::Adapter::Vga;
  o.keys_file.clear();
  o.snapshot_png.clear();
  o.dump_screen.clear();
  o.com[0] = o.com[1] = o.com[2] = o.com[3] = "none";
  platform::PowerOn();
  // A file that ends inside a sequence meets the replay's end: Enter, an hour later, goes on.
  platform::LoadKeyScriptText("wait 3600\nEnter\nwait 3600\nEnter\n");
  std::string error;
  try {
    core::app.HomeDirectory = "C:\\VIDEOTEX\\";
    platform::dos::ChDir("\\VIDEOTEX");
    // Fresh states keep a previous render's insert mode, cursor or leave request out of this one.
    serial::line = serial::LineState{};
    ansi_state = AnsiState{};
    videotex::terminal = videotex::TerminalState{};
    // In this mode an ESC % switch sequence makes ParseEscape set LeaveAnsiTerminal, which ends
    // the loop below.
    videotex::terminal.TerminalMode = videotex::kModeAnsi;
    serial::line.ReplayFile = platform::dos::Open("REPLAY.ANS", platform::dos::Mode::Read);
    // Thrown rather than returned, so that the machine is still powered down and the folder
    // removed.
    if (serial::line.ReplayFile < 0) throw std::runtime_error("cannot open the temporary copy");
    serial::line.ReplayOn = true;
    platform::dos::WriteStdout("\x1b[0;37;40m");
    platform::crt::Window(1, 1, 80, 25);
    platform::crt::SetTextAttr(0x07);
    platform::crt::ClrScr();
    // Calls the receive step directly instead of AnsiTerminal, so no keyboard step or script runs.
    // One pass handles a byte, or a whole sequence when that byte is ESC.
    while (serial::line.ReplayOn && !platform::dos::AtEof(serial::line.ReplayFile) &&
           !serial::line.LeaveAnsiTerminal)
      AnsiReceive();
    platform::crt::Window(1, 1, 80, 25);
    // Row 25 is the terminal's status row: a notice the replay put there is not the file's.
    if (!serial::line.ReplayOn) ClearStatus();
    platform::dos::Close(serial::line.ReplayFile);
    serial::line.ReplayOn = false;
  } catch (const platform::PowerOff&) {
    error = "";  // the replay waited for a key that never came: the screen stands as it is
  } catch (const std::exception& e) {
    error = e.what();
  }
  toolkit::SetCursorShape(2);  // a picture of the page, not of the cursor
  // Reached after a failure too, so out is filled even when an error text is returned.
  platform::RenderScreen(out.screen);
  out.dump = platform::ScreenDumpText();
  out.json = TextScreenJson();
  platform::PowerDown(0);
  // The overload with ec does not throw, and a folder that cannot be removed does not turn the
  // render into a failure.
  fs::remove_all(home, ec);
  return error;
}

bool IsAnsiFileName(const std::string& name) {
  // Keeps substr in range; ".ans" alone is just long enough and counts as a match.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // toupper is undefined for negative values, which a plain char above 0x7F can be.
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".ANS";
}

int RenderAnsiOutputs(const std::vector<uint8_t>& bytes, const std::string& png,
                      const std::string& dump, const std::string& json) {
  RenderedAnsi r;
  const std::string error = RenderAnsiFile(bytes, r);
  // A failed replay writes none of the outputs, whereas a failed output below leaves the others to
  // be tried.
  if (!error.empty()) {
    std::fprintf(stderr, "kolvane-render: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  auto text = [&](const std::string& path, const std::string& content) {
    if (path.empty()) return;
    std::ofstream f(path, std::ios::binary);
    f << content;
    // Closed before the test so that an error in flushing the last bytes shows in the stream
    // state.
    f.close();
    if (!f) {
      std::fprintf(stderr, "kolvane-render: cannot write %s\n", path.c_str());
      status = 1;
    }
  };
  if (!png.empty() && !platform::WritePng(png, r.screen)) {
    std::fprintf(stderr, "kolvane-render: cannot write %s\n", png.c_str());
    status = 1;
  }
  text(dump, r.dump);
  text(json, r.json);
  return status;
}

}  // namespace ansi
