// Host files read and written safely (whole or not at all, with the reason of a failure) and
// outside text made safe to print on the host's terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The text as it may be shown on a terminal: tab, CR and LF as \t \r \n, other control bytes
// (C0, DEL, the C1 controls) and bytes that are no UTF-8 as \xNN; valid UTF-8 is kept. Longer
// texts are cut after max_bytes of the original and end in "...".
std::string PrintableText(std::string_view text, size_t max_bytes = 200);

// Reads a whole regular file (or a pipe or device). False, with the reason in *error ("is a
// folder", the system's error text), when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out, std::string* error);

// Writes data to path whole or not at all: into a new file beside it, which is then renamed
// over the old one. False, with the reason in *error, when that fails; an old file of that
// name is then left as it was and no temporary file is left behind.
bool WriteWholeFile(const std::string& path, std::string_view data, std::string* error);

}  // namespace platform
