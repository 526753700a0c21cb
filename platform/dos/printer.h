// The parallel printer ports of the emulated PC (LPT1 to LPT3): int 17h (print a byte,
// initialise, status), int 05h print screen, the DOS devices LPT1-LPT3 and PRN, and what sits
// behind each port on the host: nothing, or a spool folder that takes each print job as a file.
//
// The spool: the first byte after a quiet port opens a job, a file in the PRINTOUT folder of
// the home (C:\PRINTOUT\LPT1-001.PRN, the next free number). It is written under a temporary
// name and renamed to its own name when the job ends: after a quiet time with no byte
// (kJobQuietMicros of machine time), when the port is initialised, or when the machine is
// switched off. Whoever wants finished jobs (previews, a host print queue) adds a sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

constexpr int kPrinterPorts = 3;

// int 17h status bits.
namespace printer_status {
constexpr uint8_t kTimeOut = 0x01, kIoError = 0x08, kSelected = 0x10, kPaperOut = 0x20,
                  kAcknowledge = 0x40, kNotBusy = 0x80;
}

// How long a spooled job may stay without a byte before it is closed.
constexpr uint64_t kJobQuietMicros = 4'000'000;

// A finished job: its file on the host and as DOS names it.
struct PrintJob {
  int printer = 0;        // 0 for LPT1
  std::string host_path;  // the file on the host
  std::string dos_path;   // C:\PRINTOUT\LPT1-001.PRN
  uint64_t bytes = 0;
};
using PrintJobSink = std::function<void(const PrintJob&)>;
// Called for every job after its file is complete under its own name (the last jobs too, when
// the machine switches off); the sinks are dropped after that, so add them after power on.
void AddPrintJobSink(PrintJobSink sink);

// Power on and off: the back ends from the machine options (lpt1..lpt3: "spool" or "none"),
// int 17h and int 05h; switching off ends the open jobs.
void StartPrinters();
void StopPrinters();

// int 17h function 2 status byte of printer 0..2: 90h (not busy, selected) for a spool that
// can take bytes; 0x09 (time-out and I/O error, not selected) for a port with nothing on it
// or a spool whose file cannot be written.
uint8_t PrinterStatus(int printer);
// int 17h function 0: prints one byte; returns the status afterwards.
uint8_t PrinterWrite(int printer, uint8_t byte);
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
