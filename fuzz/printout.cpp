// Feeds arbitrary bytes as a print job to what the spool does with a finished job: its kind,
// its text in UTF-8, and the PCL and ESC/P readers that draw its pages (at a coarse resolution,
// so that many jobs are tried).
#include "platform/dos/printout.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/printout_escp.h"
#include "platform/dos/printout_pcl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view job(reinterpret_cast<const char*>(data), size);
  (void)platform::KindOfJob(job);
  (void)platform::TextJobAsUtf8(job);
  const platform::PclReading pcl = platform::ReadPcl(job, 50);
  (void)pcl.Summary();
  const platform::EscPReading escp = platform::ReadEscP(job, 36);
  (void)escp.Summary();
  return 0;
}
