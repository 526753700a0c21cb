// XMODEM and ASCII transfers, the abort check between bytes, the time estimate and the send
// and receive dialogs on row 25.
#include "ansi/file_transfer.h"

#include <cstdio>
#include <cstring>

#include "ansi/ansi_terminal.h"
#include "core/config.h"
#include "modem/profiles.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/video/crt.h"
#include "screens/dos_shell.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"

namespace ansi {

TransferState transfer;

namespace {

namespace key = toolkit::key;
using serial::line;

constexpr uint32_t kTicksPerDay = 1573040;
constexpr uint32_t kMinuteTicks = 1092;  // 60 seconds
constexpr uint32_t kTenSecondTicks = 182;
constexpr uint32_t kThirtySecondTicks = 546;
constexpr int kMaxErrors = 9;

uint32_t TicksSince(uint32_t start) {
  return (platform::TickCount() + kTicksPerDay - start) % kTicksPerDay;
}

const std::string& Msg(int n) {
  return core::support.MessageTable[size_t(n)];
}

bool CarrierUp() {
  return serial::CarrierDetect(line.CurrentPort);
}

void Put(uint8_t col, uint8_t row, const std::string& text, uint8_t attr) {
  if (col == 0 || row == 0) return;
  toolkit::WriteField(col, row, uint8_t(std::min<size_t>(text.size(), 81 - col)), text, attr);
}

std::string Padded(uint32_t n, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%*u", width, n);
  return buf;
}

// The counter of a transfer and, for XMODEM, the bytes and the errors so far.
void ShowCount(const CounterPlace& c, uint32_t n) {
  Put(c.col, c.row, Padded(n, 6), c.attr);
}
void ShowXmodemProgress(const CounterPlace& c, bool receiving) {
  if (c.col == 0 || c.row == 0) return;
  ShowCount(c, transfer.blocks);
  if (receiving) Put(26, c.row, Padded(transfer.bytes, 7) + " bytes", c.attr);
  Put(68, c.row, transfer.errors ? "errors " + Padded(transfer.errors, 3) : std::string(10, ' '),
      c.attr);
}

void SendByte(uint8_t b, double seconds) {
  serial::LineSend(b, seconds);
}

void SendCanPair() {
  SendByte(kCan, 5);
  platform::Delay(500);
  SendByte(kCan, 5);
  platform::Delay(500);
}

// One byte from the line, or -1 on a time-out.
int Receive(double seconds) {
  uint8_t b = 0;
  serial::LineReceive(b, seconds);
  // A byte is a byte, also when a key waits (the line primitive then reports a time-out).
  if (b != 0) return b;
  return toolkit::keys.TimedOut ? -1 : 0;
}

// The rest of a bad or repeated block (`rest` bytes, and a few more for bytes the line doubled),
// or up to a second of silence: no stale data byte of it is later taken for SOH or EOT.
void Drain(int rest) {
  for (int n = 0; n < rest + 8; ++n)
    if (Receive(1.0) < 0) break;
}

void CheckAbort() {
  if (!transfer.TransferAborted && serial::StopRequested()) TransferAbortCheck();
}

// The same between the bytes of a block: a key already in the keyboard buffer, without the
// idle wait that asking the keyboard costs when it is empty.
void CheckAbortQuick() {
  if (!transfer.TransferAborted && (line.StopRequest || platform::KeyBufferCount() > 0))
    TransferAbortCheck();
}

constexpr char kKeyGoesOn[] = "  (a key goes on)";

// Message on row 25 at the end of a transfer; waits for a key a few seconds (20 after a
// failure), as the text says.
void ShowOutcome(const std::string& text, bool failed) {
  if (failed) toolkit::Beep();
  // Row 25 has 80 columns; the way on always shows, a text too long for it is cut.
  const size_t room = 80 - 1 - (sizeof kKeyGoesOn - 1);
  ShowStatus(" " + text.substr(0, room) + kKeyGoesOn);
  toolkit::KeyCode k = 0;
  toolkit::ReadKeyTimeout(k, failed ? 20 : 5, nullptr, 0);
  ClearStatus();
}

std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A transfer starts with nothing counted and nothing aborted.
void BeginTransfer() {
  transfer.TransferAborted = false;
  transfer.blocks = transfer.bytes = transfer.errors = 0;
  transfer.failure.clear();
}

// What every transfer leaves behind: no Esc, no last key.
void EndTransferState() {
  line.EscPressed = false;
  toolkit::keys.LastKey = 0;
}

// The file to receive into cannot be made: said on row 25, and nothing is transferred.
TransferResult CannotCreate() {
  transfer.failure = Msg(75);
  ShowOutcome(Msg(75), true);
  EndTransferState();
  return TransferResult::Failed;
}

}  // namespace

void TransferAbortCheck() {
  toolkit::KeyCode k = 0;
  serial::LineReadKey(k, 20);
  if (line.EscPressed) {
    SendCanPair();
    line.StopRequest = true;
  }
  transfer.TransferAborted = line.EscPressed;
  if (!transfer.TransferAborted) line.StopRequest = false;
}

namespace {
uint8_t saved_data_bits = 8;
}

void XmodemLineSetUp() {
  saved_data_bits = line.ActiveLine.data_bits;
  line.ActiveXonXoff = false;
  line.ActiveLine.data_bits = 8;
  serial::ApplyLineSettings();
}

void XmodemLineRestore() {
  line.ActiveLine.data_bits = saved_data_bits;
  line.ActiveXonXoff = true;
  serial::ApplyLineSettings();
}

TransferResult XmodemSend(const std::string& path, CounterPlace counter) {
  BeginTransfer();
  line.StopRequest = false;
  const int h = platform::dos::Open(path, platform::dos::Mode::Read);
  TransferResult result = TransferResult::Done;
  if (h < 0) {
    transfer.failure = BaseName(path) + " cannot be opened.";
    result = TransferResult::Failed;
  } else {
    // Wait for the receiver's NAK (two CANs in a row: it gave up).
    bool started = false, cancelled_by_peer = false;
    const uint32_t wait_start = platform::TickCount();
    int last = -1;
    while (TicksSince(wait_start) <= kMinuteTicks && !serial::StopRequested()) {
      const int b = Receive(0.06);
      if (b == kNak) {
        started = true;
        break;
      }
      if (b == kCan && last == kCan) {
        cancelled_by_peer = true;
        break;
      }
      if (b >= 0) last = b;
      if (!CarrierUp()) break;
    }
    if (!started && serial::StopRequested()) {
      TransferAbortCheck();
      if (!transfer.TransferAborted) {
        // Another key: the wait goes on as the user expects.
        const uint32_t again = platform::TickCount();
        while (TicksSince(again) <= kMinuteTicks && !serial::StopRequested()) {
          if (Receive(0.06) == kNak) {
            started = true;
            break;
          }
        }
      }
    }
    if (cancelled_by_peer) {
      transfer.failure = "the other side cancelled.";
      result = TransferResult::Failed;
    } else if (transfer.TransferAborted) {
      result = TransferResult::Cancelled;
    } else if (!started) {
      transfer.failure = "the other side did not start within a minute.";
      result = TransferResult::NotStarted;
    } else {
      const long size = platform::dos::Size(h);
      uint8_t block_no = 1;
      bool given_up = false, read_failed = false;
      // An empty file goes as one block of NUL bytes (a receiver such as lrzsz's rx takes no
      // EOT before the first block).
      long offset = 0;
      bool first = true;
      while ((offset < size || first) && !transfer.TransferAborted) {
        first = false;
        uint8_t data[128];
        std::memset(data, 0, sizeof data);
        const long n = platform::dos::Read(h, data, 128);
        if (n < 0 || (n == 0 && size > 0)) {
          read_failed = true;
          break;
        }
        uint8_t sum = 0;
        for (uint8_t d : data) sum = uint8_t(sum + d);
        int retries = 0;
        const uint32_t block_start = platform::TickCount();
        CheckAbort();
        bool acked = false;
        while (!transfer.TransferAborted) {
          // Whatever waits in the queue now is stale (a doubled ACK of the last block would
          // otherwise pass for this block's, and the block would be lost).
          serial::FlushReceive(line.CurrentPort);
          ShowCount(counter, block_no);
          SendByte(kSoh, 5);
          SendByte(block_no, 5);
          SendByte(uint8_t(255 - block_no), 5);
          for (int i = 0; i < 128 && !transfer.TransferAborted; ++i) {
            CheckAbortQuick();
            if (!transfer.TransferAborted) SendByte(data[i], 0.1);
          }
          if (transfer.TransferAborted) break;
          SendByte(sum, 1);
          ++retries;
          const int reply = Receive(10);
          if (reply < 0 && retries % 3 == 0) {
            serial::FlushReceive(line.CurrentPort);
            serial::FlushTransmit(line.CurrentPort);
            platform::Delay(500);
          }
          CheckAbort();
          if (reply == kAck) {
            acked = true;
            break;
          }
          if (reply == kCan && Receive(1) == kCan) {
            cancelled_by_peer = true;
            break;
          }
          if (!CarrierUp()) {
            transfer.failure = Msg(28);
            break;
          }
          ++transfer.errors;
          ShowXmodemProgress(counter, false);
          // Ten attempts and a minute: the receiver is not taking this block.
          if (retries >= 10 && TicksSince(block_start) > kMinuteTicks) {
            given_up = true;
            break;
          }
        }
        if (!acked) {
          if (!given_up && !cancelled_by_peer && transfer.failure.empty() &&
              !transfer.TransferAborted)
            transfer.failure = "the line failed.";
          if (given_up)
            transfer.failure = "block " + std::to_string(transfer.blocks + 1) +
                               " was refused ten times in a minute.";
          if (cancelled_by_peer) transfer.failure = "the other side cancelled.";
          break;
        }
        ++transfer.blocks;
        transfer.bytes += uint32_t(n);
        offset += n;
        ShowXmodemProgress(counter, false);
        ++block_no;
      }
      if (read_failed) transfer.failure = BaseName(path) + " cannot be read.";
      if (transfer.TransferAborted) {
        SendCanPair();
        result = TransferResult::Cancelled;
      } else if (!transfer.failure.empty()) {
        SendCanPair();
        result = TransferResult::Failed;
      } else {
        toolkit::KeyCode k = 0;
        serial::LineReadKey(k, 1);
        bool ended = false;
        for (int i = 0; i < 10 && !ended; ++i) {
          SendByte(kEot, 5);
          ended = Receive(5) == kAck;
        }
        if (!ended) {
          transfer.failure = "every block arrived, but the other side did not confirm the end.";
          result = TransferResult::Failed;
        }
      }
    }
    platform::dos::Close(h);
  }
  EndTransferState();
  return result;
}

TransferResult XmodemReceive(const std::string& path, CounterPlace counter) {
  BeginTransfer();
  const int h = platform::dos::Create(path);
  if (h < 0) return CannotCreate();
  uint32_t good = 0;
  int errors = 0;
  bool write_failed = false, eot = false, carrier_lost = false;
  ShowXmodemProgress(counter, true);
  SendByte(kNak, 5);
  platform::Delay(35);
  for (;;) {
    // Wait for the start of a block or the end of the file.
    int header = -1, last = -1;
    const uint32_t wait_start = platform::TickCount();
    while (!transfer.TransferAborted) {
      const int b = Receive(0.06);
      if (b == kSoh || b == kEot) {
        header = b;
        break;
      }
      if (b == kCan && last == kCan) {
        transfer.TransferAborted = true;  // the sender cancelled
        break;
      }
      if (b >= 0) last = b;
      if (b < 0) platform::Delay(35);
      CheckAbort();
      if (!CarrierUp()) {
        carrier_lost = true;
        break;
      }
      if (TicksSince(wait_start) > kTenSecondTicks) break;
    }
    if (carrier_lost || transfer.TransferAborted) break;
    bool error = false;
    int consumed = 1;  // bytes of this block read so far
    if (header < 0) {
      // Ten seconds of silence: ask again. Nine of them in a row end the transfer.
      modem::Settle();
      SendByte(kNak, 5);
      ++errors;
      ++transfer.errors;
      ShowXmodemProgress(counter, true);
      if (errors >= kMaxErrors) break;
      continue;
    }
    if (header == kEot) {
      // A lone EOT ends the file; an EOT with bytes right behind it was a stray data byte.
      if (Receive(0.5) < 0) {
        eot = true;
        break;
      }
      consumed = 2;
      error = true;
    } else {
      const int blk = Receive(0.06);
      const int inv = Receive(0.06);
      consumed += (blk >= 0) + (inv >= 0);
      if (blk < 0 || inv < 0 || blk + inv != 255) {
        error = true;
      } else if (uint32_t(blk) == (good + 1) % 256) {
        uint8_t data[128];
        uint8_t sum = 0;
        for (int i = 0; i < 128 && !error; ++i) {
          const int d = Receive(0.06);
          if (d < 0) error = true;
          ++consumed;
          data[i] = uint8_t(d);
          sum = uint8_t(sum + data[i]);
          CheckAbortQuick();
          if (transfer.TransferAborted) error = true;
        }
        if (!error) {
          ++consumed;
          if (Receive(0.06) != sum) error = true;
        }
        if (!error) {
          if (platform::dos::Write(h, data, 128) != 128) {
            write_failed = true;
            break;
          }
          errors = 0;
          ++good;
          transfer.blocks = good;
          transfer.bytes = good * 128;
          ShowXmodemProgress(counter, true);
          SendByte(kAck, 5);
        }
      } else if (uint32_t(blk) == good % 256) {
        // The sender repeated a block already taken (our ACK was lost): take it again.
        Drain(132 - consumed);
        SendByte(kAck, 5);
      } else {
        error = true;
      }
    }
    if (transfer.TransferAborted) break;
    if (error) {
      ++errors;
      ++transfer.errors;
      ShowXmodemProgress(counter, true);
      Drain(132 - consumed);
      if (errors >= kMaxErrors) break;
      SendByte(kNak, 5);
    }
    CheckAbort();
    if (transfer.TransferAborted) break;
  }
  TransferResult result;
  if (eot) {
    modem::Settle();
    SendByte(kAck, 5);
    result = TransferResult::Done;
  } else {
    if (transfer.TransferAborted) {
      result = TransferResult::Cancelled;
    } else {
      if (write_failed)
        transfer.failure = Msg(74);  // "Disk full.": short, so that the count of what is kept shows
      else if (carrier_lost)
        transfer.failure = Msg(28);
      else if (good == 0 && errors >= kMaxErrors)
        transfer.failure = "the other side did not start.";
      else
        transfer.failure = "nine errors in a row.";
      result = TransferResult::Failed;
    }
    if (!carrier_lost) {
      modem::Settle();
      SendCanPair();
    }
  }
  platform::dos::Close(h);
  EndTransferState();
  return result;
}

TransferResult AsciiSend(const std::string& path, CounterPlace counter) {
  BeginTransfer();
  const int h = platform::dos::Open(path, platform::dos::Mode::Read);
  TransferResult result = TransferResult::Done;
  if (h < 0) {
    transfer.failure = BaseName(path) + " cannot be opened.";
    result = TransferResult::Failed;
  } else {
    // Text lines go out ending in carriage return and line feed, whatever the file holds.
    uint8_t buf[512];
    uint8_t previous = 0;
    bool done = false;
    while (!done && !transfer.TransferAborted) {
      const long n = platform::dos::Read(h, buf, sizeof buf);
      if (n < 0) {
        transfer.failure = BaseName(path) + " cannot be read.";
        result = TransferResult::Failed;
        break;
      }
      if (n == 0) break;
      for (long i = 0; i < n && !transfer.TransferAborted; ++i) {
        const uint8_t c = buf[i];
        if (c == kCtrlZ) {
          done = true;  // DOS's end-of-file mark
          break;
        }
        if (c == '\n' && previous != '\r') SendByte('\r', 5);
        SendByte(c, 5);
        previous = c;
        ++transfer.bytes;
        CheckAbortQuick();
        ShowCount(counter, transfer.bytes);
      }
    }
    if (transfer.TransferAborted) result = TransferResult::Cancelled;
    SendByte(kCtrlZ, 1);
    platform::dos::Close(h);
  }
  EndTransferState();
  transfer.TransferAborted = false;
  ClearStatus();
  return result;
}

TransferResult AsciiReceive(const std::string& path, CounterPlace counter) {
  BeginTransfer();
  const int h = platform::dos::Create(path);
  if (h < 0) return CannotCreate();
  TransferResult result = TransferResult::Done;
  uint32_t last_byte = platform::TickCount();
  for (;;) {
    const int b = Receive(5);
    if (b > 0) {
      const uint8_t c = uint8_t(b);
      if (platform::dos::Write(h, &c, 1) != 1) {
        transfer.failure = Msg(74);  // "Disk full.": short, so that the count of what is kept shows
        result = TransferResult::Failed;
        break;
      }
      ++transfer.bytes;
      last_byte = platform::TickCount();
      if (c == kCtrlZ) break;
    }
    CheckAbort();
    ShowCount(counter, transfer.bytes);
    if (transfer.TransferAborted) {
      result = TransferResult::Cancelled;
      break;
    }
    if (TicksSince(last_byte) > kThirtySecondTicks) break;
    if (!CarrierUp()) break;
  }
  platform::dos::Close(h);
  line.EscPressed = false;
  transfer.TransferAborted = false;
  toolkit::keys.LastKey = 0;
  ClearStatus();
  return result;
}

FileEstimateResult FileEstimate(const std::string& path) {
  FileEstimateResult r;
  const int h = platform::dos::Open(path, platform::dos::Mode::Read);
  r.exists = h >= 0;
  if (!r.exists) return r;
  r.size = std::max(0L, platform::dos::Size(h));
  platform::dos::Close(h);
  r.size_text = std::to_string(r.size);
  const uint16_t speed = line.ActiveLine.speed == 1275 ? 1200 : line.ActiveLine.speed;
  const double cps = (speed ? speed : 1200) / 10.7;
  const long seconds = long(double(r.size) * 132.0 / 128.0 / cps);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld.%02ld", seconds / 60, seconds % 60);
  r.time_text = buf;
  return r;
}

namespace {

// The dialogs.

bool Xmodem() {
  return core::config.TransferProtocol != 0;
}
std::string ProtocolName() {
  return Xmodem() ? "XMODEM" : "ASCII ";
}
std::string UnitText() {
  return Xmodem() ? Msg(56) : Msg(58);
}

// Writes text over a copy of a message at 1-based column col.
void Over(std::string& line_text, int col, const std::string& text) {
  if (line_text.size() < 80) line_text.resize(80, ' ');
  for (size_t i = 0; i < text.size() && col - 1 + int(i) < 80; ++i)
    line_text[size_t(col - 1) + i] = text[i];
}

void ShowRow25(const std::string& text) {
  toolkit::WriteField(1, 25, 80, text, screens::UiInverted());
}

// The name field; returns the key that ended it.
toolkit::KeyCode AskName(int message, uint8_t field_col, std::string& name) {
  std::string row = Msg(message);
  Over(row, 49, ProtocolName());
  ShowRow25(row);
  const toolkit::KeySet allowed = toolkit::KeyRange('0', '9') | toolkit::KeyRange('A', 'Z') |
                                  toolkit::KeyRange('a', 'z') | toolkit::KeyChars("._");
  const toolkit::KeySet exits = toolkit::MakeKeySet({key::kF6, key::kF8});
  toolkit::KeyCode k = 0;
  toolkit::EditField(field_col, 25, 12, 12, name, ' ', screens::UiInverted(), allowed, exits,
                     nullptr, k);
  return k;
}

// Confirmation: Enter or the yes letter go on, Esc and N do not.
bool Confirm() {
  const char yes = char(toolkit::UpperCase(std::string(1, core::support.YesKey))[0]);
  for (;;) {
    toolkit::KeyCode k = 0;
    serial::LineReadKey(k, 0.1);
    if (k == 0 || toolkit::keys.ExtendedKey) continue;
    if (k >= 'a' && k <= 'z') k = toolkit::KeyCode(k - 'a' + 'A');
    if (k == key::kEnter || k == toolkit::KeyCode(yes)) return true;
    if (k == key::kEsc || k == 'N') return false;
  }
}

void ReportOutcome(TransferResult r, const std::string& name, bool sending) {
  const std::string bytes = name + ": " + std::to_string(transfer.bytes) + " bytes";
  const std::string blocks = Xmodem() ? name + ": " + std::to_string(transfer.blocks) +
                                            " blocks, " + std::to_string(transfer.bytes) + " bytes"
                                      : bytes;
  const std::string end = sending ? " sent." : " kept.";
  // The count of blocks is left out where the whole line would not fit on row 25.
  auto show = [&](const std::string& head, const std::string& tail, bool failed) {
    const std::string full = head + " " + blocks + tail;
    const bool fits = 1 + full.size() + sizeof kKeyGoesOn - 1 <= 80;
    ShowOutcome(fits ? full : head + " " + bytes + tail, failed);
  };
  switch (r) {
    case TransferResult::Done:
      show(Msg(78), ".", false);
      break;
    case TransferResult::Cancelled:
      show(Msg(79), end, false);
      break;
    case TransferResult::NotStarted:
    case TransferResult::Failed:
      show(Msg(80) + " " + transfer.failure, end, true);
      break;
  }
}

// Runs the chosen transfer with capture suspended and the line set for it.
TransferResult Run(const std::string& path, bool sending) {
  const CounterPlace counter{52, 25, screens::UiInverted()};
  const bool capture = line.CaptureActive;
  line.CaptureActive = false;
  TransferResult r;
  if (Xmodem()) {
    XmodemLineSetUp();
    r = sending ? XmodemSend(path, counter) : XmodemReceive(path, counter);
    XmodemLineRestore();
  } else {
    r = sending ? AsciiSend(path, counter) : AsciiReceive(path, counter);
  }
  line.CaptureActive = capture && line.CaptureFile >= 0;
  return r;
}

void FileDialog(bool sending) {
  platform::crt::Window(1, 1, 80, 25);
  std::string& name = sending ? transfer.SendName : transfer.ReceiveName;
  const int message = sending ? 125 : 128;
  const uint8_t field_col = sending ? 17 : 20;
  std::string path;
  FileEstimateResult est;
  bool esc = false;
  for (;;) {
    const toolkit::KeyCode k = AskName(message, field_col, name);
    const bool ext = toolkit::keys.ExtendedKey;
    if (!ext && k == key::kEsc) {
      esc = true;
      break;
    }
    if (ext && k == key::kF6) {
      core::config.TransferProtocol = Xmodem() ? 0 : 1;
      continue;
    }
    if (ext && k == key::kF8) {
      screens::DosShell();
      continue;
    }
    if (name.empty()) continue;
    name = toolkit::UpperCase(name);
    if (sending) {
      path = name;  // relative to the current directory
      est = FileEstimate(path);
      if (!est.exists) {
        name.clear();
        toolkit::Beep();
        continue;
      }
      break;
    }
    std::string dir = core::config.DownloadDirectory;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    path = dir + name;
    if (platform::dos::Exists(path)) {
      ShowRow25("");
      const toolkit::KeyCode answer = screens::MenuPrompt(2, 25, "\"" + name + "\" " + Msg(26));
      const char yes = char(toolkit::UpperCase(std::string(1, core::support.YesKey))[0]);
      // Only Enter or the yes letter replace a file; N and Esc ask for another name.
      if (answer != key::kEnter && answer != toolkit::KeyCode(yes)) {
        if (answer == 'N') name.clear();
        continue;
      }
    }
    break;
  }
  if (!esc) {
    std::string row25 = Msg(126);
    Over(row25, 49, Msg(55));
    Over(row25, 2, name);
    Over(row25, 17, ProtocolName());
    if (sending) {
      const long blocks = est.size == 0 ? 1 : (est.size + 127) / 128;
      Over(row25, 33, UnitText());
      Over(row25, 26, Padded(uint32_t(Xmodem() ? blocks : est.size), 6));
      Over(row25, 48 - int(est.time_text.size()), est.time_text);
    }
    ShowRow25(row25);
    platform::crt::GotoXY(63, 25);
    toolkit::SetCursorShape(1);
    if (Confirm()) {
      if (!CarrierUp()) {
        ShowOutcome(Msg(28), true);
      } else {
        toolkit::SetCursorShape(2);
        std::string progress = Msg(127);
        Over(progress, 2, name);
        Over(progress, 17, ProtocolName());
        if (sending) {
          Over(progress, 26, Padded(uint32_t(est.size), 6));
          Over(progress, 33, UnitText());
        }
        Over(progress, 43, UnitText().substr(0, 4));
        ShowRow25(progress);
        const TransferResult r = Run(path, sending);
        ReportOutcome(r, name, sending);
      }
    }
  }
  toolkit::keys.LastKey = 0;
  line.EscPressed = false;
  toolkit::SetCursorShape(1);
  ClearStatus();
  SelectKeyWindow();
}

}  // namespace

void SendFileDialog() {
  FileDialog(true);
}

void ReceiveFileDialog() {
  FileDialog(false);
}

}  // namespace ansi
