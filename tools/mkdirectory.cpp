// mkdirectory: builds the shipped service directory, DATABASE.CDA and DATABASE.CIX, from the
// readable list data/directory.txt (its comment gives the format).
//
//   mkdirectory LIST OUTPUT_DIR
//
// A line that does not parse (an unknown speed or mode, a name too long or given twice, a
// character outside code page 437 ...) stops the tool with a message naming the line; nothing
// is left in OUTPUT_DIR then.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/startup.h"
#include "directory/directory_files.h"
#include "platform/dos/dos.h"
#include "platform/machine/key_names.h"

namespace {

namespace fs = std::filesystem;

// Reads and checks the whole list before it touches OUTPUT_DIR, so a bad line ends the run with no
// directory or file made. ReadList turns each used line into one DirectoryEntry, and the small
// converters it calls throw Error with the path and line number in front. Build then stores the
// entries in a scratch directory under DOS path names and moves the two closed files into place.
// main turns an exception into a message and exit code 1.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The carriage return counts as a blank, so a list with CR LF line ends reads the same. For a
// string of blanks alone, a is npos; substr would throw on that, so the empty string is returned
// first.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string ToCp437(const std::string& utf8, const std::string& where) {
  std::string out;
  std::string_view rest(utf8);
  while (!rest.empty()) {
    char32_t c = 0;
    size_t used = platform::DecodeUtf8(rest, &c);
    // A used of 0 becomes -1 and fails the same test as a control code below 32. Without this,
    // remove_prefix(0) would leave rest unchanged and the loop would never end. U+FFFD has its own
    // test, whatever code it maps to.
    int b = used ? platform::UnicodeToCp437(c) : -1;
    if (b < 32 || c == 0xFFFD) throw Error(where + ": a character outside code page 437");
    out += char(b);
    rest.remove_prefix(used);
  }
  return out;
}

// "1200/75 7E1" -> speed code, data bits, stop bits, parity code.
std::string LineDigits(const std::string& line, const std::string& where) {
  size_t sp = line.find(' ');
  if (sp == std::string::npos) throw Error(where + ": the line is SPEED FORMAT, like 2400 8N1");
  std::string speed = line.substr(0, sp), format = Trim(line.substr(sp + 1));
  const char* speeds[] = {"300", "1200", "1200/75", "2400"};
  char code = 0;
  // The code is the position in the table counted from '1': 300 gives '1' and 2400 gives '4'. code
  // stays 0 when nothing matches.
  for (int i = 0; i < 4; ++i)
    if (speed == speeds[i]) code = char('1' + i);
  if (!code) throw Error(where + ": speed " + speed + " is not 300, 1200, 1200/75 or 2400");
  const std::string parities = "NOEMS";
  if (format.size() != 3 || (format[0] != '7' && format[0] != '8') ||
      parities.find(format[1]) == std::string::npos || (format[2] != '1' && format[2] != '2'))
    throw Error(where + ": format " + format + " is not data bits, N/O/E/M/S, stop bits");
  // The stop bits go before the parity, unlike in the written format. "1200/75 7E1" gives '3',
  // '7', '1' and '2' (E is at index 2 of NOEMS), so "3712".
  return std::string{code, format[0], format[2], char('0' + parities.find(format[1]))};
}

char ModeDigit(const std::string& mode, const std::string& where) {
  if (mode == "ANSI") return '1';
  if (mode == "Prestel") return '2';
  if (mode == "Teletel") return '3';
  throw Error(where + ": mode " + mode + " is not Prestel, Teletel or ANSI");
}

std::vector<directory::DirectoryEntry> ReadList(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error("cannot read " + path);
  std::vector<directory::DirectoryEntry> entries;
  // Holds the index keys rather than the names as written, so two spellings that give one key
  // count as the same name.
  std::set<std::string> keys;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + ":" + std::to_string(number);
    if (Trim(line).empty() || Trim(line)[0] == '#') continue;
    std::vector<std::string> f;
    size_t at = 0;
    // Each pass cuts the field in front of the next bar; the text after the last bar is added
    // below. Four bars therefore make five fields, and a field may be empty.
    for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
      f.push_back(Trim(line.substr(at, bar - at)));
    f.push_back(Trim(line.substr(at)));
    if (f.size() != 5) throw Error(where + ": five fields are expected, separated by |");
    directory::DirectoryEntry e = directory::NewEntry();
    e.name = ToCp437(f[0], where);
    // The length is taken after conversion, so an accented letter counts as one character and not
    // as its two UTF-8 bytes.
    if (e.name.empty() || e.name.size() > directory::kEntryFieldLength)
      throw Error(where + ": the name must have 1 to 30 characters");
    if (!keys.insert(directory::EntryKey(e.name)).second)
      throw Error(where + ": the name " + f[0] + " is there already");
    e.number = f[1];
    if (e.number.size() > directory::kEntryFieldLength ||
        e.number.find_first_not_of("#*,-0123456789PTpt") != std::string::npos)
      throw Error(where + ": the number may hold up to 30 of # * , - 0-9 P T");
    for (char c : f[2]) {
      bool ok =
          (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
      // The length is tested inside the loop, where the first character of a long name already
      // trips it. An empty script field skips the loop and is accepted.
      if (!ok || f[2].size() > 8) throw Error(where + ": a script name is up to 8 of A-Z 0-9 _");
      e.script += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    // Five characters in all: the four from LineDigits, then the mode. "1200/75 7E1" with Prestel
    // gives "37122".
    e.line_settings = LineDigits(f[3], where) + ModeDigit(f[4], where);
    entries.push_back(e);
  }
  return entries;
}

int Build(const std::string& list, const std::string& out_dir) {
  auto entries = ReadList(list);
  fs::create_directories(out_dir);
  // The files are written under other names and renamed when complete.
  const fs::path tmp = fs::path(out_dir) / ".mkdirectory";
  // Clears what a run that stopped halfway may have left, so the files start from an empty
  // directory.
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  namespace dir = directory;
  platform::dos::ResetDos(tmp.string());
  dir::InitDatabase();
  dir::db.CommitWrites = false;
  core::app.HomeDirectory = "C:\\";
  dir::CreateRecordFile(dir::files.records, "C:\\DATABASE.CDA", dir::kEntryLength);
  if (!dir::db.DbSuccess) throw Error("cannot create the directory files in " + tmp.string());
  dir::CreateKeyIndex(dir::files.index, "C:\\DATABASE.CIX", dir::kEntryKeyLength, true);
  dir::files.open = true;
  for (const auto& e : entries) {
    int32_t n = 0;
    dir::StoreNewEntry(e, n);
  }
  // The files must be closed before they are renamed. The scratch directory lies inside out_dir,
  // which keeps the renames within one directory tree.
  dir::CloseDirectory();
  for (const char* name : {"DATABASE.CDA", "DATABASE.CIX"})
    fs::rename(tmp / name, fs::path(out_dir) / name);
  fs::remove_all(tmp);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdirectory LIST OUTPUT_DIR\n");
    return 2;
  }
  try {
    return Build(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkdirectory: %s\n", e.what());
    return 1;
  }
}
