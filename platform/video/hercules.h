// The Hercules graphics card: 720x348 in one bit per pixel, page 0 at B000h and page 1 at
// B800h, four interleaved banks (scanline s at (s div 4) * 90 + (s mod 4) * 8192). Its BIOS
// only knows text mode 7; graphics are switched on by the card's own ports: 3BFh (bit 0
// allows graphics, bit 1 allows page 1) and 3B8h (bit 1 graphics, bit 3 video on, bit 7
// shows page 1). 3BAh bit 7 follows the vertical retrace, which is how the card is told from
// a plain monochrome adapter.
#pragma once

#include <cstdint>

namespace platform::hercules {

struct HerculesState {
  uint8_t config;        // 3BFh
  uint8_t mode_control;  // 3B8h
  uint32_t status_reads;
};

HerculesState& Herc();

// Power-on (text, graphics not allowed); ports registered on the Hercules adapter only.
void Reset();

constexpr uint16_t LineOffset(int s) {
  return uint16_t((s >> 2) * 90 + (s & 3) * 8192);
}

// Graphics mode is showing.
bool GraphicsActive();
// Segment of the page being shown.
uint16_t ShownSegment();

// The port writes of a BIOS mode 7 set (back to text; the configuration switch is kept).
void SetTextMode();

uint8_t GetPixel(int x, int y);
void PutPixel(int x, int y, uint8_t colour);

}  // namespace platform::hercules
