/*
 * Keeps one set of card registers that port writes, mode sets and Reset() change and that the
 * colour functions read afresh at each call, so a palette change shows without touching video
 * memory. Pixel access works on the bytes at B800h and never looks at the registers: the caller
 * says which depth the memory holds. Reset() has to run first, since it hooks the port handlers
 * up.
 */
#include "platform/video/cga.h"

#include "platform/video/ega.h"
#include "platform/machine/memory.h"
#include "platform/video/video.h"

namespace platform::cga {
namespace {

CgaState state;

bool CgaFamily() {
  Adapter a = Video().adapter;
  return a == Adapter::Cga || a == Adapter::Cga16 || a == Adapter::Mcga;
}

void PortWrite(uint16_t port, uint8_t v) {
  if (!CgaFamily()) return;
  switch (port) {
    case 0x3D8:
      state.mode_control = v;
      break;
    case 0x3D9:
      state.colour_select = v;
      break;
    case 0x3DD:
      if (Video().adapter == Adapter::Cga16) state.extension = v;
      break;
    case 0x3DF:
      if (Video().adapter == Adapter::Cga16) state.page = v;
      break;
    default:
      break;
  }
}

uint8_t PortRead(uint16_t port) {
  if (port != 0x3DA) return 0xFF;
  // Status: display enable (bit 0) and vertical retrace (bit 3) change from read to read,
  // so a program waiting for either edge gets it.
  ega::ResetAttrFlipFlop();
  uint32_t n = state.status_reads++;
  // Four reads in a row give F0h, F1h, F8h, F9h, then it repeats: bit 0 flips at each read, bit 3
  // at every second one.
  return uint8_t(0xF0 | (n & 1) | ((n >> 1) & 1) << 3);
}

inline uint8_t* Vram() {
  return FlatPtr(Linear(kSegment, 0));
}

}  // namespace

CgaState& Cga() {
  return state;
}

void Reset() {
  state = CgaState{};
  state.mode_control = 0x29;
  state.colour_select = 0x30;
  if (Video().adapter != Adapter::Herc) RegisterPorts(0x3D8, 0x3DF, &PortRead, &PortWrite);
}

bool TwoPlaneActive() {
  // The mask 12h tests two bits at once: graphics (bit 1) must be on and 640 dots (bit 4) off.
  return Video().adapter == Adapter::Cga16 && (state.extension & 0x10) &&
         (state.mode_control & 0x12) == 0x02;
}

uint32_t RgbiColour(int index) {
  static const uint32_t kRgbi[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return kRgbi[index & 15];
}

int Pixel320Colour(int value) {
  if (value == 0) return state.colour_select & 0x0F;
  static const int kPalette0[3] = {2, 4, 6}, kPalette1[3] = {3, 5, 7}, kMono[3] = {3, 4, 7};
  const int* p = (state.mode_control & 0x04)    ? kMono
                 : (state.colour_select & 0x20) ? kPalette1
                                                : kPalette0;
  // After a mode 4 set (2Ah, 30h) value 1 picks 3 from palette 1, and the intense bit makes it 11.
  // The background took the early return, so it never gets this bit.
  return p[(value - 1) & 3] | ((state.colour_select & 0x10) ? 8 : 0);
}

void SetModeRegisters(uint8_t mode) {
  static const uint8_t kModeControl[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  state.mode_control = kModeControl[mode & 7];
  state.colour_select = mode == 6 ? 0x3F : 0x30;
  // The registers are set directly, not through the ports, so this works on every adapter; the
  // BIOS data area gets the same two values.
  Write8(0x40, 0x65, state.mode_control);
  Write8(0x40, 0x66, state.colour_select);
}

uint8_t GetPixel(int x, int y, bool two_colour) {
  if (x < 0 || y < 0 || y >= 200 || x >= (two_colour ? 640 : 320)) return 0;
  const uint8_t* v = Vram() + LineOffset(y);
  if (two_colour) return (v[x >> 3] >> (7 - (x & 7))) & 1;
  // The leftmost pixel sits in the highest bits: x = 5 is byte 1, shift 4.
  return (v[x >> 2] >> (6 - 2 * (x & 3))) & 3;
}

void PutPixel(int x, int y, uint8_t colour, bool two_colour, bool xor_mode) {
  if (x < 0 || y < 0 || y >= 200 || x >= (two_colour ? 640 : 320)) return;
  uint8_t* v = Vram() + LineOffset(y);
  int shift, idx;
  uint8_t mask;
  if (two_colour) {
    idx = x >> 3;
    shift = 7 - (x & 7);
    mask = 1;
  } else {
    idx = x >> 2;
    shift = 6 - 2 * (x & 3);
    mask = 3;
  }
  uint8_t bits = uint8_t((colour & mask) << shift);
  // Drawing the same pixel twice with xor restores what was there.
  if (xor_mode)
    v[idx] ^= bits;
  else
    v[idx] = uint8_t((v[idx] & ~(mask << shift)) | bits);
  NoteVideoWrite();
}

}  // namespace platform::cga
