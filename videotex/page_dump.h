// The page store dump: a text picture of the whole store for examining how a page was
// decoded ("prestel.arr", Alt-F7 on a Prestel page and during replay). Four sections, each a
// title line and 24 lines of the 80 cells of rows 1 to 24; lines end in CR LF.
#pragma once

#include <string>

namespace videotex {

constexpr const char* kDumpFileName = "prestel.arr";

// The dump as text.
std::string PageStoreDumpText();
// Writes the dump to "prestel.arr" in the current DOS directory, replacing any old one.
// Returns false when the file cannot be created or written.
bool DumpPageStore();

}  // namespace videotex
