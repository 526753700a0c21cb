// Saving the shown page as a text file (.ASC, Shift-F8 on a Videotex page): the name asked for
// in the status row and kept between exports, the page's characters in the IBM PC character
// set, one line a page row, each export added to the end of the file.
#pragma once

#include <cstdint>
#include <string>

namespace display {

struct PageExportState {
  std::string ExportName;  // the name last used, without its extension
};
extern PageExportState page_export;

// The character set of the page store (accents and signs below 32, the up arrow at 94) to
// the IBM PC character set; any other code stays as it is.
void TranslateForExport(uint8_t& ch);
// Rows 1 to 24 of the page as the export writes them, each ending in CR LF: mosaics, empty
// cells and what has no place in a text file are spaces.
std::string PageText();

enum class ExportResult { kDone, kCannotOpen, kWriteFailed };
// Adds the page's text to the end of the DOS file (creating it). The file is written whole
// under a temporary name and then put in place, so a failed write leaves it as it was.
ExportResult AppendPageText(const std::string& dos_path);
// The export dialogue in the status row and the file.
void ExportPageText();

}  // namespace display
