// implementation of `directory_files.h`.
#include "directory/directory_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/startup.h"
#include "platform/dos/dos.h"
#include "screens/fatal_error.h"
#include "toolkit/keys.h"

namespace directory {

DirectoryFiles files;

namespace {

namespace off {
constexpr int kStatus = 0, kName = 4, kNumber = 35, kScript = 66, kLineSettings = 97, kSpare = 128;
}  // namespace off

constexpr const char* kNoticeIndexRebuilt =
    "The directory index did not match the entries: rebuilt, no entry lost.";
constexpr const char* kNoticeIndexMissing =
    "DATABASE.CIX was missing: the index was rebuilt from the entries.";
constexpr const char* kNoticeRecordsMissing =
    "DATABASE.CDA was missing: the directory starts empty.";
constexpr const char* kNoticeChainMended = "The list of free records in DATABASE.CDA was mended.";

void PutString(uint8_t* r, int at, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), kEntryFieldLength);
  r[at] = uint8_t(n);
  std::memcpy(r + at + 1, s.data(), n);
}

std::string GetString(const uint8_t* r, int at) {
  size_t n = std::min<size_t>(r[at], kEntryFieldLength);
  return std::string(reinterpret_cast<const char*>(r + at + 1), n);
}

int32_t Get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

std::string RecordsName() {
  return core::app.HomeDirectory + core::kDatabaseFile;
}
std::string IndexName() {
  return core::app.HomeDirectory + core::kIndexFile;
}
std::string JournalName() {
  return core::app.HomeDirectory + "DATABASE.JNL";
}

// ---- the journal ------------------------------------------------------------------------
//
// A record of DATABASE.CDA is longer than what the system writes in one piece: a kill can
// leave it half old, half new where it crosses a page of the host's file cache. So every
// change first writes the record it is about to write, and where, to DATABASE.JNL: "KVJ1",
// the record number (4 bytes), the 159 bytes, and an FNV-1a sum of all that (4 bytes). The
// journal is removed when the change is complete; found at open, its record is written again.

constexpr char kJournalMagic[4] = {'K', 'V', 'J', '1'};
constexpr size_t kJournalSize = 4 + 4 + kEntryLength + 4;

uint32_t Fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void WriteJournal(int32_t n, const uint8_t* record) {
  namespace dos = platform::dos;
  uint8_t j[kJournalSize];
  std::memcpy(j, kJournalMagic, 4);
  Put32(j + 4, uint32_t(n));
  std::memcpy(j + 8, record, kEntryLength);
  Put32(j + 8 + kEntryLength, Fnv1a(j, kJournalSize - 4));
  dos::Handle h = dos::Create(JournalName());
  if (h < 0) DatabaseFailure(JournalName(), uint16_t(-h));
  long w = dos::Write(h, j, kJournalSize);
  int c = db.CommitWrites ? dos::Commit(h) : 0;
  int cl = dos::Close(h);
  if (w < 0) DatabaseFailure(JournalName(), uint16_t(-w));
  if (w != long(kJournalSize)) DatabaseFailure(JournalName(), dbcode::kWriteFailed);
  if (c != 0) DatabaseFailure(JournalName(), uint16_t(c));
  if (cl != 0) DatabaseFailure(JournalName(), uint16_t(cl));
}

void EndJournal() {
  platform::dos::Erase(JournalName());
}

// A journal left by a change that a kill interrupted: its record is written again. A journal
// that is not whole was cut while it was written, before the change touched the directory.
void ReplayJournal() {
  namespace dos = platform::dos;
  if (!dos::Exists(JournalName())) return;
  dos::Handle h = dos::Open(JournalName(), dos::Mode::Read);
  uint8_t j[kJournalSize + 1];
  long got = h >= 0 ? dos::Read(h, j, sizeof j) : -1;
  if (h >= 0) dos::Close(h);
  if (got == long(kJournalSize) && std::memcmp(j, kJournalMagic, 4) == 0 &&
      uint32_t(Get32(j + 8 + kEntryLength)) == Fnv1a(j, kJournalSize - 4)) {
    int32_t n = Get32(j + 4);
    if (n >= 1 && n <= files.records.records) {
      WriteRecord(files.records, n, j + 8);
      FlushRecordFile(files.records);
    }
  }
  EndJournal();
}

// Every record's status: 0 for an entry, a link of the free chain (-1 or a record number) for
// a freed record. Anything else is no directory file of this program: refused as damaged.
std::vector<bool> LiveRecords() {
  const int32_t count = files.records.records;
  std::vector<bool> live(size_t(count), false);
  uint8_t rec[kEntryLength];
  for (int32_t n = 1; n < count; ++n) {
    ReadRecord(files.records, n, rec);
    int32_t status = Get32(rec);
    if (status != 0 && status != -1 && (status < 1 || status >= count || status == n))
      DatabaseFailure(files.records.name, dbcode::kDamaged);
    live[size_t(n)] = status == 0;
  }
  return live;
}

// The free chain must hold exactly the freed records; otherwise it is laid anew from them.
bool MendFreeChain(const std::vector<bool>& live) {
  std::vector<int32_t> chain;
  bool ok = ReadFreeChain(files.records, chain);
  std::vector<int32_t> freed;
  for (int32_t n = 1; n < files.records.records; ++n)
    if (!live[size_t(n)]) freed.push_back(n);
  if (ok) {
    std::vector<int32_t> sorted = chain;
    std::sort(sorted.begin(), sorted.end());
    if (sorted == freed) return false;
  }
  SetFreeChain(files.records, freed);
  FlushRecordFile(files.records);
  return true;
}

// What the index must hold: one item for each entry, in key order.
std::vector<IndexItem> ExpectedItems(const std::vector<bool>& live) {
  std::vector<IndexItem> items;
  uint8_t rec[kEntryLength];
  for (int32_t n = 1; n < files.records.records; ++n) {
    if (!live[size_t(n)]) continue;
    ReadRecord(files.records, n, rec);
    items.push_back({EntryKey(GetString(rec, off::kName)), n});
  }
  std::sort(items.begin(), items.end(), [](const IndexItem& a, const IndexItem& b) {
    int c = std::memcmp(a.key.data(), b.key.data(), std::min(a.key.size(), b.key.size()));
    if (c != 0) return c < 0;
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
    return a.ref < b.ref;
  });
  return items;
}

// Builds the index anew (DATABASE.CIX created over) from the items.
void RebuildIndex(const std::vector<IndexItem>& items) {
  if (files.index.file.handle >= 0) CloseKeyIndex(files.index);
  CreateKeyIndex(files.index, IndexName(), kEntryKeyLength, true);
  for (const IndexItem& it : items) {
    int32_t ref = it.ref;
    std::string key = it.key;
    InsertKey(files.index, ref, key);
  }
  FlushKeyIndex(files.index);
}

void CreateBoth() {
  CreateRecordFile(files.records, RecordsName(), kEntryLength);
  if (!db.DbSuccess) screens::FatalError(2);
  CreateKeyIndex(files.index, IndexName(), kEntryKeyLength, true);
  FlushKeyIndex(files.index);
  FlushRecordFile(files.records);
}

void SaveBoth() {
  FlushKeyIndex(files.index);
  FlushRecordFile(files.records);
}

// ---- one program at a time ----------------------------------------------------------------
//
// The lock is an flock on the host folder that holds the two files, taken before they are
// opened and let go after they are closed. It is not inherited by programs the machine starts
// (close-on-exec), and goes away with the process however it ends. Where the file system has
// no such locks, the directory opens unlocked as before.

int lock_fd = -1;

// False when another program holds the lock.
bool TakeLock() {
  if (lock_fd >= 0) return true;
  auto folder = platform::dos::HostPath(core::app.HomeDirectory);
  if (!folder) return true;
  int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
  }
  lock_fd = fd;
  return true;
}

void LetGoLock() {
  if (lock_fd < 0) return;
  ::close(lock_fd);  // closing the only descriptor lets go of the lock
  lock_fd = -1;
}

}  // namespace

DirectoryEntry NewEntry() {
  DirectoryEntry e;
  e.line_settings = kNewLineSettings;
  return e;
}

std::array<uint8_t, kEntryLength> EncodeEntry(const DirectoryEntry& e) {
  std::array<uint8_t, kEntryLength> r{};
  uint32_t s = uint32_t(e.status);
  for (int i = 0; i < 4; ++i) r[size_t(off::kStatus + i)] = uint8_t(s >> (8 * i));
  PutString(r.data(), off::kName, e.name);
  PutString(r.data(), off::kNumber, e.number);
  PutString(r.data(), off::kScript, e.script);
  PutString(r.data(), off::kLineSettings, e.line_settings);
  std::memcpy(r.data() + off::kSpare, e.spare.data(), e.spare.size());
  return r;
}

DirectoryEntry DecodeEntry(const uint8_t* r) {
  DirectoryEntry e;
  e.status = Get32(r + off::kStatus);
  e.name = GetString(r, off::kName);
  e.number = GetString(r, off::kNumber);
  e.script = GetString(r, off::kScript);
  e.line_settings = GetString(r, off::kLineSettings);
  std::memcpy(e.spare.data(), r + off::kSpare, e.spare.size());
  return e;
}

std::string EntryKey(const std::string& name) {
  std::string k = toolkit::UpperCase(name);
  if (k.size() > kEntryKeyLength) k.resize(kEntryKeyLength);
  return k;
}

void OpenDirectory() {
  namespace dos = platform::dos;
  if (files.open) CloseDirectory();
  files.notice.clear();
  files.in_use = !TakeLock();
  if (files.in_use) return;
  OpenRecordFile(files.records, RecordsName(), kEntryLength);
  bool have_records = db.DbSuccess;
  OpenKeyIndex(files.index, IndexName(), kEntryKeyLength, true);
  bool have_index = db.DbSuccess;
  files.open = true;

  if (!have_records) {
    // A record file that is there but does not open (no permission, a folder of that name)
    // is never created over: the entries in it would be lost.
    if (dos::Exists(RecordsName())) {
      if (have_index) CloseKeyIndex(files.index);
      files.open = false;
      LetGoLock();
      screens::FatalError(2);
    }
    EndJournal();  // the journal of a record file that is gone means nothing
    if (!have_index) {
      CreateBoth();
      return;
    }
    CreateRecordFile(files.records, RecordsName(), kEntryLength);
    if (!db.DbSuccess) screens::FatalError(2);
    RebuildIndex({});
    FlushRecordFile(files.records);
    files.notice = kNoticeRecordsMissing;
    return;
  }

  ReplayJournal();
  std::vector<bool> live = LiveRecords();
  bool chain_mended = MendFreeChain(live);
  std::vector<IndexItem> expected = ExpectedItems(live);
  if (!have_index) {
    RebuildIndex(expected);
    files.notice = kNoticeIndexMissing;
    return;
  }
  std::vector<IndexItem> items;
  if (!CheckKeyIndex(files.index, &items).empty() || items != expected) {
    RebuildIndex(expected);
    files.notice = kNoticeIndexRebuilt;
    return;
  }
  if (chain_mended) files.notice = kNoticeChainMended;
}

void CloseDirectory() {
  if (!files.open) return;
  files.open = false;
  if (files.index.file.handle >= 0) CloseKeyIndex(files.index);
  if (files.records.handle >= 0) CloseRecordFile(files.records);
  LetGoLock();
}

DirectoryEntry ReadEntry(int32_t n) {
  uint8_t rec[kEntryLength];
  ReadRecord(files.records, n, rec);
  return DecodeEntry(rec);
}

void StoreNewEntry(const DirectoryEntry& e, int32_t& n) {
  DirectoryEntry stored = e;
  stored.status = 0;
  auto rec = EncodeEntry(stored);
  WriteJournal(NextRecordNumber(files.records), rec.data());
  InsertRecord(files.records, n, rec.data());
  std::string key = EntryKey(e.name);
  int32_t ref = n;
  InsertKey(files.index, ref, key);
  SaveBoth();
  EndJournal();
}

// The record is written in place: a kill leaves the old entry or (through the journal) the new
// one, never a freed record between the two as freeing it and storing it anew would.
void StoreChangedEntry(int32_t n, const DirectoryEntry& e) {
  DirectoryEntry before = ReadEntry(n);
  if (before.status != 0) {
    db.DbSuccess = false;  // a freed record: nothing to change
    return;
  }
  DirectoryEntry stored = e;
  stored.status = 0;
  auto rec = EncodeEntry(stored);
  WriteJournal(n, rec.data());
  WriteRecord(files.records, n, rec.data());
  std::string old_key = EntryKey(before.name), new_key = EntryKey(e.name);
  if (old_key != new_key) {
    int32_t ref = n;
    RemoveKey(files.index, ref, old_key);
    ref = n;
    InsertKey(files.index, ref, new_key);
  }
  SaveBoth();
  EndJournal();
  db.DbSuccess = true;
}

void RemoveStoredEntry(int32_t n) {
  DirectoryEntry e = ReadEntry(n);
  if (e.status != 0) {
    db.DbSuccess = false;  // freed already: freeing it twice would tie the chain in a loop
    return;
  }
  // What the record becomes: a link of the free chain (the rest of a freed record means
  // nothing).
  std::array<uint8_t, kEntryLength> freed{};
  Put32(freed.data(), uint32_t(files.records.first_free));
  WriteJournal(n, freed.data());
  std::string key = EntryKey(e.name);
  int32_t ref = n;
  RemoveKey(files.index, ref, key);
  FlushKeyIndex(files.index);
  FreeRecord(files.records, n);
  FlushRecordFile(files.records);
  EndJournal();
  db.DbSuccess = true;
}

}  // namespace directory
