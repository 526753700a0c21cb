// Decoding of what a host terminal sends for keys (xterm, tmux, the Linux console, rxvt) into
// BIOS key words. A pure function, so that its table can be tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct TtyKey {
  enum class Status {
    Key,       // `key` is a key word; `used` bytes were taken
    NeedMore,  // the input holds only the start of a sequence: wait for more bytes
    Skip,      // `used` bytes are a sequence that gives no key (dropped)
  } status = Status::NeedMore;
  uint16_t key = 0;
  size_t used = 0;
};

// Decodes the first key of `in`. With `timed_out` set (the start of a sequence has waited a
// while with nothing after it), an unfinished sequence starting with ESC gives the Esc key.
// Without F-keys a terminal can still give them as ESC 1 .. ESC 9, ESC 0 (F1 .. F10).
TtyKey DecodeTtyKey(std::string_view in, bool timed_out);

}  // namespace platform
