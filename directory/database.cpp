// implementation of `database.h`.
#include "directory/database.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

namespace directory {

DatabaseState db;

namespace {

namespace dos = platform::dos;

// N is the least number of items in a page other than the root; a full page holds twice as many,
// 20.
constexpr int N = kOrder;
constexpr uint32_t kBufferMemory = 8754;  // page buffers, recency list and work buffer
// PushFree and WriteHeader write a whole record out of this buffer, so no record length may be
// larger than it.
constexpr int kWorkBufferSize = 794;
constexpr int kMaxIndexRecord = IndexRecordLength(kMaxKeyLength);  // 785

// One item of a page in memory: the 39-byte stride of the longest key.
struct Item {
  int32_t ref = 0;
  // The page with the keys between this item and the next one; 0 in a leaf. ref is the caller's
  // own number, stored with the key.
  int32_t child = 0;
  uint8_t len = 0;
  uint8_t chars[kMaxKeyLength] = {};
};

// A page in memory; items[1..m] are in use (items[0] is never used, so the numbering is the
// one of the file format).
struct Page {
  int m = 0;
  // The page with the keys below items[1]. A 0 here marks the page as a leaf, and then the child
  // of every item is 0 too.
  int32_t leftmost = 0;
  std::array<Item, kPageItems + 1> items{};
};

// One buffer of the cache that the open indexes share. owner is null while it is free, and changed
// means that data is newer than the page in the file. Slots are matched by the owner's address, so
// a KeyIndex must stay where it is while it is open.
struct CacheSlot {
  KeyIndex* owner = nullptr;
  int32_t page = 0;
  bool changed = false;
  Page data;
};

struct Engine {
  std::array<CacheSlot, kCachePages> PageCache;
  std::array<int, kCachePages> recency{};  // slot numbers, least recently used first
  std::array<uint8_t, kWorkBufferSize> work{};
  // Pointers to objects the callers own; each must live until its file is closed, because the exit
  // procedure goes through these lists.
  std::vector<RecordFile*> open_files;  // opened as record files
  std::vector<KeyIndex*> open_indexes;
  bool failing = false;  // a fatal error is under way: nothing more is written
  bool at_exit = false;  // the exit procedure runs: errors end quietly
  bool exit_registered = false;
};

Engine& E() {
  static Engine e;
  return e;
}

// ---- failures -------------------------------------------------------------------------

[[noreturn]] void Fail(const std::string& name, uint16_t code) {
  db.DbResult = code;
  db.DbSuccess = false;
  Engine& e = E();
  // DbFailProc is called for the first failure only: with failing set, an error raised while it
  // runs goes straight to the throw. The throw also ends the operation when DbFailProc returns.
  if (!e.failing && !e.at_exit) {
    e.failing = true;
    if (db.DbFailProc) db.DbFailProc(name.substr(0, 66), code);
  }
  throw DatabaseError(name + ": directory engine error " + std::to_string(code), code);
}

[[noreturn]] void Fail(const RecordFile& f, uint16_t code) {
  Fail(f.name, code);
}

// ---- bytes ----------------------------------------------------------------------------

void Put32(uint8_t* p, int32_t v) {
  // Numbers are stored low byte first. The detour through uint32_t lets negative values be shifted
  // as plain bits: -1, the end of a free chain, becomes four bytes FF.
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

int32_t Get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// ---- records --------------------------------------------------------------------------

// Reads `count` bytes at the start of record n; false (nothing fatal) when they are not there.
bool RawRead(RecordFile& f, int32_t n, void* buf, uint32_t count, uint16_t* code) {
  // Record 0 is the header, so record 3 of an index with 785-byte records starts at byte 2355. The
  // dos calls return an error code as a negative number, which is turned round for the caller.
  long at = long(n) * f.record_length;
  long r = dos::Seek(f.handle, at);
  if (r < 0) {
    *code = uint16_t(-r);
    return false;
  }
  r = dos::Read(f.handle, buf, count);
  if (r < 0) {
    *code = uint16_t(-r);
    return false;
  }
  if (r < long(count)) {
    *code = dbcode::kReadFailed;
    return false;
  }
  return true;
}

void ReadAt(RecordFile& f, int32_t n, void* buf) {
  uint16_t code = 0;
  if (!RawRead(f, n, buf, f.record_length, &code)) Fail(f, code);
}

void WriteAt(RecordFile& f, int32_t n, const void* buf) {
  long r = dos::Seek(f.handle, long(n) * f.record_length);
  if (r < 0) Fail(f, uint16_t(-r));
  r = dos::Write(f.handle, buf, f.record_length);
  if (r < 0) Fail(f, uint16_t(-r));
  if (r < long(f.record_length)) Fail(f, dbcode::kWriteFailed);
}

// The header goes through the work buffer: its four fields, then zeros to the record length.
void WriteHeader(RecordFile& f) {
  auto& w = E().work;
  std::fill(w.begin(), w.begin() + f.record_length, uint8_t(0));
  Put32(&w[0], f.first_free);
  Put32(&w[4], f.freed);
  Put32(&w[8], f.root);
  w[12] = uint8_t(f.record_length & 0xFF);
  w[13] = uint8_t(f.record_length >> 8);
  WriteAt(f, 0, w.data());
}

void ResetHandle(RecordFile& f) {
  f.handle = -1;
  f.name.clear();
  f.first_free = -1;
  f.freed = 0;
  f.root = 0;
  f.record_length = 0;
  f.records = 0;
}

// Record 0 is the header and records counts it, so with records at 5 the valid numbers are 1 to 4.
bool InFile(const RecordFile& f, int32_t n) {
  return n >= 1 && n < f.records;
}

void CheckRecordLength(const std::string& name, int length) {
  if (length > kMaxRecordLength) Fail(name, dbcode::kRecordTooLong);
  if (length < kMinRecordLength) Fail(name, dbcode::kRecordTooShort);
}

// Creates the file and writes its header; false (DbResult set) when it cannot be created.
bool CreateFile(RecordFile& f, const std::string& name, uint16_t length) {
  ResetHandle(f);
  f.name = name;
  f.record_length = length;
  dos::Handle h = dos::Create(name);
  if (h >= 0) {
    dos::Close(h);
    h = dos::Open(name, dos::Mode::ReadWrite);
  }
  if (h < 0) {
    db.DbResult = uint16_t(-h);
    db.DbSuccess = false;
    return false;
  }
  f.handle = h;
  f.records = 1;
  WriteHeader(f);
  db.DbResult = 0;
  db.DbSuccess = true;
  return true;
}

// Opens the file and reads and checks its header; false (DbResult set) when it does not open.
bool OpenFile(RecordFile& f, const std::string& name, uint16_t length, uint16_t mismatch) {
  ResetHandle(f);
  f.name = name;
  f.record_length = length;
  dos::Handle h = dos::Open(name, dos::Mode::ReadWrite);
  if (h < 0) {
    db.DbResult = uint16_t(-h);
    db.DbSuccess = false;
    return false;
  }
  f.handle = h;
  long size = dos::Size(h);
  if (size < 0) Fail(f, uint16_t(-size));
  uint8_t head[kHeaderSize];
  uint16_t code = 0;
  if (!RawRead(f, 0, head, kHeaderSize, &code)) Fail(f, code);
  uint16_t stored = uint16_t(head[12] | head[13] << 8);
  if (stored != length) Fail(f, mismatch);
  // The header is a whole record; the record count comes from the file size.
  if (size < long(length)) Fail(f, dbcode::kReadFailed);
  // The division drops an incomplete record at the end: 2400 bytes at 785 each give 3, the header
  // and two records.
  f.records = int32_t(std::min<long>(size / length, INT32_MAX));
  // The free chain and the root are checked where they are used: a damaged value is refused
  // then, and a caller may look at the file (ReadFreeChain, CheckKeyIndex) and mend it first.
  f.first_free = Get32(&head[0]);
  f.freed = Get32(&head[4]);
  f.root = Get32(&head[8]);
  db.DbResult = 0;
  db.DbSuccess = true;
  return true;
}

void CloseFile(RecordFile& f) {
  // Changes to first_free, freed and root stay in memory until a header write, so the header goes
  // out before the handle is closed. The handle becomes -1 before the result is tested, so that a
  // failure does not leave a closed handle behind.
  WriteHeader(f);
  int r = dos::Close(f.handle);
  f.handle = -1;
  if (r != 0) Fail(f, uint16_t(r));
}

void Commit(RecordFile& f) {
  if (!db.CommitWrites) return;
  int r = dos::Commit(f.handle);
  if (r != 0) Fail(f, uint16_t(r));
}

// Takes a record number: the head of the free chain (its link read into the work buffer), or
// a new one at the end of the file.
int32_t TakeRecordNumber(RecordFile& f) {
  // At the end of the file only the count grows; the caller must write the record next, or the
  // file will be shorter than records says.
  if (f.first_free == -1) return f.records++;
  int32_t n = f.first_free;
  if (!InFile(f, n) || f.freed < 1) Fail(f, dbcode::kDamaged);
  ReadAt(f, n, E().work.data());
  int32_t link = Get32(&E().work[0]);
  // The link must lead elsewhere, lie in the file, and be -1 exactly when one freed record is
  // left. With the chain 7, 4 and freed at 2, record 7 is handed out, first_free becomes 4 and
  // freed 1.
  if (link == n || (link != -1 && !InFile(f, link)) || (link == -1) != (f.freed == 1))
    Fail(f, dbcode::kDamaged);
  f.first_free = link;
  f.freed--;
  return n;
}

// Pushes record n onto the free chain: the work buffer, its first four bytes the link.
void PushFree(RecordFile& f, int32_t n) {
  if (!InFile(f, n)) Fail(f, dbcode::kWriteFailed);
  // The last record freed is the first one reused. What follows the link in the record is whatever
  // the work buffer holds, and the header in the file is not updated here.
  Put32(&E().work[0], f.first_free);
  WriteAt(f, n, E().work.data());
  f.first_free = n;
  f.freed++;
}

void Forget(RecordFile* f) {
  auto& v = E().open_files;
  v.erase(std::remove(v.begin(), v.end(), f), v.end());
}

void Forget(KeyIndex* x) {
  auto& v = E().open_indexes;
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// ---- keys -----------------------------------------------------------------------------

void Cut(const KeyIndex& x, std::string& key) {
  if (key.size() > x.key_length) key.resize(x.key_length);
}

Item MakeItem(const std::string& key, int32_t ref) {
  Item it;
  it.ref = ref;
  it.len = uint8_t(std::min<size_t>(key.size(), kMaxKeyLength));
  std::memcpy(it.chars, key.data(), it.len);
  return it;
}

std::string KeyOf(const Item& it) {
  return std::string(reinterpret_cast<const char*>(it.chars), it.len);
}

// Byte by byte as unsigned characters; a prefix is lower than the longer key.
int CompareKeys(const uint8_t* a, int alen, const uint8_t* b, int blen) {
  int c = std::memcmp(a, b, size_t(std::min(alen, blen)));
  if (c != 0) return c < 0 ? -1 : 1;
  return alen < blen ? -1 : alen > blen ? 1 : 0;
}

// Two items in key order; with_ref: equal keys are ordered by their references.
int CompareItems(const Item& a, const Item& b, bool with_ref) {
  int c = CompareKeys(a.chars, a.len, b.chars, b.len);
  if (c == 0 && with_ref) c = a.ref < b.ref ? -1 : a.ref > b.ref ? 1 : 0;
  return c;
}

// (key, ref) against an item of index x.
int Compare(const KeyIndex& x, const Item& key, const Item& it) {
  // Without equal_keys the reference plays no part, so a key can stand in the index only once;
  // with it, only the same key with the same reference counts as equal.
  return CompareItems(key, it, x.equal_keys);
}

// Bisection over the items of a page: R becomes the last item below the key (0 when none);
// true when item k equals the key.
bool Bisect(const KeyIndex& x, const Page& pg, const Item& key, int& R, int& k) {
  // With B, D, F on the page, the key D meets k = 2 at once; both bounds move, to L = 3 and R = 1,
  // and the gap of 2 means found. The key E ends with R = 2 and L = 3, a gap of 1: not found, and
  // D is the last item below. k has a meaning only when the key is found.
  int L = 1;
  R = pg.m;
  k = 0;
  if (R < 1) return false;
  do {
    k = (L + R) / 2;
    int c = Compare(x, key, pg.items[size_t(k)]);
    if (c <= 0) R = k - 1;
    if (c >= 0) L = k + 1;
  } while (R >= L);
  return L - R > 1;
}

// ---- pages on disk --------------------------------------------------------------------

void EncodePage(const KeyIndex& x, const Page& pg, uint8_t* buf) {
  // An item takes K + 9 bytes: 4 for ref, 4 for child, 1 for the length and K for the characters.
  // With K = 30, item 2 starts at byte 44. The page is zeroed first, so unused bytes do not carry
  // old memory to the file.
  const int K = x.key_length, stride = K + 9;
  std::memset(buf, 0, size_t(x.file.record_length));
  buf[0] = uint8_t(pg.m);
  Put32(buf + 1, pg.leftmost);
  for (int i = 1; i <= pg.m && i <= kPageItems; ++i) {
    const Item& it = pg.items[size_t(i)];
    uint8_t* p = buf + 5 + (i - 1) * stride;
    Put32(p, it.ref);
    Put32(p + 4, it.child);
    int len = std::min<int>(it.len, K);
    p[8] = uint8_t(len);
    std::memcpy(p + 9, it.chars, size_t(len));
  }
}

// Decodes a page and checks what the engine relies on; "" or what is wrong.
std::string DecodePage(const KeyIndex& x, const uint8_t* buf, Page& pg) {
  const int K = x.key_length, stride = K + 9;
  pg = Page{};
  pg.m = buf[0];
  pg.leftmost = Get32(buf + 1);
  if (pg.m < 1 || pg.m > kPageItems) return "item count " + std::to_string(pg.m);
  auto child_ok = [&](int32_t c) {
    return c == 0 || (c >= 1 && c < x.file.records && c <= kMaxPages);
  };
  if (!child_ok(pg.leftmost)) return "child page " + std::to_string(pg.leftmost);
  // Either all children of a page are 0 or none is; a mixture would send a search into a subtree
  // that is not there.
  bool leaf = pg.leftmost == 0;
  for (int i = 1; i <= pg.m; ++i) {
    const uint8_t* p = buf + 5 + (i - 1) * stride;
    Item& it = pg.items[size_t(i)];
    it.ref = Get32(p);
    it.child = Get32(p + 4);
    it.len = p[8];
    if (it.len > K) return "key length " + std::to_string(it.len);
    std::memcpy(it.chars, p + 9, it.len);
    if (!child_ok(it.child) || (it.child == 0) != leaf)
      return "child page " + std::to_string(it.child);
  }
  return "";
}

bool PageNumberOk(const KeyIndex& x, int32_t p) {
  return p >= 1 && p < x.file.records && p <= kMaxPages;
}

void WritePage(KeyIndex& x, int32_t p, const Page& pg) {
  uint8_t buf[kMaxIndexRecord];
  EncodePage(x, pg, buf);
  WriteAt(x.file, p, buf);
}

// ---- the page cache -------------------------------------------------------------------

void Touch(int slot) {
  // Moves the slot to the end, the place of the most recently used: with 2, 0, 1 in the list,
  // touching 0 gives 2, 1, 0. This needs every slot number in the list once, as InitDatabase sets
  // it up.
  auto& r = E().recency;
  auto it = std::find(r.begin(), r.end(), slot);
  std::rotate(it, it + 1, r.end());
}

int FindSlot(const KeyIndex& x, int32_t p) {
  auto& c = E().PageCache;
  for (int s = 0; s < kCachePages; ++s)
    if (c[size_t(s)].owner == &x && c[size_t(s)].page == p) return s;
  return -1;
}

// The least recently used buffer, its changed page written to its owner's file first.
int TakeSlot() {
  // Changed pages reach the file here, when their buffer is needed, or in WriteChangedPages. The
  // slot is left without an owner until the caller has filled it.
  int s = E().recency[0];
  CacheSlot& c = E().PageCache[size_t(s)];
  if (c.owner && c.changed) WritePage(*c.owner, c.page, c.data);
  c.owner = nullptr;
  c.changed = false;
  Touch(s);
  return s;
}

// Page p of index x, loaded into the cache when it is not there. The reference is good until
// the next cache operation.
const Page& GetPage(KeyIndex& x, int32_t p) {
  if (!PageNumberOk(x, p)) Fail(x.file, dbcode::kDamaged);
  int s = FindSlot(x, p);
  if (s < 0) {
    s = TakeSlot();
    CacheSlot& c = E().PageCache[size_t(s)];
    uint8_t buf[kMaxIndexRecord];
    ReadAt(x.file, p, buf);
    if (!DecodePage(x, buf, c.data).empty()) Fail(x.file, dbcode::kDamaged);
    // Ownership is set only after the page has been read and checked, so a failed read cannot
    // leave a slot that passes for a good page.
    c.owner = &x;
    c.page = p;
    c.changed = false;
  } else {
    Touch(s);
  }
  return E().PageCache[size_t(s)].data;
}

// Stores a changed page into the cache (taking a buffer when it is not cached).
void PutPage(KeyIndex& x, int32_t p, const Page& pg) {
  int s = FindSlot(x, p);
  if (s < 0) {
    s = TakeSlot();
  } else {
    Touch(s);
  }
  CacheSlot& c = E().PageCache[size_t(s)];
  c.owner = &x;
  c.page = p;
  c.changed = true;
  c.data = pg;
}

int32_t NewPage(KeyIndex& x) {
  int32_t p = TakeRecordNumber(x.file);
  if (p > kMaxPages) Fail(x.file, dbcode::kIndexFull);
  return p;
}

void FreePage(KeyIndex& x, int32_t p) {
  int s = FindSlot(x, p);
  if (s >= 0) {
    // The cached copy is dropped unwritten; if it stayed marked as changed, a later write would
    // destroy the free-chain link that PushFree puts into the record.
    E().PageCache[size_t(s)].owner = nullptr;
    E().PageCache[size_t(s)].changed = false;
  }
  PushFree(x.file, p);
}

void WriteChangedPages(KeyIndex& x) {
  for (auto& c : E().PageCache) {
    if (c.owner == &x && c.changed) {
      WritePage(x, c.page, c.data);
      c.changed = false;
    }
  }
}

// Nothing is written here, so changes that are to be kept need WriteChangedPages first, as in
// CloseKeyIndex.
void ReleaseSlots(const KeyIndex& x) {
  for (auto& c : E().PageCache) {
    if (c.owner == &x) {
      c.owner = nullptr;
      c.changed = false;
    }
  }
}

// ---- insertion ------------------------------------------------------------------------

// Inserts `item` into the subtree of page p. Returns true when an item goes up to the page
// above (in `up`); `duplicate` when the item is there already.
bool InsertInto(KeyIndex& x, int32_t p, const Item& item, Item& up, bool& duplicate, int depth) {
  // Page 0 means that the search went through a leaf: the item is handed up to be placed in that
  // leaf, or in a new root when the tree is empty.
  if (p == 0) {
    up = item;
    up.child = 0;
    return true;
  }
  if (depth > kMaxPathLevels) Fail(x.file, dbcode::kDamaged);
  // Taken as a copy, because the recursion can reuse the cache buffer that a reference would point
  // into.
  Page a = GetPage(x, p);
  int R, k;
  if (Bisect(x, a, item, R, k)) {
    duplicate = true;
    return false;
  }
  int32_t q = R == 0 ? a.leftmost : a.items[size_t(R)].child;
  Item u;
  if (!InsertInto(x, q, item, u, duplicate, depth + 1)) return false;
  // The recursion changed only pages below p: the copy of p is current.
  if (a.m < kPageItems) {
    for (int i = a.m; i > R; --i) a.items[size_t(i + 1)] = a.items[size_t(i)];
    a.items[size_t(R + 1)] = u;
    a.m++;
    PutPage(x, p, a);
    return false;
  }
  // Split the full page: 21 items, ten stay, ten go to a new page, one goes up.
  Page b;
  Item v;
  // The middle item of the 21 goes up. With R = 10 that is u itself. With R = 3, item 10 goes up,
  // items 4 to 9 move one place on and u becomes item 4; items 11 to 20 fill the new page.
  if (R <= N) {
    if (R == N) {
      v = u;
    } else {
      v = a.items[N];
      for (int i = N; i >= R + 2; --i) a.items[size_t(i)] = a.items[size_t(i - 1)];
      a.items[size_t(R + 1)] = u;
    }
    for (int i = 1; i <= N; ++i) b.items[size_t(i)] = a.items[size_t(i + N)];
  } else {
    int r = R - N;
    v = a.items[N + 1];
    for (int i = 1; i <= r - 1; ++i) b.items[size_t(i)] = a.items[size_t(i + N + 1)];
    b.items[size_t(r)] = u;
    for (int i = r + 1; i <= N; ++i) b.items[size_t(i)] = a.items[size_t(i + N)];
  }
  for (int i = N + 1; i <= kPageItems; ++i) a.items[size_t(i)] = Item{};
  a.m = N;
  b.m = N;
  // The keys just above v are now the lowest of the new page, so v's old child becomes b.leftmost.
  // This has to happen before v.child is pointed at the new page.
  b.leftmost = v.child;
  int32_t bp = NewPage(x);
  v.child = bp;
  PutPage(x, p, a);
  PutPage(x, bp, b);
  up = v;
  return true;
}

// Height of the tree (0 when empty), down the leftmost children.
int Height(KeyIndex& x) {
  int h = 0;
  for (int32_t p = x.root; p != 0; p = GetPage(x, p).leftmost)
    if (++h > kMaxPathLevels) Fail(x.file, dbcode::kDamaged);
  return h;
}

// ---- removal --------------------------------------------------------------------------

// Page ap has one item fewer than N; cp is its parent and s the parent's item whose child it is
// (0 for the leftmost). Takes items from a neighbour or merges with it.
void Underflow(KeyIndex& x, int32_t cp, int32_t ap, int s, bool& short_page) {
  Page c = GetPage(x, cp);
  Page a = GetPage(x, ap);
  int mc = c.m;
  if (a.m != N - 1 || s < 0 || s > mc) Fail(x.file, dbcode::kDamaged);
  if (s < mc) {
    // The neighbour to the right.
    s++;
    int32_t bp = c.items[size_t(s)].child;
    Page b = GetPage(x, bp);
    int mb = b.m;
    if (mb < N) Fail(x.file, dbcode::kDamaged);
    // Half of the surplus moves over, counting the item that passes through the parent. With 14
    // items in b, k is 2: a grows from 9 to 11 and b shrinks to 12. With 10 in b, k is 0 and the
    // pages are merged.
    int k = (mb - N + 1) / 2;
    // The parent's item comes down behind the nine items of a, with b's leftmost page under it,
    // which keeps the keys in order; when items are shared out, item k of b goes up in its place.
    a.items[N] = c.items[size_t(s)];
    a.items[N].child = b.leftmost;
    if (k > 0) {
      for (int i = 1; i <= k - 1; ++i) a.items[size_t(i + N)] = b.items[size_t(i)];
      c.items[size_t(s)] = b.items[size_t(k)];
      c.items[size_t(s)].child = bp;
      b.leftmost = b.items[size_t(k)].child;
      mb -= k;
      for (int i = 1; i <= mb; ++i) b.items[size_t(i)] = b.items[size_t(i + k)];
      for (int i = mb + 1; i <= kPageItems; ++i) b.items[size_t(i)] = Item{};
      b.m = mb;
      a.m = N - 1 + k;
      short_page = false;
      PutPage(x, ap, a);
      PutPage(x, bp, b);
      PutPage(x, cp, c);
    } else {
      // Nine items, the parent's one and ten from b make a full page of 20. The parent loses an
      // item and may itself become short, which the caller handles one level up.
      for (int i = 1; i <= N; ++i) a.items[size_t(i + N)] = b.items[size_t(i)];
      for (int i = s; i <= mc - 1; ++i) c.items[size_t(i)] = c.items[size_t(i + 1)];
      c.items[size_t(mc)] = Item{};
      a.m = kPageItems;
      c.m = mc - 1;
      short_page = c.m < N;
      PutPage(x, ap, a);
      PutPage(x, cp, c);
      FreePage(x, bp);
    }
  } else {
    // The neighbour to the left.
    int32_t bp = s == 1 ? c.leftmost : c.items[size_t(s - 1)].child;
    Page b = GetPage(x, bp);
    if (b.m < N) Fail(x.file, dbcode::kDamaged);
    int mb = b.m + 1;
    int k = (mb - N) / 2;
    if (k > 0) {
      for (int i = N - 1; i >= 1; --i) a.items[size_t(i + k)] = a.items[size_t(i)];
      a.items[size_t(k)] = c.items[size_t(s)];
      a.items[size_t(k)].child = a.leftmost;
      mb -= k;
      for (int i = k - 1; i >= 1; --i) a.items[size_t(i)] = b.items[size_t(i + mb)];
      a.leftmost = b.items[size_t(mb)].child;
      c.items[size_t(s)] = b.items[size_t(mb)];
      c.items[size_t(s)].child = ap;
      for (int i = mb; i <= kPageItems; ++i) b.items[size_t(i)] = Item{};
      b.m = mb - 1;
      a.m = N - 1 + k;
      short_page = false;
      PutPage(x, ap, a);
      PutPage(x, bp, b);
      PutPage(x, cp, c);
    } else {
      b.items[size_t(mb)] = c.items[size_t(s)];
      b.items[size_t(mb)].child = a.leftmost;
      for (int i = 1; i <= N - 1; ++i) b.items[size_t(i + mb)] = a.items[size_t(i)];
      c.items[size_t(mc)] = Item{};
      b.m = kPageItems;
      c.m = mc - 1;
      short_page = c.m < N;
      PutPage(x, bp, b);
      PutPage(x, cp, c);
      FreePage(x, ap);
    }
  }
}

// Replaces item k of page ap by its predecessor: the last item of the rightmost leaf below
// page p, which leaves that leaf.
void TakePredecessor(KeyIndex& x, int32_t p, int32_t ap, int k, bool& short_page, int depth) {
  if (depth > kMaxPathLevels) Fail(x.file, dbcode::kDamaged);
  Page pg = GetPage(x, p);
  int32_t q = pg.items[size_t(pg.m)].child;
  if (q != 0) {
    TakePredecessor(x, q, ap, k, short_page, depth + 1);
    if (short_page) Underflow(x, p, q, pg.m, short_page);
  } else {
    Page a = GetPage(x, ap);
    Item last = pg.items[size_t(pg.m)];
    // The predecessor takes over the child of the item it replaces, so the subtree with the keys
    // above that item stays attached.
    last.child = a.items[size_t(k)].child;
    a.items[size_t(k)] = last;
    PutPage(x, ap, a);
    pg.items[size_t(pg.m)] = Item{};
    pg.m--;
    short_page = pg.m < N;
    PutPage(x, p, pg);
  }
}

// Removes the item from the subtree of page p; false when it is not there.
bool RemoveFrom(KeyIndex& x, int32_t p, const Item& item, int32_t& ref, bool& short_page,
                int depth) {
  if (p == 0) return false;
  if (depth > kMaxPathLevels) Fail(x.file, dbcode::kDamaged);
  Page a = GetPage(x, p);
  int R, k;
  bool found = Bisect(x, a, item, R, k);
  int32_t q = R == 0 ? a.leftmost : a.items[size_t(R)].child;
  if (found) {
    ref = a.items[size_t(k)].ref;
    if (q == 0) {
      for (int i = k; i < a.m; ++i) a.items[size_t(i)] = a.items[size_t(i + 1)];
      a.items[size_t(a.m)] = Item{};
      a.m--;
      short_page = a.m < N;
      PutPage(x, p, a);
    } else {
      TakePredecessor(x, q, p, k, short_page, depth + 1);
      // TakePredecessor has changed page p in the cache, so the copy a is out of date; Underflow
      // reads the page afresh. R is still the place of q.
      if (short_page) Underflow(x, p, q, R, short_page);
    }
    return true;
  }
  if (!RemoveFrom(x, q, item, ref, short_page, depth + 1)) return false;
  if (short_page) Underflow(x, p, q, R, short_page);
  return true;
}

// ---- search and steps -----------------------------------------------------------------

bool Search(KeyIndex& x, const std::string& key, int32_t& ref) {
  // The reference 0 makes the probe come before equal keys with positive references, so in an
  // index with equal_keys the position ends just before the first of them.
  Item probe = MakeItem(key, 0);
  x.levels = 0;
  int32_t p = x.root;
  bool found = false;
  while (p != 0 && !found) {
    if (x.levels == kMaxPathLevels) Fail(x.file, dbcode::kDamaged);
    x.levels++;
    x.path[size_t(x.levels)].page = p;
    const Page& pg = GetPage(x, p);
    int R, k;
    if (Bisect(x, pg, probe, R, k)) {
      ref = pg.items[size_t(k)].ref;
      R = k;
      found = true;
    }
    p = R == 0 ? pg.leftmost : pg.items[size_t(R)].child;
    x.path[size_t(x.levels)].index = R;
  }
  // After a miss the path is shortened until it ends on the last item below the key, from where
  // StepForward reaches the next higher one. levels = 0 stands for the place before the first
  // item.
  if (!found && x.levels > 0) {
    while (x.levels > 1 && x.path[size_t(x.levels)].index == 0) x.levels--;
    if (x.path[size_t(x.levels)].index == 0) x.levels = 0;
  }
  return found;
}

void Descend(KeyIndex& x) {
  if (x.levels >= kMaxPathLevels) Fail(x.file, dbcode::kDamaged);
  x.levels++;
}

void ReturnItem(KeyIndex& x, int32_t& ref, std::string& key) {
  const PathStep& at = x.path[size_t(x.levels)];
  const Page& pg = GetPage(x, at.page);
  const Item& it = pg.items[size_t(at.index)];
  ref = it.ref;
  key = KeyOf(it);
  db.DbSuccess = true;
}

// ---- the exit procedure ---------------------------------------------------------------

void CloseOpenFilesAtExit() {
  Engine& e = E();
  e.exit_registered = false;
  // After a fatal error the files are closed as they are, without writing pages or headers, since
  // what is in memory may be half changed.
  if (e.failing) {
    for (KeyIndex* x : e.open_indexes) {
      ReleaseSlots(*x);
      dos::Close(x->file.handle);
      x->file.handle = -1;
    }
    for (RecordFile* f : e.open_files) {
      dos::Close(f->handle);
      f->handle = -1;
    }
    e.open_indexes.clear();
    e.open_files.clear();
    return;
  }
  e.at_exit = true;
  // Indexes go first, then record files. Both close functions take the object off its list before
  // anything can fail, and with at_exit set, Fail throws without calling DbFailProc.
  try {
    while (!e.open_indexes.empty()) CloseKeyIndex(*e.open_indexes.back());
    while (!e.open_files.empty()) CloseRecordFile(*e.open_files.back());
  } catch (const DatabaseError&) {
    // Nothing more can be done for the files at this point of the program's end.
    e.open_indexes.clear();
    e.open_files.clear();
  }
  e.at_exit = false;
}

}  // namespace

void InitDatabase() {
  Engine& e = E();
  // This also resets DbFailProc, so a handler must be installed afterwards, as StartUp does. The
  // lists are emptied without closing any file, so the call belongs before the first open.
  db = DatabaseState{};
  for (auto& c : e.PageCache) c = CacheSlot{};
  for (int i = 0; i < kCachePages; ++i) e.recency[size_t(i)] = i;
  e.work.fill(0);
  e.open_files.clear();
  e.open_indexes.clear();
  e.failing = false;
  e.at_exit = false;
  if (dos::MaxAvail() < kBufferMemory) {
    db.DbResult = dbcode::kNoMemory;
    db.DbSuccess = false;
  }
  if (!e.exit_registered) {
    e.exit_registered = true;
    platform::AddExitProcedure(CloseOpenFilesAtExit);
  }
}

// ---- record files ---------------------------------------------------------------------

void CreateRecordFile(RecordFile& f, const std::string& name, uint16_t record_length) {
  CheckRecordLength(name, record_length);
  Forget(&f);
  if (CreateFile(f, name, record_length)) E().open_files.push_back(&f);
}

void OpenRecordFile(RecordFile& f, const std::string& name, uint16_t record_length) {
  CheckRecordLength(name, record_length);
  Forget(&f);
  if (OpenFile(f, name, record_length, dbcode::kRecordLengthDiffers)) E().open_files.push_back(&f);
}

void CloseRecordFile(RecordFile& f) {
  Forget(&f);
  CloseFile(f);
}

void InsertRecord(RecordFile& f, int32_t& n, const void* data) {
  n = TakeRecordNumber(f);
  WriteAt(f, n, data);
  db.DbSuccess = true;
}

void FreeRecord(RecordFile& f, int32_t n) {
  // Record n must be in use. Freeing the head of the chain again would link it to itself, which
  // TakeRecordNumber reports as damage.
  PushFree(f, n);
  db.DbSuccess = true;
}

void ReadRecord(RecordFile& f, int32_t n, void* data) {
  if (!InFile(f, n)) Fail(f, dbcode::kReadFailed);
  ReadAt(f, n, data);
}

void WriteRecord(RecordFile& f, int32_t n, const void* data) {
  // n may be one past the last record, which appends: with records at 5, n = 5 is written and the
  // count becomes 6, but n = 6 is refused.
  if (n < 1 || n > f.records) Fail(f, dbcode::kWriteFailed);
  WriteAt(f, n, data);
  if (n == f.records) f.records++;
}

int32_t NextRecordNumber(const RecordFile& f) {
  return f.first_free == -1 ? f.records : f.first_free;
}

int32_t LiveRecordCount(const RecordFile& f) {
  return std::max(f.records - std::max(f.freed, 0) - 1, 0);
}

void DatabaseFailure(const std::string& file_name, uint16_t code) {
  Fail(file_name, code);
}

void FlushRecordFile(RecordFile& f) {
  WriteHeader(f);
  Commit(f);
}

bool ReadFreeChain(RecordFile& f, std::vector<int32_t>& chain) {
  chain.clear();
  std::vector<bool> seen(size_t(std::max(f.records, 1)), false);
  int32_t n = f.first_free;
  while (n != -1) {
    if (!InFile(f, n) || seen[size_t(n)]) return false;
    seen[size_t(n)] = true;
    chain.push_back(n);
    uint8_t link[4];
    uint16_t code = 0;
    if (!RawRead(f, n, link, 4, &code)) return false;
    n = Get32(link);
  }
  return int32_t(chain.size()) == f.freed;
}

void SetFreeChain(RecordFile& f, const std::vector<int32_t>& chain) {
  for (size_t i = 0; i < chain.size(); ++i) {
    int32_t n = chain[i];
    if (!InFile(f, n)) Fail(f, dbcode::kWriteFailed);
    // For the chain 4, 7 record 4 gets the link 7, record 7 gets -1 and first_free becomes 4. Each
    // listed record is overwritten whole, so none may hold live data.
    Put32(&E().work[0], i + 1 < chain.size() ? chain[i + 1] : -1);
    WriteAt(f, n, E().work.data());
  }
  f.first_free = chain.empty() ? -1 : chain[0];
  f.freed = int32_t(chain.size());
  WriteHeader(f);
  db.DbSuccess = true;
}

// ---- index files ----------------------------------------------------------------------

void CreateKeyIndex(KeyIndex& x, const std::string& name, uint8_t key_length, bool equal_keys) {
  if (key_length > kMaxKeyLength || key_length == 0) Fail(name, dbcode::kKeyTooLong);
  // Slots left from an earlier use of the same object would pass for pages of the new file.
  ReleaseSlots(x);
  Forget(&x);
  if (!CreateFile(x.file, name, uint16_t(IndexRecordLength(key_length))))
    Fail(name, db.DbResult);  // an index that cannot be created is fatal
  x.equal_keys = equal_keys;
  x.key_length = key_length;
  x.root = 0;
  x.levels = 0;
  E().open_indexes.push_back(&x);
}

void OpenKeyIndex(KeyIndex& x, const std::string& name, uint8_t key_length, bool equal_keys) {
  if (key_length > kMaxKeyLength || key_length == 0) Fail(name, dbcode::kKeyTooLong);
  ReleaseSlots(x);
  Forget(&x);
  x.equal_keys = equal_keys;
  x.key_length = key_length;
  x.levels = 0;
  x.root = 0;
  if (!OpenFile(x.file, name, uint16_t(IndexRecordLength(key_length)), dbcode::kIndexLengthDiffers))
    return;
  // x.root is the working copy; flush and close put it back into file.root before they write the
  // header.
  x.root = x.file.root;
  E().open_indexes.push_back(&x);
}

void CloseKeyIndex(KeyIndex& x) {
  Forget(&x);
  // The order matters: pages are written while the handle is open and the slots still know them,
  // then the root goes into the header that CloseFile writes.
  WriteChangedPages(x);
  ReleaseSlots(x);
  x.file.root = x.root;
  CloseFile(x.file);
  x.levels = 0;
}

void FlushKeyIndex(KeyIndex& x) {
  WriteChangedPages(x);
  x.file.root = x.root;
  WriteHeader(x.file);
  Commit(x.file);
}

void InsertKey(KeyIndex& x, int32_t& ref, std::string& key) {
  Cut(x, key);
  x.levels = 0;
  // A split on every level and a new root: refused before anything changes when the pages
  // would go past what the cache can number.
  int32_t need = Height(x) + 1 - x.file.freed;
  // With a height of 2 and one freed page, need is 2: at worst three pages are taken, one of them
  // reused. records - 1 is the number of pages already in the file's count.
  if (need > 0 && x.file.records - 1 + need > kMaxPages) {
    db.DbResult = dbcode::kIndexFull;
    db.DbSuccess = false;
    return;
  }
  Item item = MakeItem(key, ref);
  Item up;
  bool duplicate = false;
  // A result of true means that the root was split or the tree was empty; either way a new root
  // takes the one item, with the old root, or 0, as its leftmost page.
  if (InsertInto(x, x.root, item, up, duplicate, 1)) {
    Page r;
    r.m = 1;
    r.leftmost = x.root;
    r.items[1] = up;
    int32_t rp = NewPage(x);
    PutPage(x, rp, r);
    x.root = rp;
  }
  db.DbResult = 0;
  db.DbSuccess = !duplicate;
}

void RemoveKey(KeyIndex& x, int32_t& ref, std::string& key) {
  Cut(x, key);
  x.levels = 0;
  Item item = MakeItem(key, ref);
  bool short_page = false;
  int32_t found_ref = ref;
  bool found = RemoveFrom(x, x.root, item, found_ref, short_page, 1);
  if (found) {
    ref = found_ref;
    // The root may hold fewer than ten items and is replaced only when it is empty. Its leftmost
    // page is then the merged one, or 0 when the last key of the index has gone.
    if (short_page) {
      const Page& r = GetPage(x, x.root);
      if (r.m == 0) {
        int32_t old = x.root;
        x.root = r.leftmost;
        FreePage(x, old);
      }
    }
  }
  db.DbSuccess = found;
}

void LocateKey(KeyIndex& x, int32_t& ref, std::string& key) {
  Cut(x, key);
  if (!x.equal_keys) {
    db.DbSuccess = Search(x, key, ref);
    return;
  }
  Search(x, key, ref);
  // Search has put the position before the first entry of this key, and one step forward returns
  // that entry if it exists. The step overwrites key with what it finds, hence the comparison with
  // the saved copy, which is put back on a miss.
  std::string saved = key;
  int32_t r = 0;
  StepForward(x, r, key);
  if (db.DbSuccess && key == saved) {
    ref = r;
  } else {
    key = saved;
    db.DbSuccess = false;
  }
}

void LocateAtLeast(KeyIndex& x, int32_t& ref, std::string& key) {
  Cut(x, key);
  if (Search(x, key, ref)) {
    db.DbSuccess = true;
    return;
  }
  StepForward(x, ref, key);
}

void StepForward(KeyIndex& x, int32_t& ref, std::string& key) {
  int32_t r;
  if (x.levels == 0) {
    r = x.root;
  } else {
    const PathStep& at = x.path[size_t(x.levels)];
    const Page& pg = GetPage(x, at.page);
    r = at.index == 0 ? pg.leftmost : pg.items[size_t(at.index)].child;
  }
  while (r != 0) {
    Descend(x);
    x.path[size_t(x.levels)] = {r, 0};
    r = GetPage(x, r).leftmost;
  }
  if (x.levels != 0) {
    int m = GetPage(x, x.path[size_t(x.levels)].page).m;
    // Levels whose items are used up are left; the first level above with an item still to come
    // gives the next key.
    while (x.levels > 1 && x.path[size_t(x.levels)].index >= m) {
      x.levels--;
      m = GetPage(x, x.path[size_t(x.levels)].page).m;
    }
    if (x.path[size_t(x.levels)].index < m) {
      x.path[size_t(x.levels)].index++;
      ReturnItem(x, ref, key);
      return;
    }
    x.levels = 0;
  }
  db.DbSuccess = false;
}

void StepBack(KeyIndex& x, int32_t& ref, std::string& key) {
  int32_t r;
  if (x.levels == 0) {
    r = x.root;
  } else {
    PathStep& at = x.path[size_t(x.levels)];
    const Page& pg = GetPage(x, at.page);
    if (at.index <= 0) {
      r = 0;
      at.index = 0;
    } else {
      // The keys just below item i hang under item i - 1. From item 5 of a leaf the index becomes
      // 4, there is no child, and item 4 is returned.
      r = at.index == 1 ? pg.leftmost : pg.items[size_t(at.index - 1)].child;
      at.index--;
    }
  }
  while (r != 0) {
    Descend(x);
    const Page& pg = GetPage(x, r);
    x.path[size_t(x.levels)] = {r, pg.m};
    r = pg.items[size_t(pg.m)].child;
  }
  if (x.levels != 0) {
    while (x.levels > 1 && x.path[size_t(x.levels)].index == 0) x.levels--;
    if (x.path[size_t(x.levels)].index > 0) {
      ReturnItem(x, ref, key);
      return;
    }
    x.levels = 0;
  }
  db.DbSuccess = false;
}

void ResetPosition(KeyIndex& x) {
  x.levels = 0;
}

// ---- checking -------------------------------------------------------------------------

namespace {

// Walks the whole tree in key order and puts the first thing wrong into fault. Nothing here goes
// through GetPage, so a damaged page does not raise the fatal error and the cache stays as it is.
struct Checker {
  KeyIndex& x;
  std::vector<IndexItem>* items;
  std::vector<bool> seen;
  int leaf_depth = -1;
  bool have_last = false;
  Item last;
  std::string fault;

  bool Peek(int32_t p, Page& pg) {
    if (!PageNumberOk(x, p)) {
      fault = "page " + std::to_string(p) + " lies outside the file";
      return false;
    }
    if (seen[size_t(p)]) {
      fault = "page " + std::to_string(p) + " is reached twice";
      return false;
    }
    seen[size_t(p)] = true;
    // A cached page may hold changes that are not in the file yet, so it is preferred to the copy
    // on disk.
    int s = FindSlot(x, p);
    if (s >= 0) {
      pg = E().PageCache[size_t(s)].data;
      if (pg.m < 1 || pg.m > kPageItems) {
        fault = "page " + std::to_string(p) + " holds " + std::to_string(pg.m) + " items";
        return false;
      }
      return true;
    }
    uint8_t buf[kMaxIndexRecord];
    uint16_t code = 0;
    if (!RawRead(x.file, p, buf, x.file.record_length, &code)) {
      fault = "page " + std::to_string(p) + " cannot be read";
      return false;
    }
    std::string why = DecodePage(x, buf, pg);
    if (!why.empty()) {
      fault = "page " + std::to_string(p) + ": " + why;
      return false;
    }
    return true;
  }

  // Items in order: every item above the one before it.
  bool Next(const Item& it) {
    if (have_last) {
      int c = CompareItems(last, it, x.equal_keys);
      if (c >= 0) {
        fault = "key \"" + KeyOf(it) + "\" is out of order";
        return false;
      }
    }
    have_last = true;
    last = it;
    if (items) items->push_back({KeyOf(it), it.ref});
    return true;
  }

  bool Walk(int32_t p, int depth) {
    if (depth > kMaxPathLevels) {
      fault = "the tree is deeper than " + std::to_string(kMaxPathLevels) + " levels";
      return false;
    }
    Page pg;
    if (!Peek(p, pg)) return false;
    // Only the root, at depth 1, may hold fewer than ten items.
    if (depth > 1 && pg.m < N) {
      fault = "page " + std::to_string(p) + " holds only " + std::to_string(pg.m) + " items";
      return false;
    }
    bool leaf = pg.leftmost == 0;
    for (int i = 1; i <= pg.m; ++i) {
      if ((pg.items[size_t(i)].child == 0) != leaf) {
        fault = "page " + std::to_string(p) + " mixes leaf and inner items";
        return false;
      }
    }
    if (leaf) {
      if (leaf_depth < 0) leaf_depth = depth;
      if (depth != leaf_depth) {
        fault = "leaves at depths " + std::to_string(leaf_depth) + " and " + std::to_string(depth);
        return false;
      }
      for (int i = 1; i <= pg.m; ++i)
        if (!Next(pg.items[size_t(i)])) return false;
      return true;
    }
    if (!Walk(pg.leftmost, depth + 1)) return false;
    // Each item comes after the page on its left and before its own child, which gives ascending
    // order.
    for (int i = 1; i <= pg.m; ++i) {
      if (!Next(pg.items[size_t(i)])) return false;
      if (!Walk(pg.items[size_t(i)].child, depth + 1)) return false;
    }
    return true;
  }
};

}  // namespace

std::string CheckKeyIndex(KeyIndex& x, std::vector<IndexItem>* items) {
  if (items) items->clear();
  Checker c{x,      items, std::vector<bool>(size_t(std::max(x.file.records, 1)), false), -1, false,
            Item{}, ""};
  if (x.root != 0 && !c.Walk(x.root, 1)) return c.fault;
  std::vector<int32_t> chain;
  if (!ReadFreeChain(x.file, chain)) return "the free chain of the index is damaged";
  size_t in_tree = 0;
  for (bool b : c.seen) in_tree += b;
  for (int32_t p : chain)
    if (c.seen[size_t(p)]) return "free page " + std::to_string(p) + " is in the tree";
  // Every page must be accounted for: a file with records at 50 has 49 pages, so 30 in the tree
  // need 19 on the free chain.
  if (in_tree + chain.size() != size_t(std::max(x.file.records - 1, 0)))
    return "some pages are neither in the tree nor free";
  return "";
}

}  // namespace directory
