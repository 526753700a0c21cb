// The only road between the program and COM1-COM4: the port layer over the serial driver on
// int 66h (open, close, line settings, one byte with a deadline, carrier, flushing) and the
// line primitives on the current port (send, receive with capture, log and replay, key waits).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/config.h"
#include "toolkit/keys.h"

namespace serial {

struct LineState {
  uint8_t CurrentPort = 0;  // 1..4, 0 none
  core::LineSettings ActiveLine;
  bool ActiveXonXoff = false;
  core::LineSettings ModemLine;
  bool StopRequest = false;
  bool EscPressed = false;
  bool CaptureActive = false;
  int CaptureFile = -1;  // DOS handle
  // A write to the capture file failed: the capture was stopped and the file closed; the
  // terminal says so and clears the flag.
  bool CaptureFailed = false;
  bool ReplayOn = false;
  int ReplayFile = -1;  // DOS handle
  bool SerialLogOn = false;
  int SerialLog = -1;
  bool LeaveAnsiTerminal = false;
};
extern LineState line;

void InitSerialLayer();  // module start-up: exit procedures, int 66h, probe
void ProbeUarts();
const std::array<uint16_t, 9>& SpeedTable();  // the speeds the driver is given by index
uint16_t QueueSize(uint8_t port);  // receive (= transmit) queue size of a port opened here, or 0
uint8_t OpenPort(uint8_t port, uint16_t queue_size);
uint8_t ClosePort(uint8_t port);
uint8_t ClosePortKeepDTR(uint8_t port);
uint8_t SetLine(uint8_t port, uint16_t speed, uint8_t data_bits, uint8_t stop_bits, uint8_t parity,
                bool xon_xoff, bool cts);
uint8_t SendByteTimed(uint8_t port, uint8_t byte, double seconds);
uint8_t ReceiveByteTimed(uint8_t port, uint8_t& byte, double seconds);
void ModemStatus(uint8_t port, uint8_t& line_status, uint8_t& modem_status);
bool CarrierDetect(uint8_t port);
void FlushReceive(uint8_t port);
void FlushTransmit(uint8_t port);

// Writes to the capture file; a failed write closes it, ends the capture and sets
// CaptureFailed, and the call goes on.
void CaptureWrite(uint8_t byte);
// Closes the capture file, if one is open, and ends the capture.
void CloseCaptureFile();

void LineSend(uint8_t byte, double seconds);
void LineReceive(uint8_t& byte, double seconds);
// Whether a received byte is waiting on the current port, without waiting for one: a byte it
// finds is kept for the next LineReceive. False while a page file is replayed.
bool LineDataWaiting();
void LineReadKey(toolkit::KeyCode& key, double seconds);
bool StopRequested();
void ApplyLineSettings();
void ResetPort();  // hang-up; a page capture ends with the call
void ClearLineFlags();

}  // namespace serial
