// What each key does on a Videotex page, per dialect: the bytes a Prestel or Télétel service
// expects for it, or the terminal command it stands for. Pure tables, so they can be tested
// without a machine; the terminal loop carries the actions out.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/keys.h"

namespace videotex {

// Extended key codes beyond the toolkit's named ones (scan code + 128).
namespace key {
constexpr toolkit::KeyCode kShiftF8 = 219, kCtrlF2 = 223, kCtrlF7 = 228, kCtrlF9 = 230,
                           kAltF5 = 236, kAltF6 = 237, kAltF7 = 238, kAltF8 = 239, kAltF9 = 240,
                           kCtrlLeft = 243, kCtrlRight = 244, kCtrlEnd = 245, kCtrlHome = 247;
}  // namespace key

// The terminal commands a key can stand for.
enum class KeyCommand {
  None,           // nothing (or only the bytes in send)
  Capture,        // F1: start or stop capture to a page file
  TelesoftNow,    // F5 (Prestel): process the telesoftware buffer now
  Reveal,         // F6: show the concealed text
  Leave,          // F7: back to the main loop, the line kept
  Help,           // F10: the help page of the dialect over the page
  Print,          // Shift-F7
  PrintGraphics,  // Ctrl-F7
  SaveText,       // Shift-F8
  ToTeletel,      // Prestel Ctrl-F2: show the line in the Télétel dialect
  ToAnsi,         // Télétel Ctrl-F2: go to the ASCII/ANSI terminal
  TelesoftAbort,  // Prestel Alt-F5, Télétel Alt-F9: abort telesoftware (sends "0_")
  Dump,           // Prestel Alt-F7: the page store dump
  HangUp,         // Alt-F10
};

struct KeyAction {
  KeyCommand command = KeyCommand::None;
  std::string send;                 // bytes for the service, in order
  double send_timeout = 5.0;        // seconds per byte
  bool redraw_cursor_cell = false;  // remove a blinking cursor block before the host repaints
  bool page_request = false;        // asks for another page: a 255 separator while capturing
  bool unknown = false;             // a key the table has no use for
};

// Enter sends these: the Prestel "#" key and the Télétel Send key.
inline const std::string kPrestelEnter = "_";
inline const std::string kTeletelEnter =
    "\x13"
    "A";

// The key as a Prestel service expects it. extended tells a function or cursor key from an
// ordinary character of the same code.
KeyAction PrestelKey(toolkit::KeyCode key, bool extended);
// The key as a Télétel service expects it; letters go in upper case while uppercase is set.
KeyAction TeletelKey(toolkit::KeyCode key, bool extended, bool uppercase);

}  // namespace videotex
