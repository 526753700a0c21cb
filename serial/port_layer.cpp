// The port layer over the serial driver on int 66h, and the line primitives on the current
// port. Every wait here is a busy loop of driver calls and key checks; each of them is a poll of
// the machine, so a wait on a silent line costs the host nothing and passes quickly on the
// simulated clock.
#include "serial/port_layer.h"

#include <array>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/com/serial.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/video/crt.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"

namespace serial {

LineState line;

namespace {

constexpr uint16_t kPortBase[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
// Ports 1 and 2 let the driver take the address from the BIOS table and the interrupt line
// from the address; ports 3 and 4 name both.
constexpr uint16_t kOpenBase[5] = {0, 0, 0, 0x3E8, 0x2E8};
constexpr uint8_t kOpenIrq[5] = {0, 0, 0, 4, 3};

constexpr uint8_t kOpClose = 1, kOpSend = 2, kOpReceive = 3, kOpSetParam = 4, kOpControl = 6,
                  kOpOpen = 9;

struct PortRecord {
  bool opened_here = false;
  std::vector<uint8_t> block;  // receive queue, then transmit queue
  uint16_t rx_size = 0, tx_size = 0;
  uintptr_t open_marker = 0;  // the driver's status-word address while open
};

struct LayerState {
  std::array<PortRecord, 5> ports;  // index 1..4
  // A byte of the current port taken from the driver by LineDataWaiting and not yet
  // delivered by LineReceive; -1 when none.
  int lookahead = -1;
  std::array<uint16_t, 9> SpeedTable{};
  platform::AsyncEntry saved_vector = nullptr;
};
LayerState layer;

uint8_t Driver(platform::AsyncCall& call) {
  platform::Int66(call);
  return call.result;
}

uint8_t SetParam(uint8_t port, uint8_t param, uint8_t value) {
  platform::AsyncCall c;
  c.op = kOpSetParam;
  c.port = port;
  c.param = param;
  c.value = value;
  return Driver(c);
}

bool ValidPort(uint8_t port) {
  return port >= 1 && port <= 4;
}

// Ticks passed since start, allowing for the count starting again at midnight.
// `due` is the tick at which the wait next has something to do (the machine may sleep till
// then).
uint32_t TicksSince(uint32_t start, uint32_t due) {
  uint32_t now = platform::TickCountFor(due);
  if (now >= start) return now - start;
  return now + platform::kTicksPerDay - start;
}

void ClosePortsAtExit() {
  for (uint8_t p = 1; p <= 4; ++p) {
    if (layer.ports[p].open_marker == 0) continue;
    platform::AsyncCall c;
    c.op = kOpClose;
    c.port = p;
    if (Driver(c) == 0) layer.ports[p].open_marker = 0;
  }
}

void RestoreVectorAtExit() {
  platform::SetAsyncVector(layer.saved_vector);
}

void LogText(const std::string& s) {
  if (!line.SerialLogOn || line.SerialLog < 0) return;
  platform::dos::Write(line.SerialLog, s.data(), uint32_t(s.size()));
}

const char* TrueFalse(bool b) {
  return b ? "TRUE" : "FALSE";
}

// Row 25 of the text screen: the message right-aligned to end in column 78, bright white on
// black.
void ShowReplayNotice(int n) {
  const std::string& text = core::support.MessageTable[size_t(n)];
  uint16_t seg = platform::Read8(0x40, platform::bda::kVideoMode) == 7 ? 0xB000 : 0xB800;
  int len = int(text.size());
  if (len > 78) len = 78;
  int first = 78 - len + 1;  // column of the first character
  for (int i = 0; i < len; ++i) {
    uint16_t off = uint16_t(24 * 160 + (first - 1 + i) * 2);
    platform::Write8(seg, off, uint8_t(text[size_t(i + int(text.size()) - len)]));
    platform::Write8(seg, uint16_t(off + 1), 0x0F);
  }
}

// Shift-F7 prints the screen, F10 shows information page 3; true when the key was one of them.
bool HandleReplayKey(toolkit::KeyCode key) {
  if (key == toolkit::key::kShiftF7 && toolkit::keys.ExtendedKey) {
    screens::PrintScreen();
    return true;
  }
  if (key == toolkit::key::kF10 && toolkit::keys.ExtendedKey) {
    screens::ShowInfoPage(3);
    return true;
  }
  return false;
}

void ReplayReceive(uint8_t& byte) {
  byte = 0;
  int h = line.ReplayFile;
  if (h >= 0 && !platform::dos::AtEof(h)) {
    uint8_t ch = 0;
    if (platform::dos::Read(h, &ch, 1) != 1) ch = 0;
    bool key_waiting = platform::KeyWaiting();
    if (ch != 0 && !key_waiting) {
      byte = ch;
      return;
    }
    // A page boundary in the file, or the user asked for a pause.
    ShowReplayNotice(107);
    if (key_waiting) toolkit::FlushKeyboard();
    toolkit::KeyCode key = 0;
    do {
      LineReadKey(key, 3);
      if (HandleReplayKey(key)) ShowReplayNotice(107);
    } while (key != toolkit::key::kEnter && key != toolkit::key::kEsc);
    platform::crt::ClrScr();
    if (key == toolkit::key::kEsc) {
      line.LeaveAnsiTerminal = true;
      line.EscPressed = true;
    }
    byte = ch;
    return;
  }
  // End of the file: wait for a key other than the two that print and inform.
  ShowReplayNotice(39);
  toolkit::KeyCode key = 0;
  for (;;) {
    LineReadKey(key, 3);
    if (key == 0) continue;
    if (HandleReplayKey(key)) {
      ShowReplayNotice(39);
      continue;
    }
    break;
  }
  line.ReplayOn = false;
  line.LeaveAnsiTerminal = true;
  toolkit::FlushKeyboard();
}

}  // namespace

const std::array<uint16_t, 9>& SpeedTable() {
  return layer.SpeedTable;
}

uint16_t QueueSize(uint8_t port) {
  if (!ValidPort(port) || !layer.ports[port].opened_here) return 0;
  return layer.ports[port].rx_size;
}

void InitSerialLayer() {
  // Exit procedures run latest first: ports are closed before the vector goes back.
  platform::AddExitProcedure(RestoreVectorAtExit);
  platform::AddExitProcedure(ClosePortsAtExit);
  layer.saved_vector = platform::GetAsyncVector();
  platform::SetAsyncVector(platform::AsyncDriverEntry);
  for (auto& p : layer.ports) p = PortRecord{};
  layer.SpeedTable = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200};
  line.SerialLogOn = false;
  ProbeUarts();
}

void ProbeUarts() {
  for (uint8_t n = 1; n <= 4; ++n) {
    uint16_t b = kPortBase[n];
    uint8_t iir = platform::PortIn(uint16_t(b + 2));
    if (iir & 0xF8) continue;  // no UART answers here
    uint8_t lcr = platform::PortIn(uint16_t(b + 3));
    platform::PortOut(uint16_t(b + 3), uint8_t(lcr | 0x80));
    uint8_t d = platform::PortIn(b);
    platform::PortOut(b, uint8_t(d + 1));
    if (platform::PortIn(b) == uint8_t(d + 1)) {
      platform::PortOut(b, d);
      bool found = platform::PortIn(b) == d;
      platform::Write16(0x40, uint16_t(platform::bda::kComTable + 2 * (n - 1)), found ? b : 0);
    }
    lcr = platform::PortIn(uint16_t(b + 3));
    platform::PortOut(uint16_t(b + 3), uint8_t(lcr & 0x7F));
  }
}

uint8_t OpenPort(uint8_t port, uint16_t queue_size) {
  if (!ValidPort(port)) return 2;
  PortRecord& rec = layer.ports[port];
  if (queue_size < 8 || queue_size > 32765) queue_size = 1024;

  platform::AsyncCall q;
  q.op = kOpReceive;
  q.port = port;
  q.mode = 0;
  q.count = 0;
  uint8_t result = Driver(q);
  if (result == 0) {
    if (rec.opened_here) return 9;
    platform::AsyncCall c;
    c.op = kOpClose;
    c.port = port;
    rec.opened_here = false;
    if (Driver(c) != 0) result = 100;
  }
  if (result != 0 && result != 3) return result;

  rec.rx_size = queue_size;
  rec.tx_size = queue_size;
  rec.block.assign(size_t(queue_size) * 2, 0);
  platform::AsyncCall o;
  o.op = kOpOpen;
  o.port = port;
  o.rx_size = rec.rx_size;
  o.tx_size = rec.tx_size;
  o.irq = kOpenIrq[port];
  o.reserved = 0;
  o.base = kOpenBase[port];
  o.block = rec.block.data();
  o.reserved_word = 0;
  result = Driver(o);
  if (result == 0) {
    platform::AsyncCall s;
    s.op = kOpControl;
    s.port = port;
    s.sub = 4;
    result = Driver(s);
    if (result == 0) rec.open_marker = s.status_addr;
  }
  if (result != 0) {
    // The open succeeded but the status word did not come: close it again before the
    // queue memory goes, so the driver never holds a block that is freed.
    if (o.result == 0) {
      platform::AsyncCall c;
      c.op = kOpClose;
      c.port = port;
      Driver(c);
      rec.open_marker = 0;
    }
    rec.block.clear();
    rec.block.shrink_to_fit();
    return result;
  }
  rec.opened_here = true;
  return 0;
}

uint8_t ClosePort(uint8_t port) {
  if (!ValidPort(port)) return 2;
  PortRecord& rec = layer.ports[port];
  platform::AsyncCall c;
  c.op = kOpClose;
  c.port = port;
  uint8_t result = Driver(c);
  if (result == 0) {
    rec.open_marker = 0;
    if (rec.opened_here) {
      rec.block.clear();
      rec.block.shrink_to_fit();
      rec.opened_here = false;
    }
  }
  return result;
}

uint8_t ClosePortKeepDTR(uint8_t port) {
  SetParam(port, 15, 1);
  return ClosePort(port);
}

uint8_t SetLine(uint8_t port, uint16_t speed, uint8_t data_bits, uint8_t stop_bits, uint8_t parity,
                bool xon_xoff, bool cts) {
  // The settings record as the driver takes it, field by field.
  struct LineSettings {
    uint16_t speed;
    uint8_t parity, data_bits, stop_bits;
    bool xon_out, xon_in, strip, force, cts;
  } s{speed, parity, data_bits, stop_bits, xon_xoff, xon_xoff, false, false, cts};

  int index = -1;
  for (int i = 0; i < 9; ++i)
    if (layer.SpeedTable[size_t(i)] == s.speed) index = i;
  if (index < 0) return 31;
  if (s.parity > 4) return 32;
  if (s.data_bits < 5 || s.data_bits > 8) return 33;
  if (s.stop_bits < 1 || s.stop_bits > 2) return 34;
  if (s.strip && s.force) return 35;
  if ((s.strip || s.force) && s.data_bits != 8) return 36;

  uint8_t r[10] = {};
  r[1] = SetParam(port, 1, uint8_t(index));
  r[2] = SetParam(port, 2, s.parity);
  r[3] = SetParam(port, 3, uint8_t(s.data_bits - 5));
  r[4] = SetParam(port, 4, uint8_t(s.stop_bits - 1));
  r[5] = SetParam(port, 5, s.xon_out ? 1 : 0);
  r[6] = SetParam(port, 6, s.xon_in ? 1 : 0);
  r[7] = SetParam(port, 7, s.strip ? 1 : 0);
  r[8] = SetParam(port, 8, s.force ? 1 : 0);
  r[9] = SetParam(port, 9, s.cts ? 1 : 0);
  if (r[1] == 2 || r[1] == 3) return r[1];
  for (int i = 1; i <= 9; ++i)
    if (r[i] != 0 && r[i] != 2 && r[i] != 3) return 100;
  return 0;
}

uint8_t SendByteTimed(uint8_t port, uint8_t byte, double seconds) {
  double ticks = seconds * 18.2;
  uint32_t start = platform::TickStamp();
  // The first tick past the time-out: until then only a byte or a key ends the wait.
  const uint32_t due =
      uint32_t((start + uint64_t(ticks > 0 ? ticks : 0) + 1) % platform::kTicksPerDay);
  platform::WakeAtTick(due);
  bool timed_out = false;
  uint8_t result;
  do {
    platform::AsyncCall c;
    c.op = kOpSend;
    c.port = port;
    c.byte = byte;
    c.mode = 1;
    result = Driver(c);
    timed_out = double(TicksSince(start, due)) > ticks;
  } while (result != 0 && !timed_out && !platform::KeyWaiting());
  if (timed_out || platform::KeyWaiting()) return 99;
  return 0;
}

uint8_t ReceiveByteTimed(uint8_t port, uint8_t& byte, double seconds) {
  double ticks = seconds * 18.2;
  uint32_t start = platform::TickStamp();
  // The first tick past the time-out: until then only a byte or a key ends the wait.
  const uint32_t due =
      uint32_t((start + uint64_t(ticks > 0 ? ticks : 0) + 1) % platform::kTicksPerDay);
  platform::WakeAtTick(due);
  bool timed_out = false;
  uint8_t result;
  byte = 0;
  do {
    platform::AsyncCall c;
    c.op = kOpReceive;
    c.port = port;
    c.mode = 1;
    result = Driver(c);
    byte = result == 0 ? c.byte : 0;
    timed_out = double(TicksSince(start, due)) > ticks;
  } while (result != 0 && !timed_out && !platform::KeyWaiting());
  if (timed_out || platform::KeyWaiting()) return 99;
  return 0;
}

void ModemStatus(uint8_t port, uint8_t& line_status, uint8_t& modem_status) {
  platform::Regs r;
  r.set_ah(3);
  r.dx = uint16_t(port - 1);
  platform::Intr(0x14, r);
  line_status = r.ah();
  modem_status = r.al();
}

bool CarrierDetect(uint8_t port) {
  if (!ValidPort(port)) return false;
  uint8_t ls = 0, ms = 0;
  ModemStatus(port, ls, ms);
  return (ms & 0x80) != 0;
}

void FlushReceive(uint8_t port) {
  if (port == line.CurrentPort) layer.lookahead = -1;
  platform::AsyncCall c;
  c.op = kOpControl;
  c.port = port;
  c.sub = 2;
  Driver(c);
}

void FlushTransmit(uint8_t port) {
  platform::AsyncCall c;
  c.op = kOpControl;
  c.port = port;
  c.sub = 3;
  Driver(c);
}

void CaptureWrite(uint8_t byte) {
  if (!line.CaptureActive || line.CaptureFile < 0) return;
  if (platform::dos::Write(line.CaptureFile, &byte, 1) != 1) {
    CloseCaptureFile();
    line.CaptureFailed = true;
  }
}

void CloseCaptureFile() {
  if (line.CaptureFile >= 0) platform::dos::Close(line.CaptureFile);
  line.CaptureFile = -1;
  line.CaptureActive = false;
}

void LineSend(uint8_t byte, double seconds) {
  uint8_t result = SendByteTimed(line.CurrentPort, byte, seconds);
  if (line.SerialLogOn) LogText(std::string("<") + char(byte) + ">");
  toolkit::keys.TimedOut = result == 99;
}

void LineReceive(uint8_t& byte, double seconds) {
  if (line.ReplayOn) {
    ReplayReceive(byte);
    return;
  }
  uint8_t result;
  if (layer.lookahead >= 0) {
    byte = uint8_t(layer.lookahead);
    layer.lookahead = -1;
    result = platform::KeyWaiting() ? 99 : 0;
  } else {
    result = ReceiveByteTimed(line.CurrentPort, byte, seconds);
  }
  if (line.CaptureActive && byte != 0) {
    if (byte == 0x0C) CaptureWrite(0);  // a page boundary, where a replay pauses
    if (byte != 0x1A) CaptureWrite(byte);
  }
  if (line.SerialLogOn && byte != 0) LogText(std::string(1, char(byte)));
  toolkit::keys.TimedOut = result == 99;
}

bool LineDataWaiting() {
  if (line.ReplayOn) return false;
  if (layer.lookahead >= 0) return true;
  platform::AsyncCall c;
  c.op = kOpReceive;
  c.port = line.CurrentPort;
  c.mode = 1;
  if (Driver(c) != 0) return false;
  layer.lookahead = c.byte;
  return true;
}

void LineReadKey(toolkit::KeyCode& key, double seconds) {
  toolkit::ReadKeyTimeout(key, seconds, nullptr, 0);
  line.StopRequest = key != 0;
  line.EscPressed = key == toolkit::key::kEsc;
}

bool StopRequested() {
  if (line.StopRequest) return true;
  return platform::KeyWaiting();
}

void ApplyLineSettings() {
  core::LineSettings& a = line.ActiveLine;
  uint16_t speed = a.speed == 1275 ? 1200 : a.speed;
  uint8_t result = SetLine(line.CurrentPort, speed, a.data_bits, a.stop_bits, a.parity,
                           line.ActiveXonXoff, false);
  if (line.SerialLogOn) {
    LogText(std::to_string(line.CurrentPort) + "*" + std::to_string(a.speed) + "*" +
            std::to_string(a.data_bits) + "*" + std::to_string(a.stop_bits) + "*" +
            std::to_string(a.parity) + "*" + TrueFalse(line.ActiveXonXoff) + "*" +
            std::to_string(result) + "*" + TrueFalse(videotex::terminal.TeletelDialect != 0) +
            "*\r\n");
  }
}

void ResetPort() {
  // The call ends here: a capture left running would take the next call's pages too.
  CloseCaptureFile();
  layer.lookahead = -1;
  ClosePort(line.CurrentPort);
  platform::Delay(500);
  OpenPort(line.CurrentPort, 12048);
  screens::UpdateCarrierMark(1);
  if (!CarrierDetect(line.CurrentPort)) videotex::terminal.TerminalMode = videotex::kModeNone;
}

void ClearLineFlags() {
  line.EscPressed = false;
  line.StopRequest = false;
  line.LeaveAnsiTerminal = false;
}

}  // namespace serial
