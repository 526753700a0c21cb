// The ASCII/ANSI terminal: the service's bytes on the 80 x 25 text screen (a few escape
// sequences acted on here on the text cells, cursor and colour sequences handed to the
// console's ANSI driver), the user's keys to the line, local echo, the split-screen chat
// layout, keyboard lock and insert mode, repeat, the identification answer, capture to .ANS
// files and their replay, and the in-band switch to the Videotex dialects.
#pragma once

#include <cstdint>
#include <string>

namespace ansi {

// Rows of the text windows (columns 1-80 each).
constexpr int kMainTop = 1, kMainBottom = 24;
constexpr int kOwnTop = 1, kOwnBottom = 11;
constexpr int kDividerRow = 12;
constexpr int kRemoteTop = 13, kRemoteBottom = 24;

struct Cursor {
  int col = 1, row = 1;  // relative to its window
};

struct AnsiState {
  // Kept from one run of the terminal to the next.
  bool LocalEcho = false;
  bool AddLineFeed = false;
  bool ChatLayout = false;
  Cursor MainCursor, OwnCursor, RemoteCursor;
  std::string CaptureName;  // without extension; the file is CaptureName + ".ANS"
  // Set by the menu screen when it calls AnsiToggleCapture (the name field sits at column 27
  // of row 12 there).
  bool FromMenuScreen = false;
  // Reset at every entry.
  bool KeyboardLock = false;
  bool InsertOn = false;
  uint8_t RepeatCount = 0;
  bool RepeatPending = false;
  Cursor SavedCursor;  // ESC 7 (absolute)
  uint8_t LastReceived = 0;  // the byte the last receive step took from the line (0: none)
};
extern AnsiState ansi_state;

// The whole terminal run, from entry to the decision where to go next.
void AnsiTerminal();
// One received byte (at most one per call).
void AnsiReceive();
// One key (at most one per call).
void AnsiKeyboard();
// Called after an ESC was received: reads and acts on the rest of the sequence.
void ParseEscape();
// Acts on a collected control sequence (the bytes after ESC, such as "[2J").
void HandleControlSequence(const std::string& text);
// Called after a US (1Fh) was received.
void AnswerIdentification();
// F1: capture on (asks for the file name) or off.
void AnsiToggleCapture();

// Selects the terminal's window for keys (the own window in the chat layout, else the main
// window), as the dialogs do when they hand the screen back.
void SelectKeyWindow();
// Row 25: a text in the inverted interface colour, and clearing it.
void ShowStatus(const std::string& text);
void ClearStatus();
// Writes bytes to the capture file; a failed write stops the capture with a message on row 25
// and keeps the call. Returns false when the capture was stopped.
bool CaptureWrite(const uint8_t* data, uint32_t size);
// Stops a capture whose file could not be written, and says so.
void StopCaptureOnError();

}  // namespace ansi
