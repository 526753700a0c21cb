// The page files of one dialect in the tree's corpus, and the per-page figures the corpus
// benchmarks report (median, mean and worst processor time of a page, pages and bytes per
// second).
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "videotex/page_render.h"

namespace bench {

struct Page {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The files of corpus/<dialect> with the extension, by name.
inline std::vector<Page> LoadPages(const std::string& dialect, const std::string& extension) {
  std::vector<Page> v;
  const std::filesystem::path dir = std::filesystem::path(KOLVANE_CORPUS_DIR) / dialect;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != extension) continue;
    std::ifstream in(e.path(), std::ios::binary);
    v.push_back({e.path().filename().string(),
                 {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
  }
  std::sort(v.begin(), v.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
  return v;
}

// The processor time of this thread: a page's own cost, whatever else the machine runs.
inline double ThreadCpuNanos() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// total_ns[i]: the time page i took over all iterations.
inline void ReportPerPage(benchmark::State& state, const std::vector<Page>& pages,
                          const std::vector<double>& total_ns) {
  size_t bytes = 0;
  for (const Page& p : pages) bytes += p.bytes.size();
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

// Every page decoded on a machine with the adapter, each started as the terminal starts one:
// start() before its bytes, decode(bytes, size) for them.
inline void DecodeCorpus(benchmark::State& state, platform::Adapter adapter,
                         const std::vector<Page>& pages, void (*start)(),
                         void (*decode)(const uint8_t*, size_t)) {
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
      const double t0 = ThreadCpuNanos();
      start();
      decode(pages[i].bytes.data(), pages[i].bytes.size());
      total_ns[i] += ThreadCpuNanos() - t0;
    }
  }
  videotex::StopRenderMachine();
  ReportPerPage(state, pages, total_ns);
}

// One stream decoded whole per iteration; bytes per second.
inline void DecodeStream(benchmark::State& state, platform::Adapter adapter,
                         const std::vector<uint8_t>& bytes, void (*start)(),
                         void (*decode)(const uint8_t*, size_t)) {
  const std::string error = videotex::StartRenderMachine(adapter);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    start();
    decode(bytes.data(), bytes.size());
  }
  videotex::StopRenderMachine();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace bench
