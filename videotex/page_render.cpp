/*
 * Turns the bytes of a page into a screen picture, a store dump and JSON, without a live terminal.
 * RenderPrestelPage shows the order needed: start the machine, reset the page, decode, settle the
 * last row, take the results, stop. RenderPageFile reads a file and picks the renderer by dialect.
 * The machine folder, the input position, the page and the terminal state are globals shared by
 * these steps, so only one rendering can run at a time.
 */
#include "videotex/page_render.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "display/fonts.h"
#include "display/graphics_start.h"
#include "platform/machine/host_io.h"
#include "platform/machine/clock.h"
#include "platform/machine/options.h"
#include "videotex/page_dump.h"
#include "videotex/page_json.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/teletel_render.h"
#include "videotex/terminal_state.h"

namespace fs = std::filesystem;

namespace videotex {

namespace {

const char* const kFontFiles[] = {"CGA.FNT", "TCGA.FNT", "EGA.FNT", "TEGA.FNT"};

fs::path machine_home;

// The bytes being decoded, for the identification enquiry that reads ahead in them.
const uint8_t* input = nullptr;
// The decoding loop and ReceiveFromInput advance the same position, so a byte read ahead by an
// enquiry is not decoded a second time.
size_t input_size = 0, input_pos = 0, input_limit = 0;

bool ReceiveFromInput(uint8_t& b, double seconds) {
  if (input_pos < input_size && input_pos < input_limit) {
    b = input[input_pos++];
    return true;
  }
  // Nothing more will come: the wait passes on the simulated clock.
  platform::AdvanceSimulated(uint64_t(seconds * 1e6));
  b = 0;
  return false;
}

void SendNowhere(uint8_t, double) {}

bool HasFonts(const fs::path& dir) {
  // With an error code the test does not throw; a missing folder simply counts as having no fonts.
  std::error_code ec;
  for (const char* f : kFontFiles)
    if (!fs::is_regular_file(dir / f, ec)) return false;
  return true;
}

}  // namespace

bool AdapterFromName(const std::string& name, platform::Adapter& adapter) {
  static const struct {
    const char* name;
    platform::Adapter adapter;
  } kNames[] = {{"vga", platform::Adapter::Vga},   {"ega", platform::Adapter::Ega},
                {"cga", platform::Adapter::Cga},   {"cga16", platform::Adapter::Cga16},
                {"mcga", platform::Adapter::Mcga}, {"herc", platform::Adapter::Herc}};
  // The match is exact and in lower case. On failure the caller's adapter keeps its value.
  for (const auto& n : kNames)
    if (name == n.name) {
      adapter = n.adapter;
      return true;
    }
  return false;
}

uint8_t DisplayAdapterFor(platform::Adapter adapter) {
  switch (adapter) {
    case platform::Adapter::Cga16:
      return 1;
    case platform::Adapter::Cga:
      return 2;
    case platform::Adapter::Ega:
      return 3;
    case platform::Adapter::Herc:
      return 4;
    case platform::Adapter::Vga:
      return 5;
    case platform::Adapter::Mcga:
      return 6;
  }
  return 5;
}

std::string FontFolder() {
  const std::string dir = platform::ShippedDataFolder();
  // All four fonts or none: an incomplete folder gives an empty string, and StartRenderMachine
  // then copies nothing.
  return !dir.empty() && HasFonts(dir) ? dir : "";
}

std::string StartRenderMachine(platform::Adapter adapter) {
  const std::string fonts = FontFolder();
  static std::atomic<int> serial{0};
  std::error_code ec;
  // The process number and a counter keep the folders of parallel processes and of repeated starts
  // apart.
  machine_home = fs::temp_directory_path(ec) /
                 ("kolvane-render-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  // Clears what an earlier process with the same number may have left. The next call overwrites
  // ec, so the check below concerns only the creation.
  fs::remove_all(machine_home, ec);
  fs::create_directories(machine_home, ec);
  if (ec)
    return "cannot create the temporary folder " + machine_home.string() + ": " + ec.message();
  for (const char* f : kFontFiles) {
    if (fonts.empty()) break;  // cells then show their background only
    fs::copy_file(fs::path(fonts) / f, machine_home / f, fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy " + std::string(f) + ": " + ec.message();
  }
  // Filled in before PowerOn so that the machine comes up headless, on the simulated clock and
  // with its home in the temporary folder.
  auto& o = platform::Options();
  o.home = machine_home.string();
  o.frontend = platform::FrontendKind::Headless;
  o.clock = platform::ClockKind::Simulated;
  o.adapter = adapter;
  o.keys_file.clear();
  o.snapshot_png.clear();
  o.dump_screen.clear();
  platform::PowerOn();
  terminal = TerminalState{};
  terminal.TerminalMode = kModePrestel;
  terminal.TeletelDialect = 0;
  try {
    display::RegisterDrivers();
    display::InitDisplay(DisplayAdapterFor(adapter));
  } catch (const platform::ProgramExit&) {
    // Starting graphics can end the program by exception; here that becomes an error text. The
    // machine is already stopped on this path, so the caller need not do it.
    StopRenderMachine();
    return "graphics could not be started for this adapter";
  }
  return "";
}

void StopRenderMachine() {
  platform::PowerDown(0);
  std::error_code ec;
  // The path is emptied afterwards, so a second call removes nothing.
  if (!machine_home.empty()) fs::remove_all(machine_home, ec);
  machine_home.clear();
}

void StartPrestelPage() {
  // Every page starts from a store as fresh as at program start, whatever pages were decoded
  // before in this process; the adapter's colours stay.
  uint8_t palette[8];
  std::copy(std::begin(page.Palette), std::end(page.Palette), palette);
  page = PageStore{};
  std::copy(std::begin(palette), std::end(palette), page.Palette);
  terminal.TerminalMode = kModePrestel;
  if (terminal.TeletelDialect) {  // after a Télétel page: the Prestel font again
    terminal.TeletelDialect = 0;
    display::LoadFont();
  }
  ResetPrestelDecoder();
  // Enquiries read from the bytes being decoded, and what the decoder answers is thrown away.
  prestel.EnquiryReceive = ReceiveFromInput;
  prestel.EnquirySend = SendNowhere;
  // Left set by an earlier page, this would stop DecodePrestelBytes before its first byte.
  terminal.LeaveTerminal = false;
  page.ColumnCount = 40;
  ResetPrestelEngine();
  ClearPage();
  ResetPen();
  page.pen.NarrowCells = 0;
}

// Returns how many bytes were consumed, including those an enquiry read ahead. With 100 bytes and
// a limit of 40 it is at most 40, and less when the page leaves the dialect.
size_t DecodePrestelBytes(const uint8_t* data, size_t size, size_t limit) {
  input = data;
  input_size = size;
  input_pos = 0;
  input_limit = limit;
  // A service that switches to another dialect ends the Prestel page there.
  while (input_pos < size && input_pos < limit && !terminal.LeaveTerminal)
    DecodePrestelByte(data[input_pos++]);
  const size_t taken = input_pos;
  // The buffer belongs to the caller. Forgetting it here makes a later enquiry find no input
  // instead of reading through a stale pointer.
  input = nullptr;
  input_size = input_pos = input_limit = 0;
  return taken;
}

void SettleLine() {
  IdleRedraw();
}

platform::Framebuffer TakeScreen() {
  platform::Framebuffer fb;
  platform::RenderScreen(fb);
  return fb;
}

std::string RenderPrestelPage(const std::vector<uint8_t>& bytes, platform::Adapter adapter,
                              size_t limit, RenderedPage& out) {
  // On an error the function returns before out is touched.
  const std::string error = StartRenderMachine(adapter);
  if (!error.empty()) return error;
  StartPrestelPage();
  out.bytes_decoded = DecodePrestelBytes(bytes.data(), bytes.size(), limit);
  SettleLine();
  // Everything is copied into out while the machine still runs, because StopRenderMachine powers
  // it down and deletes its folder.
  out.screen = TakeScreen();
  out.dump = PageStoreDumpText();
  out.json = PageJson();
  StopRenderMachine();
  return "";
}

namespace {

// The page files of each dialect, by extension (upper case).
struct PageFileKind {
  const char* extension;
  PageDialect dialect;
};
// Both DialectOfFile and PageFileExtensions work from this table, so a new extension needs only an
// entry here.
constexpr PageFileKind kPageFiles[] = {
    {".PRE", PageDialect::Prestel}, {".TEL", PageDialect::Teletel}, {".VDT", PageDialect::Teletel}};

}  // namespace

bool DialectOfFile(const std::string& path, PageDialect& dialect) {
  std::string ext = fs::path(path).extension().string();
  // The cast matters: toupper is undefined for negative values, which a plain char can hold for
  // bytes above 0x7F.
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const PageFileKind& k : kPageFiles)
    if (ext == k.extension) {
      dialect = k.dialect;
      return true;
    }
  return false;
}

bool DialectFromName(const std::string& name, PageDialect& dialect) {
  std::string n = name;
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (n == "prestel") {
    dialect = PageDialect::Prestel;
    return true;
  }
  if (n == "teletel" || n == "minitel") {
    dialect = PageDialect::Teletel;
    return true;
  }
  return false;
}

const std::vector<std::string>& PageFileExtensions() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> kExtensions = [] {
    std::vector<std::string> v;
    for (const PageFileKind& k : kPageFiles) v.push_back(k.extension);
    return v;
  }();
  return kExtensions;
}

PageFileResult RenderPageFile(const std::string& path, PageDialect dialect,
                              platform::Adapter adapter, size_t limit, RenderedPage& out) {
  std::string text, why;
  // A file that cannot be read is reported apart from a rendering that failed, each with its own
  // text.
  if (!platform::ReadWholeFile(path, &text, &why)) return {PageFileResult::Unreadable, why};
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  std::string error;
  switch (dialect) {
    case PageDialect::Prestel:
      error = RenderPrestelPage(bytes, adapter, limit, out);
      break;
    case PageDialect::Teletel:
      error = RenderTeletelPage(bytes, adapter, limit, out);
      break;
  }
  if (!error.empty()) return {PageFileResult::Failed, error};
  return {};
}

}  // namespace videotex
