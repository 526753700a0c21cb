// The service directory as the main screen: the list of services sorted by name (twelve rows,
// scrolled with the cursor keys, Home, End, PgUp, PgDn, and found by typing the start of a
// name), and from it dialling (Enter), editing (F1), copying (F2), adding (F3), deleting (F4)
// and printing (F5) entries.
#pragma once

#include <cstdint>
#include <string>

#include "directory/directory_files.h"

namespace directory {

struct DirectoryScreenState {
  // Key of the entry last selected in the list: the list opens there next time.
  std::string CurrentEntryKey;
  // The typed prefix of the incremental search.
  std::string SearchText;
  // The entry of the selected list row: what Enter dials and F1, F2, F4 work on.
  DirectoryEntry current;
  int32_t current_ref = 0;
};
extern DirectoryScreenState screen;

// Runs until LastKey is F6 or F7, or the line carries a call; returns at once when EscPressed
// is set on entry. The directory files are open only while it runs.
void DirectoryScreen();

// The list; returns the key that ended it in LastKey (Enter, Esc, F1-F7) and the record number
// of the entry under the cursor. The directory must be open and hold at least one entry.
int32_t BrowseList();

// The changes, on the current entry where they need one.
void AddEntry(bool copy);  // F3 (a new entry) or F2 (a copy of the current one)
void UpdateEntry();        // F1
void DeleteEntry();        // F4

// F5: the list on the first ready printer.
void PrintDirectory();
// The lines of the printed list, up to the final form feed, as they go to the printer (for
// the tests: the list of the open directory at the given date).
std::string PrintedListTitle(const std::string& date);

// A notice for row 22, shown once when the list is drawn next.
void SetDirectoryNotice(const std::string& text);

// Dials an entry through the modem (never while a call is up).
void DialDirectoryEntry(const DirectoryEntry& e);

}  // namespace directory
