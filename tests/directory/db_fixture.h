// A headless machine on the simulated clock whose drive C: is a scratch folder, the directory
// engine started, and helpers that build the bytes the two file formats must hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/startup.h"
#include "directory/database.h"
#include "tests/toolkit/machine_fixture.h"

namespace db_test {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

inline int32_t Get32(const Bytes& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}

// Header record: first free, freed count, root, record length, zeros.
inline Bytes Header(int32_t first_free, int32_t freed, int32_t root, uint16_t length) {
  Bytes b(length, 0);
  Put32(b, 0, first_free);
  Put32(b, 4, freed);
  Put32(b, 8, root);
  b[12] = uint8_t(length & 0xFF);
  b[13] = uint8_t(length >> 8);
  return b;
}

struct PageItem {
  int32_t ref;
  int32_t child;
  std::string key;
};

// An index page for key length k: count, leftmost child, then the items; unused items zero.
inline Bytes IndexPage(int k, int32_t leftmost, const std::vector<PageItem>& items) {
  Bytes b(size_t(directory::IndexRecordLength(k)), 0);
  b[0] = uint8_t(items.size());
  Put32(b, 1, leftmost);
  for (size_t i = 0; i < items.size(); ++i) {
    size_t at = 5 + i * size_t(k + 9);
    Put32(b, at, items[i].ref);
    Put32(b, at + 4, items[i].child);
    b[at + 8] = uint8_t(items[i].key.size());
    for (size_t c = 0; c < items[i].key.size(); ++c) b[at + 9 + c] = uint8_t(items[i].key[c]);
  }
  return b;
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class DbTest : public kolvane_test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    directory::InitDatabase();
    core::app.HomeDirectory = "C:\\";
  }

  Bytes FileBytes(const std::string& name) const {
    std::ifstream in(home / name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteBytes(const std::string& name, const Bytes& b) const {
    std::ofstream(home / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // Record n of a file of records of length l.
  Bytes Record(const std::string& name, int32_t n, size_t l) const {
    Bytes all = FileBytes(name);
    if (all.size() < (size_t(n) + 1) * l) return {};
    return Bytes(all.begin() + long(size_t(n) * l), all.begin() + long(size_t(n + 1) * l));
  }
};

}  // namespace db_test
