// The parallel printer ports of the emulated PC (LPT1 to LPT3): int 17h (print a byte,
// initialise, status), int 05h print screen, the DOS devices LPT1-LPT3 and PRN, and what sits
// behind each port on the host: nothing, a printer switched off-line, or a spool folder that
// takes each print job as a file, with a preview beside it and, when asked, a copy for the
// host's print queue.
//
// The spool: the first byte after a quiet port opens a job, a file in the PRINTOUT folder of
// the home (C:\PRINTOUT\LPT1-001.PRN, the next free number). It is written under a temporary
// name and renamed to its own name when the job ends: after a quiet time with no byte
// (kJobQuietMicros of machine time), when the port is initialised, or when the machine is
// switched off. Then its preview is written beside it (LPT1-001.PNG for PCL and ESC/P jobs at
// the printer's own dot pitch, LPT1-001.TXT in UTF-8 for text jobs; printout.h), the host
// queue gets it (print_queue.h), and the sinks are told. A spool port is ready while the
// folder can be written; its bytes reach the job's file in blocks of 512, as through a
// printer's buffer, and a block that cannot be written loses the job (the port reports an
// error until the job's quiet time has passed).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

constexpr int kPrinterPorts = 3;

// int 17h status bits.
namespace printer_status {
constexpr uint8_t kTimeOut = 0x01, kIoError = 0x08, kSelected = 0x10, kPaperOut = 0x20,
                  kAcknowledge = 0x40, kNotBusy = 0x80;
}

// How long a spooled job may stay without a byte before it is closed.
constexpr uint64_t kJobQuietMicros = 4'000'000;

// What is behind a printer port, from the lpt1 .. lpt3 settings.
enum class PrinterKind { kNone, kSpool, kOffline, kHostQueue };
struct PrinterBackend {
  PrinterKind kind = PrinterKind::kNone;
  bool raw = false;   // host queue: the job's own bytes (lp -o raw), not its preview
  std::string queue;  // host queue: the lp destination; empty for the host's default
};
// Reads a setting: "spool", "none", "offline", "lp", "lp:QUEUE", "lp-raw" or "lp-raw:QUEUE"
// (any case; a queue name of letters, digits and . _ - @, not starting with -). False, with
// the reason, for anything else.
bool ParsePrinterBackend(const std::string& text, PrinterBackend* out, std::string* error);

// A finished job: its file on the host and as DOS names it, and its preview.
struct PrintJob {
  int printer = 0;        // 0 for LPT1
  std::string host_path;  // the file on the host
  std::string dos_path;   // C:\PRINTOUT\LPT1-001.PRN
  uint64_t bytes = 0;
  std::vector<std::string> preview_paths;  // host files of the preview, in page order
  std::string preview_error;               // why the preview is missing or incomplete
};
using PrintJobSink = std::function<void(const PrintJob&)>;
// Called for every job after its file is complete under its own name (the last jobs too, when
// the machine switches off); the sinks are dropped after that, so add them after power on.
void AddPrintJobSink(PrintJobSink sink);

// Power on and off: the back ends from the machine options (lpt1..lpt3), int 17h and int 05h;
// switching off ends the open jobs and waits a little for the host queue to take them.
void StartPrinters();
void StopPrinters();

// int 17h function 2 status byte of printer 0..2: 90h (not busy, selected) for a spool whose
// folder can be written; 08h (I/O error, not selected) for a printer switched off-line, a
// spool folder that cannot be written or a job whose file could not be written (until that
// job ends); 09h (time-out too) for a port with nothing on it.
uint8_t PrinterStatus(int printer);
// int 17h function 0: prints one byte; returns the status afterwards, with the time-out bit
// when the byte was not taken.
uint8_t PrinterWrite(int printer, uint8_t byte);
// Bytes offered to printer 0..2 since power on that it did not take (the port was not ready,
// or the job's file could not be written).
uint64_t PrinterBytesRefused(int printer);
// int 17h function 1: initialises the printer (ends the job that is open).
uint8_t PrinterInit(int printer);

// The printer a DOS device name stands for ("LPT1".."LPT3", "PRN", any case, with or without
// an extension or a folder in front, as DOS matches device names), or -1.
int PrinterOfDeviceName(const std::string& dos_path);

// Where the output of printer 0..2 goes, as DOS names it: the file of the open job, else that
// of the last finished job, else the spool folder ("C:\PRINTOUT\"); empty for a port with no
// spool.
std::string PrinterDestination(int printer);

}  // namespace platform
