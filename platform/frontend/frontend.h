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
  virtual void Tone(uint32_t hz) {}      // 0 = silence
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
