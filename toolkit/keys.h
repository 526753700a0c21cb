// Keys read as one-byte key codes with time-outs, the error beep, the cursor shape, file and
// printer tests, text attribute arithmetic, whole-screen save and restore, small string helpers.
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

using KeyCode = uint8_t;

// Named key codes (extended keys are scan code + 128).
namespace key {
constexpr KeyCode kBackspace = 8, kTab = 9, kEnter = 13, kCtrlP = 16, kEsc = 27, kSpace = 32;
constexpr KeyCode kShiftTab = 143;
constexpr KeyCode kF1 = 187, kF2 = 188, kF3 = 189, kF4 = 190, kF5 = 191, kF6 = 192, kF7 = 193,
                  kF8 = 194, kF9 = 195, kF10 = 196;
constexpr KeyCode kHome = 199, kUp = 200, kPgUp = 201, kLeft = 203, kRight = 205, kEnd = 207,
                  kDown = 208, kPgDn = 209, kIns = 210, kDel = 211;
constexpr KeyCode kShiftF1 = 212, kShiftF7 = 218, kShiftF10 = 221;
constexpr KeyCode kCtrlF1 = 222, kCtrlF10 = 231;
constexpr KeyCode kAltF1 = 232, kAltF10 = 241;
}  // namespace key

// A 4000-byte image of text page 0: 25 rows of 80 cells, character then attribute.
struct ScreenImage {
  uint8_t bytes[4000];
};

using IdleProc = void (*)();

// State shared by every screen.
struct KeyState {
  KeyCode LastKey = 0;
  bool ExtendedKey = false;
  bool TimedOut = false;
  bool InsertMode = true;
  uint8_t FieldColour = 14;
};
extern KeyState keys;

void InitToolkit();  // module start-up: state, tick count from the time of day, normal cursor

void ReadKeyTimeout(KeyCode& key, double seconds, IdleProc idle, KeyCode def);
void FlushKeyboard();
void SetCursorShape(uint8_t shape);  // 0 block, 1 normal, 2 hidden
void Beep();
bool FileExists(const std::string& name);
void GetCursorPos(uint8_t& col, uint8_t& row);
bool FindReadyPrinter(int16_t& port, uint8_t& status);

bool IsMonochrome();  // BIOS video mode byte is 7
bool IsTextMode();    // video modes 2, 3, 7, 97, 101
uint8_t InvertAttr(uint8_t a);
uint8_t SetForeground(uint8_t a, uint8_t k);
uint8_t SetBackground(uint8_t a, uint8_t k);
uint8_t SetBlink(uint8_t a);
uint8_t ClearBlink(uint8_t a);
uint8_t SetBright(uint8_t a);
uint8_t ClearBright(uint8_t a);
uint8_t MakeAttr(uint8_t f, uint8_t b);
void SplitAttr(uint8_t a, uint8_t& f, uint8_t& b);

void SaveTextScreen(ScreenImage& buffer);
void RestoreTextScreen(const ScreenImage& buffer);

void RemoveChar(std::string& s, char ch);
std::string WithoutChar(const std::string& s, char ch);
std::string UpperCase(const std::string& s);
std::string HexText(uint32_t value, uint8_t digits);
uint8_t PrintableCount(const std::string& s);

}  // namespace toolkit
