// The console library the program's text screens use: window, cursor, colours, clearing,
// keys, tone, delay, text mode. Writes go to text video memory with the BIOS cursor.
#pragma once

#include <cstdint>
#include <string>

namespace platform::crt {

constexpr uint8_t kBW80 = 2, kCO80 = 3, kMono = 7;

void Window(int x1, int y1, int x2, int y2);  // 1-based, inclusive
void GotoXY(int x, int y);                    // relative to the window
int WhereX();
int WhereY();
void TextColor(uint8_t c);       // 0-15 (+128 blink)
void TextBackground(uint8_t c);  // 0-7
void HighVideo();
void LowVideo();
void NormVideo();
uint8_t TextAttr();
void SetTextAttr(uint8_t a);
void ClrScr();
void ClrEol();
void Write(const std::string& s);  // CP437 bytes; CR, LF, BS, BEL handled as the console does
void WriteLn(const std::string& s = "");
bool KeyPressed();
uint8_t ReadKey();  // 0 then the scan code for extended keys
void Sound(uint32_t hz);
void NoSound();
void Delay(uint32_t ms);
void TextMode(uint8_t mode);
uint8_t LastMode();  // the text mode in force when the program started (or the last TextMode)

}  // namespace platform::crt
