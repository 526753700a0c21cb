// Decoding and drawing the whole Prestel corpus of the tree, page after page, per adapter:
// each page started as the terminal starts one (a cleared screen and page store), decoded
// and settled. Reported per page, in processor time of the thread: the median, the mean and
// the worst over the corpus (counters median_us, mean_us, worst_us); and pages per second
// (items per second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page_corpus.h"
#include "videotex/page_render.h"

namespace {

const std::vector<bench::Page>& Corpus() {
  static const std::vector<bench::Page> pages = bench::LoadPages("prestel", ".PRE");
  return pages;
}

// The terminal's decoding of a page: the bytes, then the line falling quiet.
void DecodeAndSettle(const uint8_t* data, size_t size) {
  videotex::DecodePrestelBytes(data, size);
  videotex::SettleLine();
}

void Corpus(benchmark::State& state, platform::Adapter adapter) {
  bench::DecodeCorpus(state, adapter, Corpus(), videotex::StartPrestelPage, DecodeAndSettle);
}

BENCHMARK_CAPTURE(Corpus, ega, platform::Adapter::Ega)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, vga, platform::Adapter::Vga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga, platform::Adapter::Cga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga16, platform::Adapter::Cga16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, mcga, platform::Adapter::Mcga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, herc, platform::Adapter::Herc)->Unit(benchmark::kMillisecond);

}  // namespace
