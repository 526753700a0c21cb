// The service directory on disk: the DirectoryEntry record (159 bytes), DATABASE.CDA (the
// entries) and DATABASE.CIX (their names in upper case, equal keys allowed) in the
// HomeDirectory, opened with a check that mends what a crash between two writes leaves, and
// the three changes (add, change, delete), each written through to the disk at once.
//
// Use (the screens):
//   OpenDirectory();                         // files.notice: tell the user when not empty
//   browse:  ResetPosition(files.index); StepForward(files.index, ref, key) ...
//            DirectoryEntry e = ReadEntry(ref);
//   find:    std::string k = EntryKey(name); LocateKey(files.index, ref, k);
//   add:     int32_t n; StoreNewEntry(e, n);   // the caller refuses duplicate keys first
//   change:  StoreChangedEntry(n, e);          // the entry at record n becomes e
//   delete:  RemoveStoredEntry(n);
//   CloseDirectory();
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "directory/database.h"

namespace directory {

constexpr uint16_t kEntryLength = 159;
constexpr uint8_t kEntryKeyLength = 30;
constexpr int kEntryFieldLength = 30;              // name, number, script, line settings, spare
constexpr const char* kNewLineSettings = "47122";  // 2400 bit/s, 7 data bits, 1 stop, even, Prestel

// One service. The strings hold up to 30 characters (code page 437).
struct DirectoryEntry {
  int32_t status = 0;  // 0 in every entry the program writes; a record with another value
                       // here is a freed record
  std::string name;
  std::string number;
  std::string script;         // log-on script without ".SCR", empty for none
  std::string line_settings;  // five digits: speed code, data bits, stop bits, parity, mode
  std::array<uint8_t, kEntryFieldLength + 1> spare{};  // read by nothing, carried as it stands
};

// A zero-filled entry with the line settings of a new entry ("47122").
DirectoryEntry NewEntry();
std::array<uint8_t, kEntryLength> EncodeEntry(const DirectoryEntry& e);
DirectoryEntry DecodeEntry(const uint8_t* record);  // 159 bytes
// The index key of a name: small letters a to z as capitals, cut to 30 characters.
std::string EntryKey(const std::string& name);

struct DirectoryFiles {
  RecordFile records;  // DATABASE.CDA
  KeyIndex index;      // DATABASE.CIX
  bool open = false;
  // Set by OpenDirectory when another program (another kolvane with the same home folder)
  // has the directory open: nothing was opened, and the caller may try again later.
  bool in_use = false;
  // Set by OpenDirectory when it had to mend the files: what the user is told in the
  // message rows. Empty otherwise.
  std::string notice;
};
extern DirectoryFiles files;

// Opens both files in the HomeDirectory; when neither exists both are created empty (fatal
// error 2 when that fails). Then it checks them: every record is either an entry or in the
// free chain, and the index holds exactly one item for each entry. A free chain that
// disagrees is laid anew from the records; a missing index, or one that disagrees, is built
// anew from the records; a missing record file starts an empty directory. A record file that
// exists but does not open is fatal error 2 (it is never created over).
// The directory is one program's at a time: while it is open, a lock on the host folder of
// its files (flock) is held, and an OpenDirectory of another program finds it held, opens
// nothing and sets files.in_use. The lock goes with CloseDirectory or the program's end.
void OpenDirectory();
void CloseDirectory();

DirectoryEntry ReadEntry(int32_t n);
// The three changes, each complete on disk when it returns.
void StoreNewEntry(const DirectoryEntry& e, int32_t& n);
void StoreChangedEntry(int32_t n, const DirectoryEntry& e);
void RemoveStoredEntry(int32_t n);

}  // namespace directory
