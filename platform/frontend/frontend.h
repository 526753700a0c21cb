// Front ends show the machine's screen and feed its keyboard: sdl (a window), tty (the host
// terminal) and headless (nothing shown; key scripts in, PNG and text dumps out).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine/machine.h"
#include "platform/video/video.h"

namespace platform {

class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual void Start() = 0;
  // Restores the host (terminal modes, window); safe to call more than once and from a
  // signal or crash handler path.
  virtual void Stop() = 0;
  virtual int Fd() const { return -1; }  // descriptor with input to read, or -1
  virtual void Pump() = 0;               // reads input, pushes keys; redraws when needed
  // The machine is about to block on the host clock: last look at input that is already read
  // off its descriptor. And the machine time of a frame still to show (UINT64_MAX: none).
  virtual void BeforeWait() {}
  virtual uint64_t NextDeadline() const { return UINT64_MAX; }
  virtual void Tone(uint32_t hz) {}  // 0 = silence
  // Lends the host terminal that this front end shows the PC on to a program that runs on it
  // (the DOS shell): raw mode and the alternate screen are left, what the text screen says is
  // written on the terminal's own screen, and the terminal's input is the program's. False,
  // with nothing changed, when the front end has no terminal to lend. *in and *out are the
  // terminal's descriptors.
  virtual bool LendTerminal(int* in, int* out) { return false; }
  // Raw mode and the alternate screen again after a loan; the screen is drawn whole.
  virtual void TakeTerminalBack() {}
};

// Picks sdl when a display is there, else tty (else headless when stdin is no terminal).
std::unique_ptr<Frontend> MakeFrontend(FrontendKind kind);
Frontend* ActiveFrontend();

// Writes a PNG of the screen as it stands, and a text dump (80 x 25 characters as UTF-8, then
// an attribute grid of two hex digits per cell). Each file is written whole or not at all; a
// failure is reported on standard error and counted.
bool WriteSnapshotPng(const std::string& path);
bool WriteScreenDump(const std::string& path);
// The snapshots and dumps that could not be written since the count was last reset (at power
// on): a run that lost one ends with a non-zero exit code.
int FailedScreenWrites();
void ResetFailedScreenWrites();
// A PNG of the framebuffer, written whole or not at all; false with the reason in *error.
bool WritePng(const std::string& path, const Framebuffer& fb, std::string* error = nullptr);

}  // namespace platform
