/*
 * Keeps the card's two control registers as plain state and derives the display mode from them. A
 * write to 3B8h or 3BFh lands in PortWrite, which stores it and calls Sync so that the flags in
 * the shared VideoState follow. Pixel access bypasses the ports and goes straight to page 0
 * memory.
 */
#include "platform/video/hercules.h"

#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform::hercules {
namespace {

HerculesState state;

void Sync() {
  bool on = GraphicsActive();
  Video().hercules_graphics = on;
  Video().graphics = on;
}

void PortWrite(uint16_t port, uint8_t v) {
  switch (port) {
    case 0x3B8:
      state.mode_control = v;
      break;
    case 0x3BF:
      state.config = v;
      break;
    default:
      return;
  }
  Sync();
}

uint8_t PortRead(uint16_t port) {
  if (port != 0x3BA) return 0xFF;
  // Bit 7 is the vertical retrace and changes now and then; bit 0 (horizontal) and bit 3
  // (video) change on every read.
  uint32_t n = state.status_reads++;
  // Bits 4 to 6 read as ones. Read 4 gives 0xF0 and read 5 gives 0xF9, so bit 7 flips every four
  // reads without any clock.
  return uint8_t(0x70 | (n & 1) | ((n & 1) << 3) | (((n >> 2) & 1) << 7));
}

}  // namespace

HerculesState& Herc() {
  return state;
}

void Reset() {
  state = HerculesState{};
  state.mode_control = 0x29;
  if (Video().adapter == Adapter::Herc) RegisterPorts(0x3B8, 0x3BF, &PortRead, &PortWrite);
}

bool GraphicsActive() {
  return (state.config & 0x01) && (state.mode_control & 0x02);
}

uint16_t ShownSegment() {
  return ((state.mode_control & 0x80) && (state.config & 0x02)) ? 0xB800 : 0xB000;
}

void SetTextMode() {
  state.mode_control = 0x29;
  Sync();
}

uint8_t GetPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= 720 || y >= 348) return 0;
  const uint8_t* v = FlatPtr(Linear(0xB000, LineOffset(y)));
  return (v[x >> 3] >> (7 - (x & 7))) & 1;
}

void PutPixel(int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= 720 || y >= 348) return;
  uint8_t* v = FlatPtr(Linear(0xB000, LineOffset(y)));
  // The leftmost pixel is the high bit: x = 10 is mask 0x20 in byte 1.
  uint8_t bit = uint8_t(0x80 >> (x & 7));
  if (colour & 1)
    v[x >> 3] |= bit;
  else
    v[x >> 3] &= uint8_t(~bit);
  NoteVideoWrite();
}

}  // namespace platform::hercules
