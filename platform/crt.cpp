// Placeholder: the console library is being built.
#include "platform/crt.h"

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace platform::crt {

void Window(int, int, int, int) {}
void GotoXY(int, int) {}
// Coordinates count from 1, so the fixed answer is the top left corner.
int WhereX() { return 1; }
int WhereY() { return 1; }
void TextColor(uint8_t) {}
void TextBackground(uint8_t) {}
void HighVideo() {}
void LowVideo() {}
void NormVideo() {}
uint8_t TextAttr() { return 7; }
void SetTextAttr(uint8_t) {}
void ClrScr() {}
void ClrEol() {}
void Write(const std::string&) {}
void WriteLn(const std::string&) {}
bool KeyPressed() { return KeyWaiting(); }
// Only the low 8 bits of what TakeKey gives reach the caller.
uint8_t ReadKey() { return uint8_t(TakeKey()); }
void Sound(uint32_t) {}
void NoSound() {}
// The qualifier matters: a plain Delay(ms) here would name this function and recurse without end.
void Delay(uint32_t ms) { platform::Delay(ms); }
void TextMode(uint8_t) {}
uint8_t LastMode() { return kCO80; }

}  // namespace platform::crt
