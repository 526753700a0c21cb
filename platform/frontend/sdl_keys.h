// SDL key events as BIOS key words.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The key word of a key press, or 0 when the key types a character that SDL_TEXTINPUT
// delivers (or gives no PC key at all). Left Alt is Alt; right Alt is left to the layout
// (AltGr).
uint16_t SdlKeyWord(SDL_Scancode sc, uint16_t mod);

// Key words of the characters of an SDL_TEXTINPUT text (UTF-8); characters CP437 lacks are
// dropped.
std::vector<uint16_t> SdlTextKeyWords(const std::string& utf8);

// The shift-state byte (0040:0017) for SDL's modifier state, keeping the bits SDL does not
// know (scroll lock, insert) from `old`.
uint8_t SdlShiftState(uint16_t mod, uint8_t old);

}  // namespace platform
