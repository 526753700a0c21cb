// implementation of `printer.h`.
#include "platform/dos/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace printer_status;

constexpr uint8_t kReady = kNotBusy | kSelected;
constexpr uint8_t kNothing = kTimeOut | kIoError;
constexpr const char* kSpoolFolder = "PRINTOUT";

// One LPT port with a spool behind it. The open job is written under a temporary name.
struct SpoolPort {
  int printer = 0;
  bool spool = false;
  bool failed = false;        // the job file could not be made or written: the port is not ready
  int fd = -1;                // open job, or -1
  std::string temp_path;      // host file while the job is open
  PrintJob job;               // the open job (host_path and dos_path of its final name)
  std::string last_dos_path;  // the last finished job
  uint64_t last_byte = 0;     // machine time of the last byte
};

class Printers : public EventSource {
 public:
  SpoolPort ports[kPrinterPorts];
  std::vector<PrintJobSink> sinks;
  bool started = false;

  uint64_t NextDeadline() const override {
    uint64_t next = UINT64_MAX;
    for (const SpoolPort& p : ports)
      if (p.fd >= 0) next = std::min(next, p.last_byte + kJobQuietMicros);
    return next;
  }
  void Pump() override {
    const uint64_t now = NowMicros();
    for (SpoolPort& p : ports)
      if (p.fd >= 0 && now >= p.last_byte + kJobQuietMicros) EndJob(p);
  }

  static fs::path SpoolFolder() { return fs::path(Options().home) / kSpoolFolder; }

  // The next free job number of a port: one past the highest in the folder.
  static int NextJobNumber(int printer) {
    const std::string prefix = "LPT" + std::to_string(printer + 1) + "-";
    int highest = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(SpoolFolder(), ec)) {
      std::string name = e.path().filename().string();
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      int n = std::atoi(name.c_str() + prefix.size());
      if (n > highest) highest = n;
    }
    return highest + 1;
  }

  bool BeginJob(SpoolPort& p) {
    std::error_code ec;
    fs::create_directories(SpoolFolder(), ec);
    char number[16];
    std::snprintf(number, sizeof number, "%03d", NextJobNumber(p.printer));
    const std::string name = "LPT" + std::to_string(p.printer + 1) + "-" + number + ".PRN";
    p.job = PrintJob{};
    p.job.printer = p.printer;
    p.job.host_path = (SpoolFolder() / name).string();
    p.job.dos_path = std::string("C:\\") + kSpoolFolder + "\\" + name;
    p.temp_path = (SpoolFolder() / ("." + name + ".part")).string();
    p.fd = ::open(p.temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (p.fd < 0) {
      p.failed = true;
      return false;
    }
    return true;
  }

  void EndJob(SpoolPort& p) {
    if (p.fd < 0) return;
    bool ok = ::close(p.fd) == 0;
    p.fd = -1;
    if (ok && ::rename(p.temp_path.c_str(), p.job.host_path.c_str()) == 0) {
      p.last_dos_path = p.job.dos_path;
      for (const PrintJobSink& sink : sinks) sink(p.job);
    } else {
      ::unlink(p.temp_path.c_str());
      p.failed = true;
    }
  }

  uint8_t Write(SpoolPort& p, uint8_t byte) {
    if (!p.spool || p.failed) return Status(p);
    if (p.fd < 0 && !BeginJob(p)) return Status(p);
    for (;;) {
      ssize_t n = ::write(p.fd, &byte, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      // Disk full or gone: the job is lost, the port reports an error from now on.
      ::close(p.fd);
      p.fd = -1;
      ::unlink(p.temp_path.c_str());
      p.failed = true;
      return Status(p);
    }
    ++p.job.bytes;
    p.last_byte = NowMicros();
    return Status(p);
  }

  static uint8_t Status(const SpoolPort& p) { return p.spool && !p.failed ? kReady : kNothing; }
};

Printers& P() {
  static Printers p;
  return p;
}

bool ValidPort(int printer) {
  return printer >= 0 && printer < kPrinterPorts;
}

// int 17h: AH 0 print AL, 1 initialise, 2 status; DX the printer; the status comes back in AH.
void Int17(Regs& r) {
  const int printer = r.dx;
  uint8_t status = kNothing;
  switch (r.ah()) {
    case 0:
      status = PrinterWrite(printer, r.al());
      break;
    case 1:
      status = PrinterInit(printer);
      break;
    case 2:
      status = PrinterStatus(printer);
      break;
    default:
      return;
  }
  r.set_ah(status);
}

// int 05h: the BIOS print screen. Prints the text page character by character, each row ended
// by CR LF, to LPT1; a graphics screen prints nothing.
void Int05(Regs&) {
  const uint8_t mode = Read8(0x40, bda::kVideoMode);
  if (mode != 2 && mode != 3 && mode != 7) return;
  const uint16_t seg = mode == 7 ? 0xB000 : 0xB800;
  const int rows = Read8(0x40, bda::kRows) + 1;
  PrinterWrite(0, '\r');
  PrinterWrite(0, '\n');
  for (int row = 0; row < rows && row < 50; ++row) {
    for (int col = 0; col < 80; ++col) {
      uint8_t ch = Read8(seg, uint16_t(row * 160 + col * 2));
      if (PrinterWrite(0, ch == 0 ? ' ' : ch) != kReady) return;
    }
    PrinterWrite(0, '\r');
    PrinterWrite(0, '\n');
  }
}

}  // namespace

void AddPrintJobSink(PrintJobSink sink) {
  P().sinks.push_back(std::move(sink));
}

void StartPrinters() {
  Printers& p = P();
  for (int i = 0; i < kPrinterPorts; ++i) {
    SpoolPort& port = p.ports[i];
    if (port.fd >= 0) p.EndJob(port);
    port = SpoolPort{};
    port.printer = i;
    port.spool = Options().lpt[i] == "spool";
  }
  SetIntVec(0x17, Int17);
  SetIntVec(0x05, Int05);
  AddEventSource(&p);
  p.started = true;
}

void StopPrinters() {
  Printers& p = P();
  if (!p.started) return;
  for (SpoolPort& port : p.ports) p.EndJob(port);
  p.sinks.clear();
  RemoveEventSource(&p);
  p.started = false;
}

uint8_t PrinterStatus(int printer) {
  if (!ValidPort(printer)) return kNothing;
  return Printers::Status(P().ports[printer]);
}

uint8_t PrinterWrite(int printer, uint8_t byte) {
  if (!ValidPort(printer)) return kNothing;
  return P().Write(P().ports[printer], byte);
}

uint8_t PrinterInit(int printer) {
  if (!ValidPort(printer)) return kNothing;
  SpoolPort& port = P().ports[printer];
  P().EndJob(port);
  if (port.spool) port.failed = false;  // a new try, as after switching the printer on again
  return Printers::Status(port);
}

int PrinterOfDeviceName(const std::string& dos_path) {
  size_t start = dos_path.find_last_of("\\/:");
  std::string name = dos_path.substr(start == std::string::npos ? 0 : start + 1);
  if (size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (name == "PRN" || name == "LPT1") return 0;
  if (name == "LPT2") return 1;
  if (name == "LPT3") return 2;
  return -1;
}

std::string PrinterDestination(int printer) {
  if (!ValidPort(printer)) return "";
  const SpoolPort& port = P().ports[printer];
  if (!port.spool) return "";
  if (port.fd >= 0) return port.job.dos_path;
  if (!port.last_dos_path.empty()) return port.last_dos_path;
  return std::string("C:\\") + kSpoolFolder + "\\";
}

}  // namespace platform
