// Decoding and drawing a typical Prestel page per adapter: bytes per second of the stream and
// pages per second (reported as items per second).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "videotex/page_render.h"

namespace {

std::vector<uint8_t> ReadPage(const std::string& name) {
  std::ifstream in(std::string(KOLVANE_CORPUS_DIR) + "/prestel/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void DecodeAndDraw(benchmark::State& state, platform::Adapter adapter, const char* file) {
  const std::vector<uint8_t> bytes = ReadPage(file);
  if (bytes.empty()) {
    state.SkipWithError("page file missing");
    return;
  }
  const std::string error = videotex::StartRenderMachine(adapter);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    videotex::StartPrestelPage();
    videotex::DecodePrestelBytes(bytes.data(), bytes.size());
    videotex::SettleLine();
  }
  videotex::StopRenderMachine();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.SetLabel(std::string(file) + ", pages/s = items/s");
}

// A full-screen mosaic art page and a text page with colours and double height.
const char kArt[] = "nxtel-art-Horsenburger.PRE";
const char kText[] = "nxtel-telstar-live-main-index.PRE";

BENCHMARK_CAPTURE(DecodeAndDraw, ega_art, platform::Adapter::Ega, kArt);
BENCHMARK_CAPTURE(DecodeAndDraw, vga_art, platform::Adapter::Vga, kArt);
BENCHMARK_CAPTURE(DecodeAndDraw, cga_art, platform::Adapter::Cga, kArt);
BENCHMARK_CAPTURE(DecodeAndDraw, cga16_art, platform::Adapter::Cga16, kArt);
BENCHMARK_CAPTURE(DecodeAndDraw, herc_art, platform::Adapter::Herc, kArt);
BENCHMARK_CAPTURE(DecodeAndDraw, ega_text, platform::Adapter::Ega, kText);
BENCHMARK_CAPTURE(DecodeAndDraw, cga_text, platform::Adapter::Cga, kText);
BENCHMARK_CAPTURE(DecodeAndDraw, herc_text, platform::Adapter::Herc, kText);

}  // namespace
