// kolvane-printout: shows what a print job puts on paper, with the spool's own readers: writes
// its preview beside it (PNG pages for PCL and ESC/P jobs at the printer's dot pitch, UTF-8
// text for text jobs) and says what the job holds.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/printout.h"
#include "platform/dos/printout_escp.h"
#include "platform/dos/printout_pcl.h"
#include "platform/machine/host_io.h"

namespace {

// Collects the options and job names first, then handles the jobs one by one in the order given.
// Each job is read whole, its kind is worked out from its bytes, and one line about it goes to
// stdout before a preview is written. A job that fails is reported on stderr and the next one
// still runs, while the exit status keeps the worst outcome so far.
const char kUsage[] =
    "Usage: kolvane-printout [--summary] JOB...\n"
    "\n"
    "Reads print jobs as kolvane's printer ports spool them (PRINTOUT/LPT1-001.PRN ...), or\n"
    "any HP PCL, Epson ESC/P or plain text file, and writes the preview beside each: JOB.PNG\n"
    "(further pages JOB-2.PNG ...) at the printer's own resolution for PCL and ESC/P, JOB.TXT\n"
    "in UTF-8 for text (CP437 characters turned into their Unicode letters).\n"
    "\n"
    "  --summary   only say what each job holds (kind, pages, raster rows, bit-image bands,\n"
    "              what was read over), write nothing\n"
    "  --help      this text\n"
    "\n"
    "Exit status: 0 done, 1 a preview could not be written, 2 bad usage or unreadable input.\n";

}  // namespace

int main(int argc, char** argv) {
  bool summary_only = false;
  std::vector<std::string> jobs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--summary") {
      // Parsing ends before the first job is read, so this applies to every job, including those
      // named before the option.
      summary_only = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "kolvane-printout: unknown option %s\n\n%s",
                   platform::PrintableText(arg).c_str(), kUsage);
      return 2;
    } else {
      // A lone "-" lands here too, because the option test asks for more than one character.
      jobs.push_back(arg);
    }
  }
  if (jobs.empty()) {
    std::fprintf(stderr, "kolvane-printout: no job named\n\n%s", kUsage);
    return 2;
  }
  int status = 0;
  for (const std::string& path : jobs) {
    const std::string shown = platform::PrintableText(path);
    std::string job, error;
    if (!platform::ReadWholeFile(path, &job, &error)) {
      std::fprintf(stderr, "kolvane-printout: cannot read %s: %s\n", shown.c_str(), error.c_str());
      status = 2;
      continue;
    }
    const platform::JobKind kind = platform::KindOfJob(job);
    // The byte count stands for jobs that are neither PCL nor ESC/P; the other two kinds replace
    // it with their reader's summary.
    std::string what = std::to_string(job.size()) + " bytes";
    if (kind == platform::JobKind::kPcl) what = platform::ReadPcl(job).Summary();
    if (kind == platform::JobKind::kEscP) what = platform::ReadEscP(job).Summary();
    std::printf("%s: %s: %s\n", shown.c_str(), platform::JobKindName(kind), what.c_str());
    if (summary_only) continue;
    const platform::PreviewResult preview = platform::WritePreview(path);
    // Listed before the error is looked at, so previews named in the result are shown even when it
    // also carries an error.
    for (const std::string& f : preview.files)
      std::printf("  %s\n", platform::PrintableText(f).c_str());
    if (!preview.error.empty()) {
      std::fprintf(stderr, "kolvane-printout: %s\n",
                   platform::PrintableText(preview.error).c_str());
      // Keeps a 2 from an earlier unreadable job: max(2, 1) stays 2, while a clean run so far goes
      // from 0 to 1.
      status = std::max(status, 1);
    }
  }
  return status;
}
