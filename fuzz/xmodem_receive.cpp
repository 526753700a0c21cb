// Feeds arbitrary bytes from the line to the XMODEM receiver: headers, block numbers, data,
// checksums, EOT and CAN in any order, with silences where the bytes run out. The receiver
// must end (its error count or the end of the file), and the file it writes holds whole
// blocks only.
#include <cstdlib>

#include "ansi/file_transfer.h"
#include "fuzz/fuzz_line.h"
#include "platform/dos/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_line::Start();
  fuzz_line::SetInput(data, size);
  ansi::XmodemReceive("FUZZ.BIN", {});
  const int h = platform::dos::Open("FUZZ.BIN", platform::dos::Mode::Read);
  if (h >= 0) {
    const long n = platform::dos::Size(h);
    platform::dos::Close(h);
    if (n % 128 != 0 || n > long(size)) std::abort();
  }
  return 0;
}
