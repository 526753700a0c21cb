// The engine's two file formats byte for byte, the free chain, the B-tree's search and steps
// with and without equal keys, the page cache, and the fatal errors of damaged files.
#include "directory/database.h"

#include <random>

#include "directory/directory_files.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "screens/fatal_error.h"
#include "tests/directory/db_fixture.h"

namespace {

using namespace directory;
using db_test::Bytes;
using db_test::Concat;
using db_test::Header;
using db_test::IndexPage;
using db_test::PageItem;

constexpr int kIndexLen = 785;

class EngineTest : public db_test::DbTest {
 protected:
  // Inserts the keys with references 1, 2, ... into x.
  static void InsertAll(KeyIndex& x, const std::vector<std::string>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
      int32_t ref = int32_t(i + 1);
      std::string k = keys[i];
      InsertKey(x, ref, k);
      ASSERT_TRUE(db.DbSuccess) << keys[i];
    }
  }
  // Every item from the first on.
  static std::vector<IndexItem> Forward(KeyIndex& x) {
    std::vector<IndexItem> v;
    ResetPosition(x);
    int32_t ref = 0;
    std::string key;
    for (StepForward(x, ref, key); db.DbSuccess; StepForward(x, ref, key)) v.push_back({key, ref});
    return v;
  }
  static std::vector<IndexItem> Backward(KeyIndex& x) {
    std::vector<IndexItem> v;
    ResetPosition(x);
    int32_t ref = 0;
    std::string key;
    for (StepBack(x, ref, key); db.DbSuccess; StepBack(x, ref, key)) v.push_back({key, ref});
    return v;
  }
  static std::string Key(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "K%02d", i);
    return b;
  }
};

TEST_F(EngineTest, NewDirectoryIsTwoOneRecordFiles) {
  OpenDirectory();
  CloseDirectory();
  EXPECT_EQ(FileBytes("DATABASE.CDA"), Header(-1, 0, 0, 159));
  EXPECT_EQ(FileBytes("DATABASE.CIX"), Header(-1, 0, 0, 785));

  // The first key: page 1 becomes the root, the file two records.
  KeyIndex x;
  OpenKeyIndex(x, "C:\\DATABASE.CIX", 30, true);
  ASSERT_TRUE(db.DbSuccess);
  int32_t ref = 1;
  std::string key = "KOLVANE DEMO";
  InsertKey(x, ref, key);
  CloseKeyIndex(x);
  EXPECT_EQ(FileBytes("DATABASE.CIX"),
            Concat({Header(-1, 0, 1, 785), IndexPage(30, 0, {{1, 0, "KOLVANE DEMO"}})}));
}

TEST_F(EngineTest, TwentyOneAscendingKeysSplitIntoARootOverTwoLeaves) {
  KeyIndex x;
  CreateKeyIndex(x, "C:\\T.CIX", 30, true);
  std::vector<std::string> keys;
  for (int i = 1; i <= 21; ++i) keys.push_back(Key(i));
  InsertAll(x, keys);
  CloseKeyIndex(x);
  std::vector<PageItem> left, right;
  for (int i = 1; i <= 10; ++i) left.push_back({i, 0, Key(i)});
  for (int i = 12; i <= 21; ++i) right.push_back({i, 0, Key(i)});
  // The leaf keeps page 1, the right half is page 2, the new root page 3.
  EXPECT_EQ(FileBytes("T.CIX"),
            Concat({Header(-1, 0, 3, kIndexLen), IndexPage(30, 0, left), IndexPage(30, 0, right),
                    IndexPage(30, 1, {{11, 2, "K11"}})}));
}

TEST_F(EngineTest, IndexPagesUseTheStrideOfTheirKeyLength) {
  KeyIndex x;
  CreateKeyIndex(x, "C:\\S.IDX", 4, false);
  EXPECT_EQ(x.file.record_length, 20 * 13 + 5);
  int32_t ref = 7;
  std::string key = "ABCDEFG";
  InsertKey(x, ref, key);
  EXPECT_EQ(key, "ABCD");
  ref = 3;
  key = "AB";
  InsertKey(x, ref, key);
  CloseKeyIndex(x);
  EXPECT_EQ(FileBytes("S.IDX"),
            Concat({Header(-1, 0, 1, 265), IndexPage(4, 0, {{3, 0, "AB"}, {7, 0, "ABCD"}})}));
}

TEST_F(EngineTest, FreeChainReusesTheLastFreedRecordFirst) {
  RecordFile f;
  CreateRecordFile(f, "C:\\R.DAT", 20);
  ASSERT_TRUE(db.DbSuccess);
  for (int i = 1; i <= 8; ++i) {
    Bytes data(20, uint8_t('a' + i));
    data[0] = data[1] = data[2] = data[3] = 0;
    int32_t n = 0;
    InsertRecord(f, n, data.data());
    EXPECT_EQ(n, i);
  }
  FreeRecord(f, 5);
  FreeRecord(f, 7);
  EXPECT_EQ(LiveRecordCount(f), 6);
  FlushRecordFile(f);
  Bytes file = FileBytes("R.DAT");
  ASSERT_EQ(file.size(), 9u * 20);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 20), Header(7, 2, 0, 20));
  EXPECT_EQ(db_test::Get32(file, 7 * 20), 5);   // 7 links to 5
  EXPECT_EQ(db_test::Get32(file, 5 * 20), -1);  // 5 ends the chain
  std::vector<int32_t> chain;
  EXPECT_TRUE(ReadFreeChain(f, chain));
  EXPECT_EQ(chain, (std::vector<int32_t>{7, 5}));

  Bytes data(20, 'z');
  int32_t n = 0;
  InsertRecord(f, n, data.data());
  EXPECT_EQ(n, 7);
  InsertRecord(f, n, data.data());
  EXPECT_EQ(n, 5);
  InsertRecord(f, n, data.data());
  EXPECT_EQ(n, 9);
  EXPECT_EQ(LiveRecordCount(f), 9);
  CloseRecordFile(f);
  Bytes again = FileBytes("R.DAT");
  ASSERT_EQ(again.size(), 10u * 20);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 20), Header(-1, 0, 0, 20));
  EXPECT_EQ(Bytes(again.begin() + 140, again.begin() + 160), data);
}

TEST_F(EngineTest, EqualKeysAreFoundInReferenceOrder) {
  KeyIndex x;
  CreateKeyIndex(x, "C:\\E.CIX", 30, true);
  // 45 equal keys spread over several pages, between neighbours on both sides.
  std::vector<int32_t> refs;
  for (int i = 0; i < 45; ++i) refs.push_back(1000 - 7 * i);
  std::shuffle(refs.begin(), refs.end(), std::mt19937(5));
  for (int i = 0; i < 30; ++i) {
    int32_t r = 5000 + i;
    std::string k = "AB" + Key(i);
    InsertKey(x, r, k);
    r = 6000 + i;
    k = "ABD" + Key(i);
    InsertKey(x, r, k);
  }
  for (int32_t r : refs) {
    std::string k = "ABC";
    InsertKey(x, r, k);
    ASSERT_TRUE(db.DbSuccess);
  }
  // The same item again is refused; the same key with another reference is not.
  int32_t r = refs[3];
  std::string k = "ABC";
  InsertKey(x, r, k);
  EXPECT_FALSE(db.DbSuccess);

  std::sort(refs.begin(), refs.end());
  int32_t ref = 0;
  std::string key = "ABC";
  LocateKey(x, ref, key);
  ASSERT_TRUE(db.DbSuccess);
  EXPECT_EQ(key, "ABC");
  EXPECT_EQ(ref, refs[0]);
  for (size_t i = 1; i < refs.size(); ++i) {
    StepForward(x, ref, key);
    ASSERT_TRUE(db.DbSuccess);
    EXPECT_EQ(key, "ABC");
    EXPECT_EQ(ref, refs[i]);
  }
  StepForward(x, ref, key);
  EXPECT_EQ(key, "ABD" + Key(0));

  // Removing one of them takes key and reference.
  ref = refs[10];
  key = "ABC";
  RemoveKey(x, ref, key);
  EXPECT_TRUE(db.DbSuccess);
  ref = refs[10];
  key = "ABC";
  RemoveKey(x, ref, key);
  EXPECT_FALSE(db.DbSuccess);
  EXPECT_EQ(CheckKeyIndex(x), "");
  CloseKeyIndex(x);
}

TEST_F(EngineTest, WithoutEqualKeysTheKeyAloneSelects) {
  KeyIndex x;
  CreateKeyIndex(x, "C:\\U.CIX", 10, false);
  InsertAll(x, {"MANGO", "APPLE", "PEAR"});
  int32_t ref = 99;
  std::string key = "APPLE";
  InsertKey(x, ref, key);
  EXPECT_FALSE(db.DbSuccess);  // the key is there, whatever the reference
  ref = 0;
  key = "PEAR";
  LocateKey(x, ref, key);
  EXPECT_TRUE(db.DbSuccess);
  EXPECT_EQ(ref, 3);
  StepBack(x, ref, key);
  EXPECT_EQ(key, "MANGO");
  ref = 0;
  key = "MANGO";
  RemoveKey(x, ref, key);
  EXPECT_TRUE(db.DbSuccess);
  EXPECT_EQ(ref, 1);  // the reference comes back
  EXPECT_EQ(Forward(x), (std::vector<IndexItem>{{"APPLE", 2}, {"PEAR", 3}}));
  CloseKeyIndex(x);
}

TEST_F(EngineTest, LocateAtLeastAndStepsAtBothEnds) {
  for (bool equal : {true, false}) {
    SCOPED_TRACE(equal ? "equal keys" : "unique keys");
    KeyIndex x;
    CreateKeyIndex(x, "C:\\L.CIX", 30, equal);
    std::vector<std::string> keys;
    for (int i = 10; i < 80; ++i) keys.push_back(Key(i));
    InsertAll(x, keys);

    int32_t ref = 0;
    std::string key = "Z";  // above all keys
    LocateAtLeast(x, ref, key);
    EXPECT_FALSE(db.DbSuccess);
    StepForward(x, ref, key);  // the failed search left no position: the first item
    EXPECT_TRUE(db.DbSuccess);
    EXPECT_EQ(key, Key(10));

    key = "A";  // below all keys
    LocateAtLeast(x, ref, key);
    EXPECT_TRUE(db.DbSuccess);
    EXPECT_EQ(key, Key(10));
    EXPECT_EQ(ref, 1);
    key = "";
    LocateAtLeast(x, ref, key);
    EXPECT_EQ(key, Key(10));

    key = "K455";  // between K45 and K46
    LocateAtLeast(x, ref, key);
    EXPECT_EQ(key, Key(46));
    StepBack(x, ref, key);
    EXPECT_EQ(key, Key(45));
    key = Key(33);  // exactly
    LocateAtLeast(x, ref, key);
    EXPECT_EQ(key, Key(33));
    EXPECT_EQ(ref, 24);
    StepForward(x, ref, key);
    EXPECT_EQ(key, Key(34));

    // Past the last item the step fails and clears the position; the next one starts over.
    key = Key(79);
    LocateKey(x, ref, key);
    ASSERT_TRUE(db.DbSuccess);
    StepForward(x, ref, key);
    EXPECT_FALSE(db.DbSuccess);
    StepForward(x, ref, key);
    EXPECT_TRUE(db.DbSuccess);
    EXPECT_EQ(key, Key(10));
    StepBack(x, ref, key);
    EXPECT_FALSE(db.DbSuccess);
    StepBack(x, ref, key);
    EXPECT_EQ(key, Key(79));

    std::vector<IndexItem> fwd = Forward(x), back = Backward(x);
    ASSERT_EQ(fwd.size(), 70u);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(fwd, back);
    CloseKeyIndex(x);
  }
}

TEST_F(EngineTest, LongKeysAreCutBeforeAnyComparison) {
  KeyIndex x;
  CreateKeyIndex(x, "C:\\C.CIX", 30, true);
  const std::string k35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234XXXX";
  ASSERT_EQ(k35.size(), 35u);
  int32_t ref = 4;
  std::string key = k35;
  InsertKey(x, ref, key);
  EXPECT_EQ(key, k35.substr(0, 30));  // in the caller's variable
  // Another 35-character key with the same first 30 characters finds it.
  key = k35.substr(0, 30) + "YYYYY";
  ref = 0;
  LocateKey(x, ref, key);
  EXPECT_TRUE(db.DbSuccess);
  EXPECT_EQ(ref, 4);
  EXPECT_EQ(key.size(), 30u);
  key = k35.substr(0, 30) + "YY";
  ref = 4;
  RemoveKey(x, ref, key);
  EXPECT_TRUE(db.DbSuccess);
  EXPECT_EQ(key, k35.substr(0, 30));
  CloseKeyIndex(x);
}

// Keys compare as unsigned bytes, and a prefix is lower than the longer key.
TEST_F(EngineTest, KeyOrderIsUnsignedBytesWithPrefixesFirst) {
  KeyIndex x;
  CreateKeyIndex(x, "C:\\O.CIX", 30, false);
  InsertAll(x, {"B\x82", "B", "BA", "A\xFF", "B\x7F"});
  std::vector<std::string> order;
  for (const auto& it : Forward(x)) order.push_back(it.key);
  EXPECT_EQ(order, (std::vector<std::string>{"A\xFF", "B", "BA", "B\x7F", "B\x82"}));
  CloseKeyIndex(x);
}

// Ten buffers serve every index: a changed page reaches the file when its buffer is the least
// recently used one and an eleventh page is needed, not before.
TEST_F(EngineTest, ChangedPageIsWrittenWhenItsBufferIsTaken) {
  KeyIndex x;
  CreateKeyIndex(x, "C:\\P.CIX", 30, false);
  // 140 ascending keys: a root over leaves that hold K000..K009, K011..K020, ...
  std::vector<std::string> keys;
  for (int i = 0; i < 140; ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "K%03d", i);
    keys.push_back(b);
  }
  InsertAll(x, keys);
  CloseKeyIndex(x);
  OpenKeyIndex(x, "C:\\P.CIX", 30, false);
  int32_t ref = 0;
  std::string key = "K000";
  LocateKey(x, ref, key);
  const int32_t first_leaf = x.path[size_t(x.levels)].page;
  ASSERT_EQ(x.levels, 2);
  const Bytes before = Record("P.CIX", first_leaf, kIndexLen);
  ref = 500;
  key = "K0005";
  InsertKey(x, ref, key);  // changes the first leaf, in the cache only
  // Eight more leaves (the root is used each time): ten pages in the cache.
  for (int leaf = 1; leaf <= 8; ++leaf) {
    key = keys[size_t(leaf * 11)];
    LocateKey(x, ref, key);
    ASSERT_TRUE(db.DbSuccess);
    EXPECT_EQ(Record("P.CIX", first_leaf, kIndexLen), before) << "after leaf " << leaf;
  }
  key = keys[9 * 11];  // the eleventh page takes the buffer of the changed leaf
  LocateKey(x, ref, key);
  EXPECT_NE(Record("P.CIX", first_leaf, kIndexLen), before);
  CloseKeyIndex(x);
}

TEST_F(EngineTest, FlushWritesPagesAndBothHeadersAndTheFileStaysOpen) {
  RecordFile f;
  KeyIndex x;
  CreateRecordFile(f, "C:\\F.DAT", 30);
  CreateKeyIndex(x, "C:\\F.CIX", 30, true);
  Bytes data(30, 0);
  int32_t n = 0;
  InsertRecord(f, n, data.data());
  InsertRecord(f, n, data.data());
  FreeRecord(f, 1);
  std::string key = "ONE";
  InsertKey(x, n, key);
  FlushRecordFile(f);
  FlushKeyIndex(x);
  Bytes rec = FileBytes("F.DAT");
  EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 30), Header(1, 1, 0, 30));
  EXPECT_EQ(FileBytes("F.CIX"),
            Concat({Header(-1, 0, 1, kIndexLen), IndexPage(30, 0, {{2, 0, "ONE"}})}));
  key = "TWO";
  n = 7;
  InsertKey(x, n, key);
  EXPECT_TRUE(db.DbSuccess);
  CloseKeyIndex(x);
  CloseRecordFile(f);
}

// ---- damaged files ----------------------------------------------------------------------

TEST_F(EngineTest, WrongRecordLengthInTheHeaderIsFatalErrorThroughTheProgramsRoutine) {
  WriteBytes("DATABASE.CDA", Header(-1, 0, 0, 100));
  db.DbFailProc = screens::FatalDatabaseError;
  RecordFile f;
  int code = -1;
  try {
    OpenRecordFile(f, "C:\\DATABASE.CDA", 159);
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);  // fatal errors end the program with exit code 0
  EXPECT_EQ(db.DbResult, 1003);
  EXPECT_FALSE(db.DbSuccess);
  std::string shown = Text(1, 1, 80) + Text(1, 2, 80);
  EXPECT_NE(shown.find("C:\\DATABASE.CDA"), std::string::npos) << shown;
  EXPECT_NE(shown.find("1003"), std::string::npos) << shown;
}

TEST_F(EngineTest, EngineErrorCodesOfDamagedFiles) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool index;
    uint16_t code;
  };
  Bytes short_header = Header(-1, 0, 0, 159);
  short_header.resize(40);
  const std::vector<Case> cases = {
      {"record length of the index", Header(-1, 0, 0, 159), true, 1004},
      {"record length of a record file", Header(-1, 0, 0, 785), false, 1003},
      {"header shorter than its record", short_header, false, 100},
      {"empty file", Bytes{}, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes("BAD.DAT", c.bytes);
    RecordFile f;
    KeyIndex x;
    uint16_t got = 0;
    try {
      if (c.index)
        OpenKeyIndex(x, "C:\\BAD.DAT", 30, true);
      else
        OpenRecordFile(f, "C:\\BAD.DAT", 159);
    } catch (const DatabaseError& e) {
      got = e.code;
    }
    EXPECT_EQ(got, c.code);
    EXPECT_EQ(db.DbResult, c.code);
    InitDatabase();
  }
}

// A free chain or a root that leads outside the file opens (so that it can be looked at and
// mended) but is refused as damaged when it is used.
TEST_F(EngineTest, ChainOrRootOutsideTheFileIsRefusedWhenUsed) {
  WriteBytes("BAD.DAT", Header(5, 1, 0, 159));
  RecordFile f;
  OpenRecordFile(f, "C:\\BAD.DAT", 159);
  ASSERT_TRUE(db.DbSuccess);
  std::vector<int32_t> chain;
  EXPECT_FALSE(ReadFreeChain(f, chain));
  Bytes data(159, 0);
  int32_t n = 0;
  EXPECT_THROW(InsertRecord(f, n, data.data()), DatabaseError);
  EXPECT_EQ(db.DbResult, 1006);

  InitDatabase();
  WriteBytes("BAD.CIX", Header(-1, 0, 3, kIndexLen));
  KeyIndex x;
  OpenKeyIndex(x, "C:\\BAD.CIX", 30, true);
  ASSERT_TRUE(db.DbSuccess);
  EXPECT_NE(CheckKeyIndex(x), "");
  int32_t ref = 0;
  std::string key;
  EXPECT_THROW(StepForward(x, ref, key), DatabaseError);
  EXPECT_EQ(db.DbResult, 1006);
}

TEST_F(EngineTest, MissingFileDoesNotOpenAndIsNotAnError) {
  RecordFile f;
  OpenRecordFile(f, "C:\\NONE.DAT", 159);
  EXPECT_FALSE(db.DbSuccess);
  EXPECT_EQ(db.DbResult, 2);
  KeyIndex x;
  OpenKeyIndex(x, "C:\\NONE.CIX", 30, true);
  EXPECT_FALSE(db.DbSuccess);
  EXPECT_THROW(OpenRecordFile(f, "C:\\X.DAT", 160), DatabaseError);
  EXPECT_EQ(db.DbResult, 1000);
  EXPECT_THROW(OpenRecordFile(f, "C:\\X.DAT", 13), DatabaseError);
  EXPECT_EQ(db.DbResult, 1001);
  EXPECT_THROW(OpenKeyIndex(x, "C:\\X.DAT", 31, true), DatabaseError);
  EXPECT_EQ(db.DbResult, 1002);
  // Too little memory for the buffers at start-up.
  platform::dos::SetMaxAvail(8000);
  InitDatabase();
  EXPECT_EQ(db.DbResult, 1005);
  EXPECT_FALSE(db.DbSuccess);
}

// Pages of random bytes behind a sound header: every operation either works or ends with the
// engine's error; nothing is read or written outside the buffers (the sanitizer build checks).
TEST_F(EngineTest, IndexOfRandomBytesIsRefusedNeverReadOutOfBounds) {
  std::mt19937 rng(11);
  int refused = 0, checked_bad = 0;
  for (int round = 0; round < 300; ++round) {
    const int pages = 1 + int(rng() % 6);
    Bytes b = Header(-1, 0, 1 + int32_t(rng() % pages), kIndexLen);
    if (rng() % 4 == 0) b = Header(int32_t(rng() % 8) - 1, int32_t(rng() % 3), 1, kIndexLen);
    for (int p = 0; p < pages; ++p) {
      Bytes page(kIndexLen);
      for (auto& c : page) c = uint8_t(rng());
      if (rng() % 2) {  // plausible counts, lengths and children make the walk go deeper
        page[0] = uint8_t(1 + rng() % 20);
        for (int i = 0; i < 20; ++i) {
          size_t at = 5 + size_t(i) * 39;
          db_test::Put32(page, at + 4, rng() % 3 ? 0 : int32_t(rng() % (pages + 2)));
          page[at + 8] = uint8_t(rng() % 31);
        }
        db_test::Put32(page, 1, rng() % 3 ? 0 : int32_t(rng() % (pages + 2)));
      }
      b.insert(b.end(), page.begin(), page.end());
    }
    WriteBytes("RND.CIX", b);
    InitDatabase();
    KeyIndex x;
    try {
      OpenKeyIndex(x, "C:\\RND.CIX", 30, true);
      if (!CheckKeyIndex(x).empty()) ++checked_bad;
      int32_t ref = 0;
      std::string key;
      for (int i = 0; i < 30 && (StepForward(x, ref, key), db.DbSuccess); ++i) {
      }
      for (int i = 0; i < 30 && (StepBack(x, ref, key), db.DbSuccess); ++i) {
      }
      key = "M";
      LocateAtLeast(x, ref, key);
      for (int i = 0; i < 5; ++i) {
        ref = int32_t(rng() % 50);
        key = std::string(1, char('A' + rng() % 26));
        if (rng() % 2)
          InsertKey(x, ref, key);
        else
          RemoveKey(x, ref, key);
      }
      CloseKeyIndex(x);
    } catch (const DatabaseError&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 100);
  EXPECT_GT(checked_bad, 0);
}

TEST_F(EngineTest, RecordOperationsOutsideTheFileAreRefused) {
  RecordFile f;
  CreateRecordFile(f, "C:\\O.DAT", 20);
  Bytes data(20, 0);
  int32_t n = 0;
  InsertRecord(f, n, data.data());
  EXPECT_THROW(ReadRecord(f, 0, data.data()), DatabaseError);  // the header is no record
  EXPECT_THROW(ReadRecord(f, 2, data.data()), DatabaseError);
  InitDatabase();
  EXPECT_THROW(WriteRecord(f, 0, data.data()), DatabaseError);
  InitDatabase();
  EXPECT_THROW(FreeRecord(f, 5), DatabaseError);
}

// A chain that a crash or another program left pointing at a live record is not followed.
TEST_F(EngineTest, StaleFreeChainIsNotFollowed) {
  RecordFile f;
  CreateRecordFile(f, "C:\\S.DAT", 20);
  Bytes data(20, 0);
  int32_t n = 0;
  InsertRecord(f, n, data.data());
  InsertRecord(f, n, data.data());
  CloseRecordFile(f);
  Bytes b = FileBytes("S.DAT");
  db_test::Put32(b, 0, 2);  // head: record 2, whose first bytes are 0 (a live record)
  db_test::Put32(b, 4, 1);
  WriteBytes("S.DAT", b);
  OpenRecordFile(f, "C:\\S.DAT", 20);
  std::vector<int32_t> chain;
  EXPECT_FALSE(ReadFreeChain(f, chain));
  EXPECT_THROW(InsertRecord(f, n, data.data()), DatabaseError);
  EXPECT_EQ(db.DbResult, 1006);
}

}  // namespace
