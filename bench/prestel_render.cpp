// Decoding and drawing the whole Prestel corpus of the tree, page after page, per adapter:
// each page started as the terminal starts one (a cleared screen and page store), decoded
// and settled. Reported per page: the median and the mean over the corpus (counters
// median_us and mean_us), and pages per second (items per second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "page_corpus.h"
#include "videotex/page_render.h"

namespace {

const std::vector<bench::Page>& Corpus() {
  static const std::vector<bench::Page> pages = bench::LoadPages("prestel", ".PRE");
  return pages;
}

void Corpus(benchmark::State& state, platform::Adapter adapter) {
  const std::vector<bench::Page>& pages = Corpus();
  if (pages.empty()) {
    state.SkipWithError("no page files in the corpus");
    return;
  }
  const std::string error = videotex::StartRenderMachine(adapter);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> total_ns(pages.size(), 0.0);
  for (auto _ : state) {
    for (size_t i = 0; i < pages.size(); ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      videotex::StartPrestelPage();
      videotex::DecodePrestelBytes(pages[i].bytes.data(), pages[i].bytes.size());
      videotex::SettleLine();
      total_ns[i] +=
          double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - t0).count());
    }
  }
  videotex::StopRenderMachine();
  bench::ReportPerPage(state, pages, total_ns);
}

BENCHMARK_CAPTURE(Corpus, ega, platform::Adapter::Ega)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, vga, platform::Adapter::Vga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga, platform::Adapter::Cga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga16, platform::Adapter::Cga16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, mcga, platform::Adapter::Mcga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, herc, platform::Adapter::Herc)->Unit(benchmark::kMillisecond);

}  // namespace
