// Telesoftware against arbitrary frames: bytes reach the capture through the Prestel or the
// Télétel decoder, or straight into the buffer with every byte value and frames of any length, with
// the terminal's F5 and abort in between. After each input nothing may have been written outside
// the download folder, every name in it is a plain DOS 8.3 name, and the buffer's positions
// are within it. The first byte picks the mode. Raw: bytes FCh to FFh are the controls (FCh
// F5, FDh the abort, FEh ESC ">" and FFh ESC "?" straight into the capture), the others go to
// the decoder or the buffer. Built: the input says which frames to build with the service's
// encoder (their checks right or wrong, their fields and lengths from the input), so that the
// paths behind good checks are reached as often as the refusals.
#include "videotex/telesoftware.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/config.h"
#include "platform/hayes/telesoftware_frames.h"
#include "platform/machine/machine.h"
#include "videotex/page_render.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/teletel_decoder.h"
#include "videotex/teletel_render.h"
#include "videotex/terminal_state.h"

namespace {

namespace fs = std::filesystem;

fs::path home, download;
// How often the paths behind good checks were reached, told at the end of a run.
size_t inputs = 0, with_data = 0, completed = 0;
size_t folder_bytes = 0;  // what the download folder held after the last input
std::string sent;
bool answer_yes = false;

bool PlainDosName(const std::string& n) {
  const size_t dot = n.find('.');
  const std::string base = n.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : n.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
    return false;
  for (unsigned char c : base + ext) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string("!#$%&'()-@^_`{}~").find(char(c)) != std::string::npos;
    if (!ok) return false;
  }
  return true;
}

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "telesoftware fuzz: %s\n", what.c_str());
  std::abort();
}

void CheckState() {
  using namespace videotex;
  const TelesoftState& t = telesoft;
  if (t.TeleLength > kTeleBufferSize || t.TelePos > kTeleBufferSize + 1)
    Finding("the buffer position left the buffer");
  if (t.ReplyRepeat.size() > kReplyCapacity || t.ReplyError.size() > kReplyCapacity ||
      t.ReplyNext.size() > kReplyCapacity)
    Finding("a reply string outgrew its capacity");
  if (t.TeleFileName.size() > 12) Finding("a file name longer than 8.3");
}

void CheckFolders() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(home, ec)) {
    const std::string n = e.path().filename().string();
    if (e.is_directory()) {
      if (n != "DL") Finding("a folder appeared: " + n);
      continue;
    }
    if (n.size() < 5 || n.substr(n.size() - 4) != ".FNT")
      Finding("a file appeared outside the download folder: " + n);
  }
  size_t bytes = 0, files = 0;
  for (const auto& e : fs::directory_iterator(download, ec)) {
    const std::string n = e.path().filename().string();
    if (!e.is_regular_file() || !PlainDosName(n)) Finding("a name that is not plain: " + n);
    bytes += size_t(e.file_size(ec));
    ++files;
  }
  if (bytes > folder_bytes) ++with_data;
  folder_bytes = bytes;
  // The folder is emptied now and then so that it stays small; a file may still be open.
  if ((files > 64 || bytes > (1u << 20)) && !videotex::telesoft.FileOpen) {
    for (const auto& e : fs::directory_iterator(download, ec)) fs::remove(e.path(), ec);
    folder_bytes = 0;
  }
}

// The input read as the parameters of frames.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::string Bytes(size_t count) {
    count = std::min(count, n);
    std::string s(reinterpret_cast<const char*>(p), count);
    p += count;
    n -= count;
    return s;
  }
  // `count` bytes: up to eight from the input, repeated, so that short inputs make long
  // strings and blocks.
  std::string Pattern(size_t count) {
    std::string seed = Bytes(std::min<size_t>(count, 8));
    if (seed.empty()) seed = "a";
    std::string s;
    while (s.size() < count) s += seed;
    s.resize(count);
    return s;
  }
  std::string String() { return Pattern(Byte()); }
};

bool use_teletel = false;  // this input's bytes go to the Télétel decoder

void DecodeByte(uint8_t b) {
  if (use_teletel)
    videotex::DecodeTeletelByte(b);
  else
    videotex::DecodePrestelByte(b);
}

void Deliver(const std::string& frame, bool straight) {
  const std::string framed = platform::telesoftware::Framed(frame);
  if (straight) {
    videotex::prestel.TelesoftCapture = true;
    videotex::TeleStart();
    for (unsigned char b : frame) videotex::TeleAppend(b);
    videotex::TeleEnd();
  } else {
    for (unsigned char b : framed) DecodeByte(b);
  }
}

void Built(Reader r, bool straight) {
  namespace ts = platform::telesoftware;
  while (r.n) {
    const uint8_t op = r.Byte();
    const uint8_t faults = r.Byte();
    std::string frame;
    switch (op % 7) {
      case 0: {
        std::string a = r.String(), b = r.String(), c = r.String();
        frame = ts::ReplyCodesFrame(a, b, c);
        break;
      }
      case 1: {
        std::string a = r.String(), b = r.String();
        frame = ts::InformationFrame(a, b) + ts::ReplyCodesFrame("*00", "*01", "_");
        break;
      }
      case 2: {
        ts::HeaderFields h;
        h.name = r.String();
        h.continue_mode = r.Byte();
        h.blocks = r.Byte();
        frame = ts::HeaderFrame(h);
        if (faults & 8) frame += ts::BlockFrame(1, r.String());
        break;
      }
      case 3: {
        const size_t length = size_t(r.Byte()) << (faults & 4 ? 4 : 0);
        const std::string data = r.Pattern(length);
        frame = ts::BlockFrame(r.Byte(), data, ts::BlockFaults{bool(faults & 1), bool(faults & 2)});
        if (faults & 16) frame += ts::ReplyCodesFrame("*00", "*01", "_");
        break;
      }
      case 4:
        videotex::ProcessFrame();
        continue;
      case 5:
        videotex::TeleAbort();
        continue;
      default: {
        // A block whose length field says what the input says, whatever follows.
        ts::FrameBuilder f('B');
        f.Byte(1).Byte(0).Byte(r.Byte()).Byte(r.Byte()).String("").Check(faults & 1);
        f.Unchecked(r.String());
        frame = f.Bytes();
        break;
      }
    }
    // Now and then a frame is cut short or flipped at one byte.
    if ((faults & 0x60) == 0x20 && !frame.empty()) frame.resize(size_t(r.Byte()) % frame.size());
    if ((faults & 0x60) == 0x40 && !frame.empty())
      frame[size_t(r.Byte()) % frame.size()] ^= char(r.Byte() | 1);
    const bool was_open = videotex::telesoft.FileOpen;
    Deliver(frame, straight || (faults & 0x80));
    if (was_open && !videotex::telesoft.FileOpen && !videotex::telesoft.MoreBlocks) ++completed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string error = videotex::StartRenderMachine(platform::Adapter::Cga);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  home = platform::Options().home;
  download = home / "DL";
  fs::create_directories(download);
  core::config.DownloadDirectory = "C:\\DL\\";
  videotex::InitTelesoftware();
  std::atexit([] {
    std::fprintf(stderr,
                 "telesoftware fuzz: %zu inputs, %zu with data written, %zu files completed\n",
                 inputs, with_data, completed);
    std::error_code ec;
    fs::remove_all(home, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace videotex;
  const uint8_t mode = size ? data[0] : 0;
  use_teletel = mode & 16;
  terminal.TeletelDialect = use_teletel;
  if (use_teletel)
    StartTeletelPage();
  else
    StartPrestelPage();
  TeleReset();
  TelesoftState& t = telesoft;
  ++inputs;
  t.ReplySend = [](uint8_t b, double) {
    if (sent.size() < 4096) sent.push_back(char(b));
  };
  t.ConfirmReplace = [](const std::string&) { return answer_yes; };
  t.WaitForKey = [] {};
  sent.clear();
  const bool straight = mode & 1;
  answer_yes = mode & 2;
  if (mode & 4) {
    // A transfer already active, so that every frame end processes its frame.
    namespace ts = platform::telesoftware;
    for (unsigned char b : ts::ReplyCodesFrame("*00", "*01", "_")) TeleAppend(b);
    ProcessFrame();
  }
  if (mode & 8) {
    Built(Reader{data + 1, size - 1}, straight);
    CheckState();
    TeleCloseFile();
    CheckFolders();
    return 0;
  }
  for (size_t i = size ? 1 : 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == 0xFC) {
      ProcessFrame();
    } else if (b == 0xFD) {
      TeleAbort();
    } else if (b == 0xFE) {
      prestel.TelesoftCapture = true;
      TeleStart();
    } else if (b == 0xFF) {
      TeleEnd();
    } else if (straight) {
      TeleAppend(b);
    } else {
      DecodeByte(b);
    }
    CheckState();
  }
  TeleCloseFile();
  CheckFolders();
  return 0;
}
