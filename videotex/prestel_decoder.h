// The Prestel decoder: turns the byte stream of a viewdata service (serial attributes, a 40 x 24
// page, mosaics, 80 columns on request) into the page store and onto the screen. Printable
// bytes are only stored; a row is drawn again from its first column, interpreting every serial
// attribute in it, when the cursor leaves it or the line falls idle. It also carries the in-band
// dialect switch (ESC "%" ...) and the answer to the terminal identification enquiry (US).
#pragma once

#include <cstdint>

namespace videotex {

// State of the in-band dialect switch, shared with the Télétel decoder.
struct ModeSwitchState {
  bool Armed = false;
  bool ExpectSelector = false;
  bool TildeSeen = false;
  bool SelectAnsi = false;
  bool SelectPrestel = false;
  bool SelectTeletel = false;
  bool SwitchTimedOut = false;
  uint32_t ArmedTick = 0;
};
extern ModeSwitchState mode_switch;

// One byte of the dialect switch grammar (ESC "%" has armed it): "b", "a" or "~~" select,
// "D" opens the choice again, "@" after a selection commits. kTaken: the byte moved the
// grammar on; kCommit: the switch is to be made now (the caller does it, as its dialect
// does); kUnusable: the byte has no place here, the state is as it was.
enum class SwitchStep { kTaken, kCommit, kUnusable };
SwitchStep DialectSwitchStep(uint8_t b);

// Ticks after arming within which a dialect switch must complete (about five seconds).
constexpr uint32_t kSwitchTicks = 91;
// Ticks the identification enquiry waits for its two bytes (two seconds).
constexpr double kEnquiryTicks = 36.4;

// Bits of the attribute word the row redraw writes for every Prestel cell.
namespace prestel_attr {
constexpr uint16_t kForeground = 0x000F, kBackground = 0x00F0, kConcealed = 0x0100,
                   kDoubleHeight = 0x0200, kMosaic = 0x0400, kSeparated = 0x0800, kHold = 0x1000;
}

struct PrestelState {
  bool EscPending = false;
  bool CursorVisible = false;
  bool CursorPhase = false;
  bool RowNeedsRedraw = false;
  bool MovedByControl = false;
  bool RowChanged = false;
  bool DoubleHeightOverwritten = false;
  bool Col80Switched = false;
  bool Col40Switched = false;
  bool Revealing = false;
  bool FlashZonesPresent = false;  // a flash zone has been recorded since the last reset
  uint8_t LastChar = 0x20;
  int16_t FlashStartCol = 1, FlashStartRow = 1;  // where the running flash zone began

  // Telesoftware capture (the receiver owns the buffer; the decoder only feeds it).
  bool TelesoftCapture = false;   // ESC ">" .. ESC "?": bytes are appended to the buffer
  bool TelesoftTransfer = false;  // a transfer is being captured: rows are not drawn
  void (*TelesoftAppend)(uint8_t b) = nullptr;
  void (*TelesoftStart)() = nullptr;  // ESC ">": buffer zeroed, write position 1
  void (*TelesoftStop)() = nullptr;   // ESC "?": the block of a running transfer is processed

  // Steps of the engine reset that belong to the terminal loop (script name, telesoftware
  // status line); called at the end of ResetPrestelEngine when set.
  void (*EngineResetExtra)() = nullptr;
  // The Télétel page reset, run when a script switches the dialect to Télétel in place.
  void (*TeletelPageReset)() = nullptr;

  // The line the identification enquiry reads from and answers on. Unset, they are the
  // serial layer's LineReceive and LineSend; a batch renderer points them at its input.
  bool (*EnquiryReceive)(uint8_t& b, double seconds) = nullptr;
  void (*EnquirySend)(uint8_t b, double seconds) = nullptr;
};
extern PrestelState prestel;

// Processes one received byte.
void DecodePrestelByte(uint8_t b);
// Redraws the row of PrestelCursor from column first to last when it has pending changes.
void RedrawRow(int first, int last);
// Forces a redraw of every row in the range; both cursors end where they were.
void RedrawRows(int first_row, int last_row);
// What the terminal loop does when a receive poll times out: shows the current row.
void IdleRedraw();
// Draws one cell from the store with the attributes recorded for it.
void DrawCell(int col, int row);
void CursorTick();
void FlashTick();
// Redraws the concealed rows with concealment ignored.
void RevealPage();
void SetColumns80();
void SetColumns40();

// The per-page engine reset (clear screen, pen, draw cursor, flash table).
void ResetPrestelEngine();
// Every decoder flag and the dialect switch back to their start values (terminal start).
void ResetPrestelDecoder();
// White on black, every flag off (narrow cells follow the page width).
void ResetPen();
void EmptyFlashZones();
// Reads the rest of an identification enquiry after US and answers it.
void AnswerEnquiry();

// Whether row r's concealment slots mark it as holding concealed text.
bool RowConcealed(int row);

}  // namespace videotex
