// The DirectoryEntry record, the three changes written through to the disk, and what
// OpenDirectory mends: a missing or disagreeing index, a missing record file, a stale free
// chain; and the files completed by the exit procedure when the program ends.
#include "directory/directory_files.h"

#include <functional>
#include <random>
#include <set>

#include "platform/machine/machine.h"
#include "screens/fatal_error.h"
#include "tests/directory/db_fixture.h"

namespace {

using namespace directory;
using db_test::Bytes;
using db_test::Header;

class DirectoryTest : public db_test::DbTest {
 protected:
  static DirectoryEntry Entry(const std::string& name, const std::string& number) {
    DirectoryEntry e = NewEntry();
    e.name = name;
    e.number = number;
    return e;
  }
  // Adds the entries, returning their record numbers.
  static std::vector<int32_t> AddAll(const std::vector<std::string>& names) {
    std::vector<int32_t> ns;
    for (const auto& name : names) {
      int32_t n = 0;
      StoreNewEntry(Entry(name, "0" + std::to_string(names.size())), n);
      ns.push_back(n);
    }
    return ns;
  }
  // The names in the directory, in index order.
  static std::vector<std::string> Names() {
    std::vector<std::string> v;
    ResetPosition(files.index);
    int32_t ref = 0;
    std::string key;
    for (StepForward(files.index, ref, key); db.DbSuccess; StepForward(files.index, ref, key))
      v.push_back(ReadEntry(ref).name);
    return v;
  }
  // What is on disk, read through handles of its own while the directory stays open.
  std::vector<IndexItem> IndexOnDisk() {
    KeyIndex y;
    OpenKeyIndex(y, "C:\\DATABASE.CIX", 30, true);
    std::vector<IndexItem> items;
    EXPECT_EQ(CheckKeyIndex(y, &items), "");
    CloseKeyIndex(y);
    return items;
  }
  int32_t FreedOnDisk() { return db_test::Get32(FileBytes("DATABASE.CDA"), 4); }
};

TEST_F(DirectoryTest, EntryRecordLayout) {
  DirectoryEntry e = NewEntry();
  e.name = "TELSTAR";
  e.number = "6502";
  e.script = "TEL";
  e.spare[0] = 3;
  e.spare[1] = 'a';
  auto r = EncodeEntry(e);
  Bytes want(159, 0);
  auto put = [&](size_t at, const std::string& s) {
    want[at] = uint8_t(s.size());
    for (size_t i = 0; i < s.size(); ++i) want[at + 1 + i] = uint8_t(s[i]);
  };
  put(4, "TELSTAR");
  put(35, "6502");
  put(66, "TEL");
  put(97, "47122");
  want[128] = 3;
  want[129] = 'a';
  EXPECT_EQ(Bytes(r.begin(), r.end()), want);
  DirectoryEntry back = DecodeEntry(r.data());
  EXPECT_EQ(back.name, "TELSTAR");
  EXPECT_EQ(back.number, "6502");
  EXPECT_EQ(back.script, "TEL");
  EXPECT_EQ(back.line_settings, "47122");
  EXPECT_EQ(back.spare, e.spare);

  // Length bytes past the capacity (a damaged record) read as 30 characters.
  Bytes junk(159, 0xFF);
  DirectoryEntry j = DecodeEntry(junk.data());
  EXPECT_EQ(j.name.size(), 30u);
  EXPECT_EQ(j.status, -1);
  e.name = std::string(40, 'x');
  EXPECT_EQ(EncodeEntry(e)[4], 30);
  EXPECT_EQ(EntryKey("Minitel 3615 abc zzz zzz zzz zzzzzz"), "MINITEL 3615 ABC ZZZ ZZZ ZZZ Z");
  EXPECT_EQ(EntryKey("caf\x82"), "CAF\x82");  // only a to z change
}

TEST_F(DirectoryTest, EveryChangeIsOnDiskWhenItReturns) {
  OpenDirectory();
  EXPECT_EQ(files.notice, "");
  std::vector<int32_t> ns = AddAll({"Telstar", "NXtel", "CCl4", "MiniPavi"});
  EXPECT_EQ(ns, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(IndexOnDisk(),
            (std::vector<IndexItem>{{"CCL4", 3}, {"MINIPAVI", 4}, {"NXTEL", 2}, {"TELSTAR", 1}}));
  EXPECT_EQ(FileBytes("DATABASE.CDA").size(), 5u * 159);

  // A change of name moves the key; the record keeps its number.
  StoreChangedEntry(2, Entry("Another NXtel", "23280"));
  EXPECT_EQ(
      IndexOnDisk(),
      (std::vector<IndexItem>{{"ANOTHER NXTEL", 2}, {"CCL4", 3}, {"MINIPAVI", 4}, {"TELSTAR", 1}}));
  EXPECT_EQ(DecodeEntry(Record("DATABASE.CDA", 2, 159).data()).number, "23280");

  RemoveStoredEntry(3);
  EXPECT_EQ(IndexOnDisk(),
            (std::vector<IndexItem>{{"ANOTHER NXTEL", 2}, {"MINIPAVI", 4}, {"TELSTAR", 1}}));
  EXPECT_EQ(FreedOnDisk(), 1);
  EXPECT_EQ(db_test::Get32(FileBytes("DATABASE.CDA"), 0), 3);
  // Deleting it again does not free it twice.
  RemoveStoredEntry(3);
  EXPECT_FALSE(db.DbSuccess);
  EXPECT_EQ(FreedOnDisk(), 1);

  int32_t n = 0;
  StoreNewEntry(Entry("Demo", "1000"), n);
  EXPECT_EQ(n, 3);  // the freed record again
  EXPECT_EQ(FreedOnDisk(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Another NXtel", "Demo", "MiniPavi", "Telstar"}));
  CloseDirectory();

  OpenDirectory();
  EXPECT_EQ(files.notice, "");
  EXPECT_EQ(LiveRecordCount(files.records), 4);
  CloseDirectory();
}

TEST_F(DirectoryTest, SoundFilesOpenUnchanged) {
  OpenDirectory();
  AddAll({"a", "b", "c", "d", "e"});
  RemoveStoredEntry(2);
  CloseDirectory();
  Bytes cda = FileBytes("DATABASE.CDA"), cix = FileBytes("DATABASE.CIX");
  OpenDirectory();
  EXPECT_EQ(files.notice, "");
  CloseDirectory();
  EXPECT_EQ(FileBytes("DATABASE.CDA"), cda);
  EXPECT_EQ(FileBytes("DATABASE.CIX"), cix);
}

TEST_F(DirectoryTest, MissingIndexIsRebuiltFromTheRecords) {
  OpenDirectory();
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("Service " + std::to_string(i));
  AddAll(names);
  CloseDirectory();
  std::filesystem::remove(home / "DATABASE.CIX");
  OpenDirectory();
  EXPECT_NE(files.notice.find("rebuilt"), std::string::npos);
  EXPECT_EQ(LiveRecordCount(files.records), 60);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Names(), names);
  CloseDirectory();
  OpenDirectory();
  EXPECT_EQ(files.notice, "");
  CloseDirectory();
}

TEST_F(DirectoryTest, IndexThatDisagreesIsRebuilt) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> cases = {
      {"an item's reference", [](Bytes& b) { db_test::Put32(b, 785 + 5, 77); }},
      {"an item's key", [](Bytes& b) { b[785 + 5 + 9] ^= 0x20; }},
      {"the root of an older tree", [](Bytes& b) { db_test::Put32(b, 8, 1); }},
      {"a page freed but still in the tree",
       [](Bytes& b) {
         db_test::Put32(b, 0, 1);
         db_test::Put32(b, 4, 1);
       }},
      {"a page of zeros", [](Bytes& b) { std::fill(b.begin() + 785, b.begin() + 2 * 785, 0); }},
      {"a page cut off", [](Bytes& b) { b.resize(b.size() - 785); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(home / "DATABASE.CDA");
    std::filesystem::remove(home / "DATABASE.CIX");
    InitDatabase();
    OpenDirectory();
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("Name " + std::to_string(100 + i));
    AddAll(names);
    CloseDirectory();
    Bytes cix = FileBytes("DATABASE.CIX");
    c.damage(cix);
    WriteBytes("DATABASE.CIX", cix);
    OpenDirectory();
    EXPECT_NE(files.notice, "");
    EXPECT_EQ(Names(), names);
    CloseDirectory();
  }
}

TEST_F(DirectoryTest, FreeChainThatDisagreesIsLaidAnew) {
  OpenDirectory();
  AddAll({"a", "b", "c", "d", "e", "f"});
  RemoveStoredEntry(2);
  RemoveStoredEntry(5);
  CloseDirectory();
  const Bytes sound = FileBytes("DATABASE.CDA");
  struct Case {
    const char* what;
    int32_t first_free, freed;
  };
  // An add killed after the record was written (the head names a live record); a delete
  // killed before the header was written (a freed record the chain does not hold).
  for (const Case& c : {Case{"head on a live record", 3, 3}, Case{"freed record left out", 2, 1},
                        Case{"count too high", 5, 3}}) {
    SCOPED_TRACE(c.what);
    Bytes b = sound;
    db_test::Put32(b, 0, c.first_free);
    db_test::Put32(b, 4, c.freed);
    WriteBytes("DATABASE.CDA", b);
    InitDatabase();
    OpenDirectory();
    EXPECT_NE(files.notice, "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "d", "f"}));
    std::vector<int32_t> chain;
    EXPECT_TRUE(ReadFreeChain(files.records, chain));
    std::sort(chain.begin(), chain.end());
    EXPECT_EQ(chain, (std::vector<int32_t>{2, 5}));
    // The records the chain hands out are the free ones.
    int32_t n1 = 0, n2 = 0, n3 = 0;
    StoreNewEntry(Entry("x", "1"), n1);
    StoreNewEntry(Entry("y", "2"), n2);
    StoreNewEntry(Entry("z", "3"), n3);
    EXPECT_EQ(std::set<int32_t>({n1, n2, n3}), (std::set<int32_t>{2, 5, 7}));
    CloseDirectory();
    WriteBytes("DATABASE.CIX", {});
    std::filesystem::remove(home / "DATABASE.CIX");
  }
}

TEST_F(DirectoryTest, MissingRecordFileStartsAnEmptyDirectory) {
  OpenDirectory();
  AddAll({"a", "b"});
  CloseDirectory();
  std::filesystem::remove(home / "DATABASE.CDA");
  OpenDirectory();
  EXPECT_NE(files.notice.find("DATABASE.CDA"), std::string::npos);
  EXPECT_EQ(LiveRecordCount(files.records), 0);
  EXPECT_TRUE(Names().empty());
  CloseDirectory();
  EXPECT_EQ(FileBytes("DATABASE.CDA"), Header(-1, 0, 0, 159));
  EXPECT_EQ(FileBytes("DATABASE.CIX"), Header(-1, 0, 0, 785));
}

// A record file that is there but does not open is never created over: fatal error 2.
TEST_F(DirectoryTest, RecordFileThatDoesNotOpenIsFatalAndKept) {
  std::filesystem::create_directories(home / "DATABASE.CDA" / "inside");
  int code = -1;
  try {
    OpenDirectory();
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::filesystem::exists(home / "DATABASE.CDA" / "inside"));
}

TEST_F(DirectoryTest, WrongRecordLengthOfTheDirectoryIsFatal1003) {
  WriteBytes("DATABASE.CDA", Header(-1, 0, 0, 100));
  db.DbFailProc = screens::FatalDatabaseError;
  EXPECT_THROW(OpenDirectory(), platform::ProgramExit);
  EXPECT_EQ(db.DbResult, 1003);
  EXPECT_EQ(FileBytes("DATABASE.CDA"), Header(-1, 0, 0, 100));  // nothing written
}

// A kill in the middle of writing a record can leave it half new, half old (where it crosses a
// page of the host's file cache). The journal written before the change makes it whole.
TEST_F(DirectoryTest, JournalCompletesAHalfWrittenRecord) {
  OpenDirectory();
  AddAll({"Alpha", "Beta", "Gamma"});
  DirectoryEntry changed = Entry("Renamed beta", "0123456789");
  StoreChangedEntry(2, changed);
  CloseDirectory();
  EXPECT_FALSE(std::filesystem::exists(home / "DATABASE.JNL"));  // removed when complete
  const Bytes after = FileBytes("DATABASE.CDA");

  // The same change again from the old state, as the kill left it: the journal written, the
  // record's first bytes new and the rest old, the index not yet changed.
  OpenDirectory();
  StoreChangedEntry(2, Entry("Beta", "03"));
  CloseDirectory();
  const Bytes before = FileBytes("DATABASE.CDA"), index_before = FileBytes("DATABASE.CIX");
  auto rec = EncodeEntry(changed);
  Bytes journal = {'K', 'V', 'J', '1', 2, 0, 0, 0};
  journal.insert(journal.end(), rec.begin(), rec.end());
  uint32_t h = 2166136261u;
  for (uint8_t c : journal) h = (h ^ c) * 16777619u;
  for (int i = 0; i < 4; ++i) journal.push_back(uint8_t(h >> (8 * i)));
  Bytes torn = before;
  std::copy(rec.begin(), rec.begin() + 6, torn.begin() + 2 * 159);
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole journal" : "journal cut short");
    WriteBytes("DATABASE.CDA", whole ? torn : before);
    WriteBytes("DATABASE.CIX", index_before);
    Bytes j = journal;
    if (!whole) j.resize(100);  // the kill came while the journal was written
    WriteBytes("DATABASE.JNL", j);
    OpenDirectory();
    EXPECT_FALSE(std::filesystem::exists(home / "DATABASE.JNL"));
    EXPECT_EQ(Names(), whole ? (std::vector<std::string>{"Alpha", "Gamma", "Renamed beta"})
                             : (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    CloseDirectory();
    if (whole) {
      EXPECT_EQ(FileBytes("DATABASE.CDA"), after);
    }
  }
}

// Records of random bytes behind a sound header are no directory of this program: refused,
// and nothing is written. An index of random bytes behind a sound header is only derived data:
// it is built anew from the entries.
TEST_F(DirectoryTest, RandomBytesBehindSoundHeaders) {
  std::mt19937 rng(3);
  OpenDirectory();
  AddAll({"one", "two", "three"});
  CloseDirectory();
  const Bytes cda = FileBytes("DATABASE.CDA");
  Bytes junk = Header(-1, 0, 0, 159);
  for (int i = 0; i < 5 * 159; ++i) junk.push_back(uint8_t(rng()));
  WriteBytes("DATABASE.CDA", junk);
  EXPECT_THROW(OpenDirectory(), DatabaseError);
  EXPECT_EQ(db.DbResult, 1006);
  EXPECT_EQ(FileBytes("DATABASE.CDA"), junk);

  for (int round = 0; round < 20; ++round) {
    InitDatabase();
    WriteBytes("DATABASE.CDA", cda);
    Bytes cix = Header(int32_t(rng() % 4) - 1, int32_t(rng() % 3), int32_t(rng() % 4), 785);
    for (int i = 0; i < 3 * 785; ++i) cix.push_back(uint8_t(rng()));
    if (round % 2) cix[785] = uint8_t(1 + rng() % 20);
    WriteBytes("DATABASE.CIX", cix);
    OpenDirectory();
    EXPECT_NE(files.notice, "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"one", "three", "two"}));
    CloseDirectory();
  }
}

// Changes still in the page cache reach the disk through the exit procedure, which runs at
// every program end but a kill.
TEST_F(DirectoryTest, ExitProcedureCompletesOpenFiles) {
  OpenDirectory();
  AddAll({"kept"});
  // Straight through the engine, without writing through: pages and header in memory only.
  for (int i = 0; i < 40; ++i) {
    auto rec = EncodeEntry(Entry("Cached " + std::to_string(i), "1"));
    int32_t n = 0;
    InsertRecord(files.records, n, rec.data());
    std::string key = EntryKey("Cached " + std::to_string(i));
    InsertKey(files.index, n, key);
  }
  EXPECT_EQ(FreedOnDisk(), 0);
  EXPECT_EQ(IndexOnDisk().size(), 1u);
  platform::RunExitProcedures();
  EXPECT_EQ(IndexOnDisk().size(), 41u);
  InitDatabase();
  OpenDirectory();
  EXPECT_EQ(files.notice, "");
  EXPECT_EQ(LiveRecordCount(files.records), 41);
  CloseDirectory();
}

}  // namespace
