// A page on the screen of a headless machine (simulated clock, a chosen adapter, the support
// file loaded, the printer module started) with the machine's printer ports behind it, and
// what a test needs to look at the jobs: their bytes, their previews, the screen's colours.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/startup.h"
#include "platform/dos/printer.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"
#include "print/page_print.h"
#include "tests/corpus.h"
#include "videotex/page_render.h"
#include "videotex/teletel_render.h"

namespace print_test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Sha256(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

struct Page {
  const char* dialect;  // "prestel" or "teletel"
  const char* file;     // in the corpus
};
constexpr Page kPrestelPage{"prestel", "nxtel-telstar-live-main-index.PRE"};
constexpr Page kTeletelPage{"teletel", "bwanafr-3610_vdts_meteo.vdt"};

class PrintFixture {
 public:
  // Switches the machine on with the adapter and the printer ports, loads the messages.
  void Start(platform::Adapter adapter, const char* lpt1 = "spool", const char* lpt2 = "none") {
    auto& o = platform::Options();
    o.lpt[0] = lpt1;
    o.lpt[1] = lpt2;
    o.lpt[2] = "none";
    const std::string error = videotex::StartRenderMachine(adapter);
    ASSERT_EQ(error, "");
    started_ = true;
    fs::copy_file(std::string(KOLVANE_BIN_DIR) + "/data/SUPPORT.DAT",
                  fs::path(o.home) / "SUPPORT.DAT", fs::copy_options::overwrite_existing);
    core::app.HomeDirectory = "C:\\";
    core::LoadSupportFile();
    print::InitPrinter();
    jobs_.clear();
    platform::AddPrintJobSink([this](const platform::PrintJob& j) { jobs_.push_back(j); });
  }
  void Stop() {
    if (started_) videotex::StopRenderMachine();
    started_ = false;
  }

  fs::path Home() const { return platform::Options().home; }
  fs::path Spool() const { return Home() / "PRINTOUT"; }

  // Decodes a page from its bytes as the terminal receives it.
  static void Show(bool teletel, const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (teletel) {
      videotex::StartTeletelPage();
      videotex::DecodeTeletelBytes(data, bytes.size());
    } else {
      videotex::StartPrestelPage();
      videotex::DecodePrestelBytes(data, bytes.size());
      videotex::SettleLine();
    }
  }

  // Ends the jobs that are open, as the quiet time would, and gives the jobs finished so far.
  const std::vector<platform::PrintJob>& FinishJobs() {
    for (int p = 0; p < platform::kPrinterPorts; ++p) platform::PrinterInit(p);
    return jobs_;
  }

  // Keys for a status-row question, waiting in the keyboard buffer.
  static void Type(const std::vector<std::string>& names) {
    for (const std::string& n : names) platform::PushKey(*platform::KeyByName(n));
  }

  // The colour of a screen pixel as the video BIOS reads it (EGA/VGA and CGA), or 1 for a lit
  // and 0 for a dark Hercules pixel as the monitor shows it.
  static uint8_t ScreenColour(int x, int y) {
    if (platform::Video().hercules_graphics) {
      static platform::Framebuffer fb;
      static uint64_t seen = ~0ull;
      if (seen != platform::VideoWriteCount()) {
        platform::RenderScreen(fb);
        seen = platform::VideoWriteCount();
      }
      return (fb.pixels[size_t(y) * size_t(fb.width) + size_t(x)] & 0xFFFFFF) != 0;
    }
    platform::Regs r;
    r.ax = 0x0D00;
    r.cx = uint16_t(x);
    r.dx = uint16_t(y);
    platform::Intr(0x10, r);
    return r.al();
  }

 protected:
  std::vector<platform::PrintJob> jobs_;
  bool started_ = false;
};

}  // namespace print_test
