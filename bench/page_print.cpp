// What printing a page costs on the host: the bit image and the PCL print of a Prestel page on
// EGA, CGA and Hercules (every pixel read back through video memory or the video BIOS, every
// byte through int 17h or the DOS device into the spool), and the preview the spool makes of
// each job when it ends (read by its own reader, encoded as PNG, written beside the job).
#include "print/page_print.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/config.h"
#include "core/startup.h"
#include "platform/dos/printer.h"
#include "platform/dos/printout.h"
#include "platform/machine/machine.h"
#include "videotex/page_render.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A machine with the page on its screen and a spool on LPT1.
bool ShowPage(platform::Adapter adapter, benchmark::State& state) {
  platform::Options().lpt[0] = "spool";
  if (!videotex::StartRenderMachine(adapter).empty()) {
    state.SkipWithError("graphics could not be started");
    return false;
  }
  fs::copy_file(fs::path(KOLVANE_DATA_BUILD_DIR) / "SUPPORT.DAT",
                fs::path(platform::Options().home) / "SUPPORT.DAT",
                fs::copy_options::overwrite_existing);
  core::app.HomeDirectory = "C:\\";
  core::LoadSupportFile();
  print::InitPrinter();
  const std::string page =
      ReadAll(fs::path(KOLVANE_CORPUS_DIR) / "prestel" / "nxtel-telstar-live-main-index.PRE");
  videotex::StartPrestelPage();
  videotex::DecodePrestelBytes(reinterpret_cast<const uint8_t*>(page.data()), page.size());
  videotex::SettleLine();
  return true;
}

const platform::Adapter kAdapters[] = {platform::Adapter::Ega, platform::Adapter::Cga,
                                       platform::Adapter::Herc};

// Arg 0: the adapter; arg 1: 0 bit image, 1 PCL.
void BM_Print(benchmark::State& state) {
  if (!ShowPage(kAdapters[state.range(0)], state)) return;
  for (auto _ : state) {
    const bool ok = state.range(1) == 0 ? print::PrintBitImage(false, 1, 0) : print::PrintPcl();
    if (!ok) state.SkipWithError("the print failed");
    state.PauseTiming();
    platform::PrinterInit(0);  // the job ends and its preview is written, outside the timing
    state.ResumeTiming();
  }
  videotex::StopRenderMachine();
}
BENCHMARK(BM_Print)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"adapter(ega,cga,herc)", "pcl"})
    ->Unit(benchmark::kMillisecond);

// The preview of a finished job: arg 0 as above, arg 1: 0 bit image, 1 PCL.
void BM_Preview(benchmark::State& state) {
  if (!ShowPage(kAdapters[state.range(0)], state)) return;
  if (state.range(1) == 0)
    print::PrintBitImage(false, 1, 0);
  else
    print::PrintPcl();
  platform::PrinterInit(0);
  const std::string job =
      (fs::path(platform::Options().home) / "PRINTOUT" / "LPT1-001.PRN").string();
  size_t png_bytes = 0;
  for (auto _ : state) {
    const platform::PreviewResult r = platform::WritePreview(job);
    if (r.files.empty()) state.SkipWithError(r.error.c_str());
    png_bytes = r.files.empty() ? 0 : fs::file_size(r.files[0]);
  }
  state.counters["png_bytes"] = double(png_bytes);
  videotex::StopRenderMachine();
}
BENCHMARK(BM_Preview)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"adapter(ega,cga,herc)", "pcl"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
