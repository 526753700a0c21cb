// Decoding and drawing the whole Télétel corpus of the tree, page after page, per adapter, as
// the Prestel corpus is in prestel_render.cpp: each page started as the terminal starts one
// and decoded (a Télétel page is drawn cell by cell as it arrives). Reported per page: the
// median, mean and worst time, and pages per second (items per second). Then the Télétel
// streams that cost the most: 100 000 form feeds, rows of double-size characters repeated
// with REP, and zone delimiters written in front of a full row of text, which recolours and
// redraws the row each time.
#include "videotex/teletel_render.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page_corpus.h"
#include "videotex/page_render.h"

namespace {

const std::vector<bench::Page>& Corpus() {
  static const std::vector<bench::Page> pages = bench::LoadPages("teletel", ".vdt");
  return pages;
}

void Decode(const uint8_t* data, size_t size) {
  videotex::DecodeTeletelBytes(data, size);
}

void Corpus(benchmark::State& state, platform::Adapter adapter) {
  bench::DecodeCorpus(state, adapter, Corpus(), videotex::StartTeletelPage, Decode);
}

std::vector<uint8_t> FormFeeds() {
  return std::vector<uint8_t>(100000, 0x0C);
}

// 2 000 pages of 11 rows of 20 double-size characters (REP), each row starting with US.
std::vector<uint8_t> DoubleSizeRows() {
  std::vector<uint8_t> s;
  for (int page = 0; page < 2000; ++page) {
    s.push_back(0x0C);
    for (int row = 2; row <= 24; row += 2)
      s.insert(s.end(), {0x1F, uint8_t(0x40 + row), 0x41, 0x1B, 0x4F, uint8_t('A' + row % 26), 0x12,
                         0x40 + 19});
  }
  return s;
}

// A row of 39 letters, then 20 000 times a new background delimiter written at its first
// column: every time the 39 cells after it take the new zone and are drawn again.
std::vector<uint8_t> ZoneRecolours() {
  std::vector<uint8_t> s = {0x1F, 0x41, 0x42};
  for (int i = 0; i < 39; ++i) s.push_back(uint8_t('a' + i % 26));
  for (int i = 0; i < 20000; ++i)
    s.insert(s.end(), {0x1F, 0x41, 0x41, 0x1B, uint8_t(0x50 + i % 8), 0x20});
  return s;
}

void Stream(benchmark::State& state, platform::Adapter adapter, std::vector<uint8_t> (*make)()) {
  bench::DecodeStream(state, adapter, make(), videotex::StartTeletelPage, Decode);
}

BENCHMARK_CAPTURE(Corpus, ega, platform::Adapter::Ega)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, vga, platform::Adapter::Vga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga, platform::Adapter::Cga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, cga16, platform::Adapter::Cga16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, mcga, platform::Adapter::Mcga)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Corpus, herc, platform::Adapter::Herc)->Unit(benchmark::kMillisecond);

#define STREAMS(name, adapter)                                                 \
  BENCHMARK_CAPTURE(Stream, form_feeds_##name, adapter, &FormFeeds)            \
      ->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK_CAPTURE(Stream, double_size_rows_##name, adapter, &DoubleSizeRows) \
      ->Unit(benchmark::kMillisecond);                                         \
  BENCHMARK_CAPTURE(Stream, zone_recolours_##name, adapter, &ZoneRecolours)    \
      ->Unit(benchmark::kMillisecond)

STREAMS(ega, platform::Adapter::Ega);
STREAMS(cga, platform::Adapter::Cga);
STREAMS(herc, platform::Adapter::Herc);

}  // namespace
