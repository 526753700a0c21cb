// The built-in demo host, reached through the phonebook targets "demo" and "demo:SIDE": a small
// viewdata host of the machine's own, with one side per dialect (Prestel, and Télétel and ANSI
// beside it), which hand a call to one another when the terminal is switched in-band. It lives
// inside the machine, so it needs no network and runs on machine time. Its pages are the page
// sources of data/demo (docs/demo-host.md), built into the program, or read from the folder
// named by the machine setting "demo-pages" at each call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hayes/phonebook.h"

namespace platform {

// What a side sees of the call.
class DemoSession {
 public:
  virtual ~DemoSession() = default;
  // Queues bytes for the terminal; the modem takes them as the line carries them.
  virtual void Send(std::string_view bytes) = 0;
  // Drops what has not gone down the line yet (the user asked for something else), except what
  // Keep protected and the byte after an ESC already sent.
  virtual void Interrupt() = 0;
  // Everything queued so far goes out whole, whatever is interrupted later.
  virtual void Keep() = 0;
  // Bytes queued that the line has not taken yet.
  virtual size_t Pending() const = 0;
  virtual bool HasSide(const std::string& name) const = 0;
  // Hands the call to another side once the current one returns; false when there is none.
  virtual bool SwitchSide(const std::string& name) = 0;
  // Hangs up once everything queued has gone down the line.
  virtual void HangUp() = 0;
  // Machine time, microseconds.
  virtual uint64_t Now() const = 0;
};

// One dialect's side of the host.
class DemoSide {
 public:
  virtual ~DemoSide() = default;
  // The call reached this side: `from` is "" when the call starts here, else the side that
  // switched the terminal over.
  virtual void Start(DemoSession& session, const std::string& from) = 0;
  // A byte from the terminal.
  virtual void Receive(DemoSession& session, uint8_t b) = 0;
  // Called on every pass of the machine; timers live here.
  virtual void Tick(DemoSession& session) {}
  // Next machine time Tick has something to do (UINT64_MAX: nothing).
  virtual uint64_t NextDeadline() const { return UINT64_MAX; }
};

// What follows ESC "%" to switch a terminal to a side's dialect ("b" prestel, "a" teletel,
// "~~" ansi); nullptr for a side of no dialect.
const char* DialectSelector(const std::string& side);

// A side of the host by name ("prestel", "teletel", "ansi", "echo"); nullptr when this build
// has none of that name.
std::unique_ptr<DemoSide> MakeDemoSide(const std::string& name);

// A page-source file of the host: its path under data/demo ("prestel/0a-index.txt") and text.
struct DemoSourceFile {
  std::string path;
  std::string text;
};
// The page sources: the folder of the machine setting "demo-pages" when it is set (read anew
// at each call, so a page designer sees an edit on the next call), else the copy built into
// the program.
std::vector<DemoSourceFile> DemoSources();
// The copy built into the program (generated from data/demo at build time).
const std::vector<DemoSourceFile>& BuiltInDemoSources();

// A call to the host, starting at the named side (the part of the target after "demo:";
// "demo" alone is "prestel"). A side this build lacks answers with a notice and keeps the line.
std::unique_ptr<Link> MakeDemoLink(const std::string& side = "prestel");

}  // namespace platform
