// The storage engine of the service directory: a file of fixed-length records with a chain of
// freed records, and a paged B-tree index (order 10) over keys of up to 30 characters, with
// ten page buffers shared by every open index. Both file formats are little-endian; record
// 0 of each file is its header. The engine is general: record length and key length are
// parameters, and an index may allow equal keys (then ordered by their data reference).
//
// Use (file names are DOS paths, errors of the files are fatal through db.DbFailProc):
//
//   RecordFile f;  KeyIndex x;
//   OpenRecordFile(f, "C:\\X.DAT", 159);            // db.DbSuccess: it opened
//   if (!db.DbSuccess) CreateRecordFile(f, "C:\\X.DAT", 159);
//   OpenKeyIndex(x, "C:\\X.IDX", 30, true);         // key length 30, equal keys allowed
//   if (!db.DbSuccess) CreateKeyIndex(x, "C:\\X.IDX", 30, true);
//
//   add:     int32_t n; InsertRecord(f, n, data);  // data: L bytes; n receives its number
//            std::string key = "ABC"; InsertKey(x, n, key);
//   find:    LocateKey(x, ref, key)                 // exact; the first of equal keys
//            LocateAtLeast(x, ref, key)             // first item not below key
//            then ReadRecord(f, ref, data)
//   step:    ResetPosition(x); while (StepForward(x, ref, key), db.DbSuccess) ...
//            (StepBack walks the other way; a failed step clears the position)
//   delete:  RemoveKey(x, ref, key); FreeRecord(f, ref);
//   save:    FlushKeyIndex(x); FlushRecordFile(f);  // after each change: the files on disk
//                                                   // are complete, a kill loses nothing
//   close:   CloseKeyIndex(x); CloseRecordFile(f);
//
// Every key operation first cuts the key to the index's key length, in the caller's variable.
// A KeyIndex is known to the page cache by its address: it must stay where it is while open.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace directory {

constexpr int kOrder = 10;              // N: every page but the root holds N to 2N items
constexpr int kPageItems = 2 * kOrder;  // 20
constexpr int kMaxKeyLength = 30;
constexpr int kMinRecordLength = 14;
constexpr int kMaxRecordLength = 159;
constexpr int kHeaderSize = 14;  // first free, freed count, root, record length
constexpr int kCachePages = 10;
constexpr int kMaxPathLevels = 8;     // deeper than any index of 32767 pages can grow
constexpr int32_t kMaxPages = 32767;  // page numbers are 16-bit signed in the cache

// Record length of an index file with keys of up to k characters (785 for k = 30).
constexpr int IndexRecordLength(int k) {
  return kPageItems * (k + 9) + 5;
}

// Codes the engine leaves in DbResult (the others are I/O error codes of DOS).
namespace dbcode {
constexpr uint16_t kReadFailed = 100;            // a record cannot be read (end of file)
constexpr uint16_t kWriteFailed = 101;           // a record cannot be written
constexpr uint16_t kRecordTooLong = 1000;        // record length above 159
constexpr uint16_t kRecordTooShort = 1001;       // record length below 14
constexpr uint16_t kKeyTooLong = 1002;           // key length above 30 (or 0)
constexpr uint16_t kRecordLengthDiffers = 1003;  // record file header: another record length
constexpr uint16_t kIndexLengthDiffers = 1004;   // index header: not the key length's
constexpr uint16_t kNoMemory = 1005;             // too little memory for the buffers at start-up
constexpr uint16_t kDamaged = 1006;              // a header, free chain or page holds values no
                                                 // file of the engine can hold
constexpr uint16_t kIndexFull = 1007;            // the insertion would need page 32768 (refused,
                                                 // not fatal)
}  // namespace dbcode

// The program's fatal-error routine, installed by start-up; it does not return.
using FailProc = void (*)(const std::string& file_name, uint16_t result);

// Thrown when a file error meets no DbFailProc (tools, tests) or one that returned: the engine
// never goes on from a failed file operation.
struct DatabaseError : std::runtime_error {
  DatabaseError(const std::string& what, uint16_t c) : std::runtime_error(what), code(c) {}
  uint16_t code;
};

struct DatabaseState {
  uint16_t DbResult = 0;  // status of the last file operation
  bool DbSuccess = true;  // outcome of the last operation (opened, found, inserted, removed)
  FailProc DbFailProc = nullptr;
  // The flushes commit the files to the disk (so that a power cut loses nothing either).
  bool CommitWrites = true;
};
extern DatabaseState db;

// An open file of fixed-length records.
struct RecordFile {
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  int handle = -1;          // DOS handle, -1 while closed
  std::string name;         // as given to create or open (shown in fatal errors)
  int32_t first_free = -1;  // most recently freed record, -1 when none
  int32_t freed = 0;        // records in the free chain
  int32_t root = 0;         // root page (index files; 0 in record files)
  uint16_t record_length = 0;
  int32_t records = 0;  // records in the file, header included
};

struct PathStep {
  int32_t page = 0;
  int index = 0;  // item of the page: 1..m, 0 for the leftmost child
};

// An open index file.
struct KeyIndex {
  KeyIndex() = default;
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  RecordFile file;
  bool equal_keys = false;
  uint8_t key_length = 0;
  int32_t root = 0;  // current root page, 0 for an empty tree (the header gets it on flush)
  int levels = 0;    // current position: 0 = none, else path[1..levels] from the root down
  std::array<PathStep, kMaxPathLevels + 1> path{};
};

// Engine start-up (module initialisation): the state, the ten page buffers, the recency list,
// the work buffer, and an exit procedure that completes every file still open when the
// program ends.
void InitDatabase();

// Record files.
void CreateRecordFile(RecordFile& f, const std::string& name, uint16_t record_length);
void OpenRecordFile(RecordFile& f, const std::string& name, uint16_t record_length);
void CloseRecordFile(RecordFile& f);
void InsertRecord(RecordFile& f, int32_t& n, const void* data);
void FreeRecord(RecordFile& f, int32_t n);
void ReadRecord(RecordFile& f, int32_t n, void* data);
void WriteRecord(RecordFile& f, int32_t n, const void* data);  // n up to the record count:
                                                               // the next one is appended
// The record number InsertRecord takes next.
int32_t NextRecordNumber(const RecordFile& f);
int32_t LiveRecordCount(const RecordFile& f);

// Index files.
void CreateKeyIndex(KeyIndex& x, const std::string& name, uint8_t key_length, bool equal_keys);
void OpenKeyIndex(KeyIndex& x, const std::string& name, uint8_t key_length, bool equal_keys);
void CloseKeyIndex(KeyIndex& x);
void InsertKey(KeyIndex& x, int32_t& ref, std::string& key);
void RemoveKey(KeyIndex& x, int32_t& ref, std::string& key);
void LocateKey(KeyIndex& x, int32_t& ref, std::string& key);
void LocateAtLeast(KeyIndex& x, int32_t& ref, std::string& key);
void StepForward(KeyIndex& x, int32_t& ref, std::string& key);
void StepBack(KeyIndex& x, int32_t& ref, std::string& key);
void ResetPosition(KeyIndex& x);

// Writing through after a change: the header (and for an index every changed page of it,
// then its header) reach the file and the file is committed to the disk. The file stays open.
void FlushRecordFile(RecordFile& f);
void FlushKeyIndex(KeyIndex& x);

// Checking and mending, for files that a crash or another program may have left in a state
// the engine would refuse. None of these is fatal on a damaged file.
//
// The free chain from its head: true when every link lies inside the file, none repeats and
// the chain is as long as the header says.
bool ReadFreeChain(RecordFile& f, std::vector<int32_t>& chain);
// Makes `chain` the free chain (head first), writing each link and the header.
void SetFreeChain(RecordFile& f, const std::vector<int32_t>& chain);

// Reports a file error as the engine does: DbResult := code, then DbFailProc (or
// DatabaseError). For the engine's users that find a file damaged.
[[noreturn]] void DatabaseFailure(const std::string& file_name, uint16_t code);

struct IndexItem {
  std::string key;
  int32_t ref = 0;
  bool operator==(const IndexItem&) const = default;
};
// Walks the whole tree and the index's free chain: "" when the index is sound (page numbers
// inside the file, every page reached once, item counts 1 to 20 and at least 10 below the
// root, keys in order, all leaves at one depth, every other page in the free chain), else
// what is wrong. `items` (when given) receives every item in key order.
std::string CheckKeyIndex(KeyIndex& x, std::vector<IndexItem>* items = nullptr);

}  // namespace directory
