// The BIOS keyboard: a buffer of (scan code, character) words, the shift-state byte at
// 0040:0017, and int 16h. Front ends and key scripts push keys into it.
#pragma once

#include <cstdint>

namespace platform {

// One BIOS key word: high byte scan code, low byte character (0 for extended keys).
constexpr uint16_t KeyWord(uint8_t scan, uint8_t ch) {
  return uint16_t((scan << 8) | ch);
}

void PushKey(uint16_t key_word);  // a full buffer drops the key (and beeps, as a PC does)
bool KeyWaiting();                // int 16h function 1; an empty answer counts as an empty poll
// int 16h function 1 for a loop that waits on something else as well (the line): an empty
// answer is not an idle poll, so it never holds up the bytes that loop is taking.
bool KeyPending();
uint16_t TakeKey();  // int 16h function 0 (waits, polling the machine)
void ClearKeyBuffer();
int KeyBufferCount();

// Shift-state byte (bit 6 Caps Lock, bit 3 Alt, bit 2 Ctrl, bits 0-1 Shift).
uint8_t ShiftState();
void SetShiftState(uint8_t v);

// The program tells the machine it is about to wait for a key with a time-out. A headless
// machine whose key script is used up powers off here.
void BeginKeyWait();

// Scan codes of the keys front ends and scripts produce.
namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B;  // F1..F10 are 3Bh..44h
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                  kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;  // +0..9 for F1..F10
constexpr uint8_t kShiftTab = 0x0F;
}  // namespace scan

}  // namespace platform
