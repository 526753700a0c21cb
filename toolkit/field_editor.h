// Fields of the text-mode forms: WriteField shows a text with embedded attribute codes in a
// fixed run of cells, FillAttr recolours cells, EditField is the one-line editor bound to a
// field (with a colour sub-mode on Ctrl-P that inserts attribute codes). All three write
// straight into text video memory and do nothing outside the text modes.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "toolkit/keys.h"

namespace toolkit {

// A set of key codes, one bit per code.
using KeySet = std::bitset<256>;

KeySet MakeKeySet(std::initializer_list<KeyCode> codes);
KeySet KeyRange(KeyCode first, KeyCode last);  // first..last inclusive
KeySet KeyChars(const std::string& chars);     // every byte of chars

// Attribute codes inside field text (1..26); 23 switches literal mode.
constexpr uint8_t kLiteralCode = 23;
// The foreground and background codes for colours 0..7.
extern const uint8_t kForegroundCode[8];  // 7, 10, 11, 12, 14, 15, 16, 17
extern const uint8_t kBackgroundCode[8];  // 18, 19, 20, 21, 22, 24, 25, 26

// The attribute after applying field code c (1..26) to current, with base the field's own.
uint8_t ApplyFieldCode(uint8_t c, uint8_t current, uint8_t base);

void WriteField(uint8_t col, uint8_t row, uint8_t width, const std::string& text, uint8_t attr);
void FillAttr(uint8_t col, uint8_t row, uint8_t count, uint8_t attr);
void EditField(uint8_t col, uint8_t row, uint8_t maxlen, uint8_t width, std::string& text,
               char fill, uint8_t attr, const KeySet& allowed, const KeySet& exits, IdleProc idle,
               KeyCode& key);

}  // namespace toolkit
