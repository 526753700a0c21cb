// implementation of `printer.h`.
#include "platform/dos/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/dos/print_queue.h"
#include "platform/dos/printout.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace printer_status;

constexpr uint8_t kReady = kNotBusy | kSelected;
constexpr uint8_t kNothing = kTimeOut | kIoError;
constexpr uint8_t kOffLine = kIoError;
constexpr const char* kSpoolFolder = "PRINTOUT";
// How long kolvane waits at its end for lp to take the last jobs (host time).
constexpr double kQueueWaitSeconds = 5;
// The printer's buffer: bytes are written to the job's file in blocks of this size.
constexpr size_t kBufferBytes = 512;

// One LPT port with a spool behind it. The open job is written under a temporary name.
struct SpoolPort {
  int printer = 0;
  PrinterBackend backend;
  bool spool = false;         // spool or host queue: jobs become files
  bool failed = false;        // the open job's file could not be made or written: not ready
  int fd = -1;                // open job, or -1
  std::string temp_path;      // host file while the job is open
  PrintJob job;               // the open job (host_path and dos_path of its final name)
  std::string last_dos_path;  // the last finished job
  uint64_t last_byte = 0;     // machine time of the last byte
  uint64_t refused = 0;       // bytes not taken
  std::string buffer;         // bytes of the open job not yet in its file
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
    PumpHostQueue();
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

  // The folder can take a new job file (it is made when missing).
  static bool FolderWritable() {
    std::error_code ec;
    fs::create_directories(SpoolFolder(), ec);
    return fs::is_directory(SpoolFolder(), ec) && ::access(SpoolFolder().c_str(), W_OK | X_OK) == 0;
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
    return p.fd >= 0;
  }

  void EndJob(SpoolPort& p) {
    if (p.fd < 0) return;
    const bool flushed = !p.failed && Flush(p);
    p.buffer.clear();
    const bool ok = ::close(p.fd) == 0 && flushed;
    p.fd = -1;
    p.failed = false;  // the next job tries again
    if (!ok || ::rename(p.temp_path.c_str(), p.job.host_path.c_str()) != 0) {
      ::unlink(p.temp_path.c_str());
      ReportToHost("the print job " + p.job.dos_path + " was lost: its file could not be written");
      return;
    }
    p.last_dos_path = p.job.dos_path;
    const PreviewResult preview = WritePreview(p.job.host_path);
    p.job.preview_paths = preview.files;
    p.job.preview_error = preview.error;
    if (!preview.error.empty())
      ReportToHost("the preview of " + p.job.dos_path + " is missing: " + preview.error);
    if (p.backend.kind == PrinterKind::kHostQueue) SendToHostQueue(p.job, p.backend, preview.dpi);
    for (const PrintJobSink& sink : sinks) sink(p.job);
  }

  // Writes the buffered bytes of the open job to its file.
  static bool Flush(SpoolPort& p) {
    size_t done = 0;
    while (done < p.buffer.size()) {
      const ssize_t n = ::write(p.fd, p.buffer.data() + done, p.buffer.size() - done);
      if (n > 0) {
        done += size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        p.buffer.clear();
        return false;
      }
    }
    p.buffer.clear();
    return true;
  }

  uint8_t Write(SpoolPort& p, uint8_t byte) {
    if (Status(p) != kReady) {  // the byte is not taken
      ++p.refused;
      return uint8_t(Status(p) | kTimeOut);
    }
    if (p.fd < 0 && !BeginJob(p)) {
      ++p.refused;
      return kOffLine | kTimeOut;
    }
    // The printer's buffer: written to the job's file when it is full and when the job ends.
    p.buffer.push_back(char(byte));
    if (p.buffer.size() >= kBufferBytes && !Flush(p)) {
      // Disk full or gone: the job is lost; the port reports an error until the job's quiet
      // time has passed (what was sent after the failure belongs to the lost job).
      p.failed = true;
      p.last_byte = NowMicros();
      ++p.refused;
      return uint8_t(Status(p) | kTimeOut);
    }
    ++p.job.bytes;
    p.last_byte = NowMicros();
    return Status(p);
  }

  static uint8_t Status(const SpoolPort& p) {
    switch (p.backend.kind) {
      case PrinterKind::kNone:
        return kNothing;
      case PrinterKind::kOffline:
        return kOffLine;
      case PrinterKind::kSpool:
      case PrinterKind::kHostQueue:
        break;
    }
    if (p.failed) return kOffLine;
    if (p.fd >= 0 || FolderWritable()) return kReady;
    return kOffLine;
  }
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
    std::string error;
    if (!ParsePrinterBackend(Options().lpt[i], &port.backend, &error)) port.backend = {};
    port.spool =
        port.backend.kind == PrinterKind::kSpool || port.backend.kind == PrinterKind::kHostQueue;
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
  FinishHostQueue(kQueueWaitSeconds);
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

uint64_t PrinterBytesRefused(int printer) {
  return ValidPort(printer) ? P().ports[printer].refused : 0;
}

uint8_t PrinterInit(int printer) {
  if (!ValidPort(printer)) return kNothing;
  SpoolPort& port = P().ports[printer];
  P().EndJob(port);
  return Printers::Status(port);
}

bool ParsePrinterBackend(const std::string& text, PrinterBackend* out, std::string* error) {
  std::string kind = text, queue;
  bool has_queue = false;
  if (size_t colon = text.find(':'); colon != std::string::npos) {
    kind = text.substr(0, colon);
    queue = text.substr(colon + 1);
    has_queue = true;
  }
  for (char& c : kind)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  PrinterBackend b;
  if (kind == "lp" || kind == "lp-raw") {
    b.kind = PrinterKind::kHostQueue;
    b.raw = kind == "lp-raw";
    if (has_queue) {
      bool good = !queue.empty() && queue.size() <= 127 && queue[0] != '-';
      for (char c : queue)
        good = good && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '@');
      if (!good) {
        *error = "the print queue name may hold letters, digits and . _ - @ only";
        return false;
      }
      b.queue = queue;
    }
  } else if (!has_queue && (kind == "spool" || kind == "none" || kind == "offline")) {
    b.kind = kind == "spool"  ? PrinterKind::kSpool
             : kind == "none" ? PrinterKind::kNone
                              : PrinterKind::kOffline;
  } else {
    *error = "must be spool, lp, lp:QUEUE, lp-raw, lp-raw:QUEUE, offline or none";
    return false;
  }
  *out = b;
  return true;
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
