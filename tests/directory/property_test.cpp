// The B-tree against a sorted multiset: thousands of random inserts, removals, searches and
// steps, with the tree's invariants (key order, at least ten items in every page below the
// root, all leaves at one depth, every page in the tree or free) checked after each.
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "directory/database.h"
#include "tests/directory/db_fixture.h"

namespace {

using namespace directory;

struct Param {
  const char* name;
  bool equal_keys;
  int key_length;
  int ops;
  uint32_t seed;
};

class PropertyTest : public db_test::DbTest, public ::testing::WithParamInterface<Param> {};

// Item order of the engine: unsigned bytes, a prefix first, then (with equal keys) the
// reference.
struct Less {
  bool with_ref;
  bool operator()(const IndexItem& a, const IndexItem& b) const {
    int c = std::memcmp(a.key.data(), b.key.data(), std::min(a.key.size(), b.key.size()));
    if (c != 0) return c < 0;
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
    return with_ref && a.ref < b.ref;
  }
};

TEST_P(PropertyTest, AgreesWithASortedMultiset) {
  const Param p = GetParam();
  std::mt19937 rng(p.seed);
  std::set<IndexItem, Less> model(Less{p.equal_keys});
  KeyIndex x;
  CreateKeyIndex(x, "C:\\P.CIX", uint8_t(p.key_length), p.equal_keys);

  // Keys from a small alphabet so that equal keys and shared prefixes are common; some are
  // longer than the key length and are cut.
  auto random_key = [&] {
    std::string k(1 + rng() % (p.key_length + 5), ' ');
    const char* letters = p.equal_keys ? "ABCD\x82\xFF" : "ABCDEFGH\x82\xFF";
    const size_t common = p.equal_keys ? 4 : 8;
    for (char& c : k) c = letters[rng() % (rng() % 8 == 0 ? common + 2 : common)];
    if (rng() % 3 == 0) k = k.substr(0, 1 + rng() % 3);
    return k;
  };
  auto cut = [&](std::string k) {
    if (k.size() > size_t(p.key_length)) k.resize(size_t(p.key_length));
    return k;
  };
  auto random_item = [&]() -> IndexItem {
    auto it = model.begin();
    std::advance(it, long(rng() % model.size()));
    return *it;
  };
  std::vector<IndexItem> items;
  int max_depth = 0;
  int steps_checked = 0;
  for (int op = 0; op < p.ops; ++op) {
    // Grow during the first half, shrink during the second: the tree goes up to three levels
    // and back down to nothing.
    const bool growing = op < p.ops / 2;
    const int roll = int(rng() % 100);
    int32_t ref = 1 + int32_t(rng() % 5000);
    std::string key;
    SCOPED_TRACE("operation " + std::to_string(op));
    if (roll < (growing ? 55 : 25) || model.empty()) {
      key = random_key();
      IndexItem want{cut(key), ref};
      bool fresh = model.find(want) == model.end();
      InsertKey(x, ref, key);
      ASSERT_EQ(db.DbSuccess, fresh);
      ASSERT_EQ(key, want.key);
      if (fresh) model.insert(want);
    } else if (roll < (growing ? 80 : 75)) {
      IndexItem victim = random_item();
      key = victim.key;
      ref = p.equal_keys ? victim.ref : 0;
      RemoveKey(x, ref, key);
      ASSERT_TRUE(db.DbSuccess);
      ASSERT_EQ(ref, victim.ref);
      model.erase(victim);
    } else if (roll < 83) {
      key = random_key();
      IndexItem absent{cut(key), ref};
      if (model.count(absent)) continue;
      RemoveKey(x, ref, key);
      ASSERT_FALSE(db.DbSuccess);
    } else if (roll < 90) {
      // LocateAtLeast, then a few steps either way.
      key = random_key();
      auto it = model.lower_bound(IndexItem{cut(key), 0});
      LocateAtLeast(x, ref, key);
      ASSERT_EQ(db.DbSuccess, it != model.end());
      if (it == model.end()) continue;
      ASSERT_EQ(key, it->key);
      ASSERT_EQ(ref, it->ref);
      int n = int(rng() % 25);
      bool forward = rng() % 2;
      for (int s = 0; s < n; ++s) {
        std::string k;
        int32_t r = 0;
        if (forward) {
          StepForward(x, r, k);
          ++it;
          if (it == model.end()) {
            ASSERT_FALSE(db.DbSuccess);
            break;
          }
        } else {
          StepBack(x, r, k);
          if (it == model.begin()) {
            ASSERT_FALSE(db.DbSuccess);
            break;
          }
          --it;
        }
        ASSERT_TRUE(db.DbSuccess);
        ASSERT_EQ(k, it->key);
        ASSERT_EQ(r, it->ref);
        ++steps_checked;
        max_depth = std::max(max_depth, x.levels);
      }
    } else if (roll < 97) {
      // LocateKey of an existing key finds the first of its equal items.
      IndexItem target = random_item();
      key = target.key;
      LocateKey(x, ref, key);
      ASSERT_TRUE(db.DbSuccess);
      ASSERT_EQ(ref, model.lower_bound(IndexItem{target.key, 0})->ref);
    } else {
      // Close and open again: what is on disk is the same tree.
      CloseKeyIndex(x);
      OpenKeyIndex(x, "C:\\P.CIX", uint8_t(p.key_length), p.equal_keys);
      ASSERT_TRUE(db.DbSuccess);
    }
    ASSERT_EQ(CheckKeyIndex(x, &items), "");
    ASSERT_EQ(items.size(), model.size());
    ASSERT_TRUE(std::equal(items.begin(), items.end(), model.begin()));
  }
  EXPECT_GE(max_depth, 3);  // the tree had three levels
  EXPECT_GT(steps_checked, 1000);
  CloseKeyIndex(x);
}

INSTANTIATE_TEST_SUITE_P(Engine, PropertyTest,
                         ::testing::Values(Param{"EqualKeys30", true, 30, 4000, 1},
                                           Param{"UniqueKeys30", false, 30, 4000, 2},
                                           Param{"EqualKeys3", true, 3, 3000, 3},
                                           Param{"UniqueKeys6", false, 6, 5000, 4}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
