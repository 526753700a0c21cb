// Rendering Prestel page files without a screen: the machine switched on headless on the
// simulated clock, graphics started for one adapter, the bytes decoded as a terminal would
// receive them, and the screen, the page store dump and the page JSON taken once the line has
// gone quiet. Used by kolvane-render, its golden tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/video/video.h"

namespace videotex {

// The adapter names of the machine ("vga", "ega", "cga", "cga16", "mcga", "herc"); false for
// anything else.
bool AdapterFromName(const std::string& name, platform::Adapter& adapter);
// The DisplayAdapter setting that starts graphics on that adapter.
uint8_t DisplayAdapterFor(platform::Adapter adapter);

// Where the font files are found (the build's data folder, else the installed one); empty
// when neither holds them.
std::string FontFolder();

// Switches the machine on: headless, simulated clock, the adapter, a fresh temporary home
// with the font files (when FontFolder finds them), graphics started for the adapter. Returns an
// error text, or "" when the machine is ready.
std::string StartRenderMachine(platform::Adapter adapter);
void StopRenderMachine();

// The terminal's start of a Prestel page: decoder flags, pen, cleared page and screen.
void StartPrestelPage();
// Decodes at most `limit` bytes of data as received bytes (an identification enquiry reads
// its bytes from the same data, and its answer goes nowhere); returns how many were taken.
size_t DecodePrestelBytes(const uint8_t* data, size_t size, size_t limit = SIZE_MAX);
// The line falls quiet: what the terminal loop does at a receive poll that timed out.
void SettleLine();
// The screen as the monitor shows it.
platform::Framebuffer TakeScreen();

// Everything at once for one page file's bytes.
struct RenderedPage {
  platform::Framebuffer screen;
  std::string dump;  // page store dump, the "prestel.arr" format
  std::string json;  // the shown page
  size_t bytes_decoded = 0;
};
// Returns an error text, or "" on success. The machine is switched off afterwards.
std::string RenderPrestelPage(const std::vector<uint8_t>& bytes, platform::Adapter adapter,
                              size_t limit, RenderedPage& out);

// Page files of every dialect kolvane renders, behind one call: the dialect comes from the
// file name's extension (any case), and each dialect's decoding stays in this module.
enum class PageDialect { Prestel, Teletel };
// The dialect of a page file named `path`; false when its extension names none kolvane
// renders. PageFileExtensions lists the extensions (".PRE", ...) for folder walks.
bool DialectOfFile(const std::string& path, PageDialect& dialect);
// The dialect named "prestel" or "teletel" (also "minitel"), in any case; false for others.
bool DialectFromName(const std::string& name, PageDialect& dialect);
const std::vector<std::string>& PageFileExtensions();

struct PageFileResult {
  enum Status { Ok, Unreadable, Failed } status = Ok;
  std::string error;  // what went wrong, for a person
};
// Reads the page file and renders it in `dialect` (DialectOfFile's, or what the caller takes
// a file of another name for): the same as reading its bytes and rendering them in that
// dialect. The machine is switched off afterwards.
PageFileResult RenderPageFile(const std::string& path, PageDialect dialect,
                              platform::Adapter adapter, size_t limit, RenderedPage& out);

}  // namespace videotex
