// The host's print queue behind a printer port: each finished job handed to `lp` (CUPS or
// any program of that name on the PATH), started without a shell and without waiting for it.
// By default the preview goes (a PNG at its own resolution, or the UTF-8 text), which any
// printer of the host can print; with the raw setting the job's own bytes go, for a real PCL
// or ESC/P printer. A run that fails is reported on the host's terminal when kolvane ends.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct PrinterBackend;
struct PrintJob;

// The command line for a job: "lp", then -d QUEUE, -t TITLE, the options, "--" and the files.
std::vector<std::string> HostQueueCommand(const PrintJob& job, const PrinterBackend& backend,
                                          int preview_dpi);
// Starts lp for a job. False (and a report for the host) when it cannot be started.
bool SendToHostQueue(const PrintJob& job, const PrinterBackend& backend, int preview_dpi);
// Collects the runs that have ended; a failed one is reported with what lp said.
void PumpHostQueue();
// Runs still going.
int HostQueueRunning();
// At power off: waits up to max_seconds of host time for the runs to end, then leaves the
// rest running and says so.
void FinishHostQueue(double max_seconds);

}  // namespace platform
