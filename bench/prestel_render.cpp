// Decoding and drawing the whole Prestel corpus of the tree, page after page, per adapter:
// each page started as the terminal starts one (a cleared screen and page store), decoded
// and settled. Reported per page: the median and the mean over the corpus (counters
// median_us and mean_us), and pages per second (items per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "videotex/page_render.h"

namespace {

struct Page {
  std::string name;
  std::vector<uint8_t> bytes;
};

const std::vector<Page>& Corpus() {
  static const std::vector<Page> pages = [] {
    std::vector<Page> v;
    const std::filesystem::path dir = std::filesystem::path(KOLVANE_CORPUS_DIR) / "prestel";
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() != ".PRE") continue;
      std::ifstream in(e.path(), std::ios::binary);
      v.push_back({e.path().filename().string(),
                   {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    std::sort(v.begin(), v.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
    return v;
  }();
  return pages;
}

void Corpus(benchmark::State& state, platform::Adapter adapter) {
  const std::vector<Page>& pages = Corpus();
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
  size_t bytes = 0;
  for (const Page& p : pages) bytes += p.bytes.size();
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
  std::vector<double> per_page(pages.size());
  for (size_t i = 0; i < pages.size(); ++i)
    per_page[i] = total_ns[i] / double(state.iterations()) / 1000.0;
  std::vector<double> sorted = per_page;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  state.counters["median_us"] = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  double sum = 0;
  for (double v : per_page) sum += v;
  state.counters["mean_us"] = sum / double(n);
  state.counters["worst_us"] = sorted.back();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pages.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.SetLabel(std::to_string(pages.size()) + " pages, items/s = pages/s");
}

BENCHMARK_CAPTURE(Corpus, ega, platform::Adapter::Ega)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, vga, platform::Adapter::Vga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga, platform::Adapter::Cga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga16, platform::Adapter::Cga16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, mcga, platform::Adapter::Mcga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, herc, platform::Adapter::Herc)->Unit(benchmark::kMillisecond);

}  // namespace
