// The Télétel decoder: turns the byte stream of a French Videotex (Minitel) service into the
// page store and onto the screen, one cell at a time as the bytes arrive: G0 text with the
// accents composed through G2, G1 mosaics (SO/SI), character attributes (ESC 4/0..5/15), zone
// attributes that wait for a delimiter, US positioning and the service row, repetition, the
// protocol sequences, masking, a small CSI set, scroll mode, the dialect switch and the answer
// to the terminal identification enquiry.
#pragma once

#include <cstdint>
#include <string>

#include "videotex/page_store.h"

namespace videotex {

// Accents that SS2 leaves waiting for the letter they go on.
enum class Accent : uint8_t { kNone, kGrave, kAcute, kCircumflex, kDiaeresis, kCedilla };

// Longest CSI parameter string kept, and how long a CSI may wait for its next byte.
constexpr int kCsiMaxLength = 255;
constexpr uint32_t kCsiSilenceTicks = 36;  // two seconds

struct TeletelState {
  uint8_t EscPending = 0;
  uint8_t CursorVisible = 0;
  bool CursorPhase = false;
  uint8_t SkipCount = 0;  // the next one, two or three bytes are dropped
  bool Pro2Pending = false, StartPending = false, StopPending = false;
  bool Ss2Pending = false;
  Accent AccentPending = Accent::kNone;
  bool RepPending = false;
  uint16_t RepCount = 0;
  bool UsPending = false;
  uint8_t UsIndex = 1;
  uint16_t UsParam1 = 0, UsParam2 = 0;
  bool UsSpaceSeen = false, UsCoded = false, UsServiceRow = false, UsInvalid = false;
  bool EscHashPending = false, ScreenMaskPrefix = false, RowMaskPrefix = false;
  bool Masked = false, Unmasked = false;
  bool InRowZero = false;
  bool ScrollMode = false;
  uint8_t PendingBackground = 0;
  bool BackgroundPending = false;
  bool PendingUnderline = false, UnderlinePending = false;
  bool PendingConceal = false, ConcealPending = false;
  bool ZoneRecheck = false;
  uint8_t LastChar = 0x20;
  struct Snapshot {
    uint8_t Foreground = 7, Background = 0, Inverse = 0, Concealed = 0, Mosaic = 0;
  } snapshot;
  bool CrSeen = false;
  Cursor SavedCursor;  // where the last left move started; ESC "/" returns there
  // CSI: collected parameter bytes until the final byte.
  bool CsiPending = false;
  std::string CsiParams;
  uint32_t CsiTick = 0;
  // ISO 2022 designations (ESC "(" / ")" ...): consumed up to their final byte. A set
  // designated as redefinable characters (an intermediate SP) shows its characters as blanks.
  bool DesignationPending = false;
  uint8_t DesignatedSet = 0;  // 0 G0, 1 G1, 2 others
  bool DesignationSpace = false;
  bool G0Redefinable = false, G1Redefinable = false;
  // US "#": the loading of redefinable characters, consumed up to the next control.
  bool DrcsLoading = false;

  // Where the identification answer goes; unset, the serial layer's LineSend.
  void (*EnquirySend)(uint8_t b, double seconds) = nullptr;
};
extern TeletelState teletel;

// Processes one received byte.
void DecodeTeletelByte(uint8_t b);
// Resets the page and the decoder (FF, ESC "c", CSI "c", the terminal start).
void TeletelPageReset();
// Every decoder flag back to its start value (the terminal start).
void ResetTeletelDecoder();
// Redraws every row that has a concealed zone with concealment ignored (F6).
void RevealZones();
// White on black, G0, normal size, every attribute and pending zone attribute off.
void ResetTeletelAttributes();
// Removes the blinking cursor block if it is shown.
void EraseTeletelCursor();

}  // namespace videotex
