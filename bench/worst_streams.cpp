// The streams a service can send that cost the most: 100 000 form feeds, 100 000 ESC "6" /
// ESC "7" pairs (each one a fresh page of the other width), and a mixed stream of 80- and
// 40-column pages with double height (50 000 times: ESC "6", a double-height yellow line of
// two letters, ESC "7", the same line; 100 000 fresh pages and 100 000 double-height rows
// drawn with the row below). One iteration decodes the whole stream; the time is per stream.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page_corpus.h"
#include "videotex/page_render.h"

namespace {

std::vector<uint8_t> FormFeeds() {
  return std::vector<uint8_t>(100000, 0x0C);
}

std::vector<uint8_t> WidthPairs() {
  std::vector<uint8_t> s;
  for (int i = 0; i < 100000; ++i) s.insert(s.end(), {0x1B, '6', 0x1B, '7'});
  return s;
}

std::vector<uint8_t> MixedWidthAndHeight() {
  std::vector<uint8_t> s;
  for (int i = 0; i < 50000; ++i)
    for (uint8_t width : {uint8_t('6'), uint8_t('7')})
      s.insert(s.end(), {0x1B, width, 0x1B, 'M', 0x1B, 'C', 'A', 'B', 0x0D, 0x0A});
  return s;
}

void DecodeAndSettle(const uint8_t* data, size_t size) {
  videotex::DecodePrestelBytes(data, size);
  videotex::SettleLine();
}

void Stream(benchmark::State& state, platform::Adapter adapter, std::vector<uint8_t> (*make)()) {
  bench::DecodeStream(state, adapter, make(), videotex::StartPrestelPage, DecodeAndSettle);
}

#define STREAMS(name, adapter)                                                            \
  BENCHMARK_CAPTURE(Stream, form_feeds_##name, adapter, &FormFeeds)                       \
      ->Unit(benchmark::kMillisecond);                                                    \
  BENCHMARK_CAPTURE(Stream, width_pairs_##name, adapter, &WidthPairs)                     \
      ->Unit(benchmark::kMillisecond);                                                    \
  BENCHMARK_CAPTURE(Stream, mixed_80_double_height_##name, adapter, &MixedWidthAndHeight) \
      ->Unit(benchmark::kMillisecond)

STREAMS(ega, platform::Adapter::Ega);
STREAMS(cga, platform::Adapter::Cga);
STREAMS(herc, platform::Adapter::Herc);

}  // namespace
