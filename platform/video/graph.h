// The graphics library: drivers registered from memory, detection, initialisation with result
// codes and messages, palettes, closing and returning to text mode, screen images.
// Driver numbers: 0 detect, 1 CGA, 2 MCGA, 3 EGA, 7 Hercules, 9 VGA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::graph {

constexpr int kDetect = 0, kCGA = 1, kMCGA = 2, kEGA = 3, kHercMono = 7, kVGA = 9;
// Result codes.
constexpr int grOk = 0, grNoInitGraph = -1, grNotDetected = -2, grFileNotFound = -3,
              grInvalidDriver = -4, grNoLoadMem = -5, grInvalidMode = -10, grError = -11;

struct PaletteType {
  uint8_t size = 16;
  int8_t colors[16] = {};
};

// Registers one of the built-in drivers ("CGA", "EGA/VGA", "Herc"); returns its driver number
// or a negative result code.
int RegisterBGIdriver(const std::string& name);
void DetectGraph(int* driver, int* mode);
void InitGraph(int* driver, int* mode, const std::string& path);
int GraphResult();  // the last result; reading it resets it to grOk
std::string GraphErrorMsg(int code);
void GetDefaultPalette(PaletteType* p);
void SetAllPalette(const PaletteType& p);
void CloseGraph();
void RestoreCrtMode();
void SetGraphMode(int mode);
int GetGraphMode();
uint32_t ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, std::vector<uint8_t>* image);
void PutImage(int x, int y, const std::vector<uint8_t>& image);
int GetMaxX();
int GetMaxY();

// Power-on state: no driver registered, graphics not initialised (the machine's reset).
void ResetGraph();

}  // namespace platform::graph
