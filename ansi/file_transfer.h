// File transfer from the ASCII/ANSI terminal: XMODEM (128-byte blocks with an arithmetic
// checksum) and plain ASCII streaming, both ways, with the dialogs on row 25 that ask for the
// file and the protocol, estimate the time, and show the progress and the outcome.
#pragma once

#include <cstdint>
#include <string>

namespace ansi {

constexpr uint8_t kSoh = 0x01, kEot = 0x04, kAck = 0x06, kNak = 0x15, kCan = 0x18, kCtrlZ = 0x1A;

struct TransferState {
  bool TransferAborted = false;
  std::string SendName, ReceiveName;  // kept between dialogs
  // What the last transfer did, for the message at its end and for tests.
  uint32_t blocks = 0;    // blocks sent and acknowledged, or received and written
  uint32_t bytes = 0;     // file bytes sent or written
  uint32_t errors = 0;    // repeated blocks (send) or bad blocks and silences (receive)
  std::string failure;    // why it failed ("" when it did not)
};
extern TransferState transfer;

enum class TransferResult { Done, Cancelled, Failed, NotStarted };

// Where a transfer shows its counter; column 0 and row 0 show nothing.
struct CounterPlace {
  uint8_t col = 0, row = 0, attr = 0x70;
};

// Called whenever a key is waiting during a transfer: Esc cancels (two CAN bytes to the other
// side), any other key is swallowed.
void TransferAbortCheck();

// Paths are DOS paths (they stay on drive C:, the home folder).
TransferResult XmodemSend(const std::string& path, CounterPlace counter);
TransferResult XmodemReceive(const std::string& path, CounterPlace counter);
TransferResult AsciiSend(const std::string& path, CounterPlace counter);
TransferResult AsciiReceive(const std::string& path, CounterPlace counter);

struct FileEstimateResult {
  bool exists = false;
  long size = 0;
  std::string size_text;  // bytes, as digits
  std::string time_text;  // minutes.seconds, "1.50" for 1 minute 50 seconds
};
FileEstimateResult FileEstimate(const std::string& path);

// XMODEM switches XON/XOFF off and the line to 8 data bits for the transfer; this is the set-up
// and its undoing.
void XmodemLineSetUp();
void XmodemLineRestore();

// PgUp and PgDn of the terminal.
void SendFileDialog();
void ReceiveFileDialog();

}  // namespace ansi
