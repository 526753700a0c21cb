// The CGA card in its graphics modes: 320x200 in four colours (modes 4 and 5), 640x200 in two
// (mode 6), memory at B800h with the two interleaved banks, the mode control (3D8h), colour
// select (3D9h) and status (3DAh) registers; and the two-plane 16-colour mode of the cga16
// card, switched on by its extension register 3DDh (bit 4) while 3D8h selects 320x200
// graphics, with the second plane at BC00h. MCGA, EGA and VGA run the same modes.
#pragma once

#include <cstdint>

namespace platform::cga {

constexpr uint16_t kSegment = 0xB800;
constexpr uint16_t kPlane1Segment = 0xBC00;

struct CgaState {
  uint8_t mode_control;   // 3D8h: bit 1 graphics, bit 2 black and white, bit 3 video on,
                          // bit 4 640 dots
  uint8_t colour_select;  // 3D9h: bits 0-3 background/border, bit 4 intense, bit 5 palette
  uint8_t extension;      // 3DDh of the cga16 card: bit 4 two-plane 16 colours
  uint8_t page;           // 3DFh of the cga16 card (kept, not used)
  uint32_t status_reads;
};

CgaState& Cga();

// Power-on registers; ports 3D8h-3DFh registered on every colour adapter (the status
// register is read on all of them; the others act on CGA, cga16 and MCGA).
void Reset();

// The two-plane mode is showing (cga16 card, extension bit 4, 320x200 graphics).
bool TwoPlaneActive();

// Byte offset of scanline y (0-199) within a bank pair: (y div 2) * 80 + (y mod 2) * 8192.
constexpr uint16_t LineOffset(int y) {
  return uint16_t((y >> 1) * 80 + (y & 1) * 8192);
}

// The 16 colours of a CGA monitor (IRGB, 6 shown as brown) as 0x00RRGGBB.
uint32_t RgbiColour(int index);
// The IRGB colour index that a pixel value (0-3) of the 320x200 mode shows with the current
// colour select and mode control registers.
int Pixel320Colour(int value);
// The IRGB colour of a pixel of the two-plane mode from its plane-0 value a and plane-1 value
// b (two bits each): a gives red (high bit) and green, b blue (high bit) and intensity.
constexpr int TwoPlaneColour(int a, int b) {
  return ((b & 1) << 3) | ((a >> 1) << 2) | ((a & 1) << 1) | (b >> 1);
}

// The register values a BIOS mode set writes for mode 4, 5 or 6, and for the text modes.
void SetModeRegisters(uint8_t mode);

// Pixel access in the CGA modes, as the BIOS and the graphics library do it.
uint8_t GetPixel(int x, int y, bool two_colour);
void PutPixel(int x, int y, uint8_t colour, bool two_colour, bool xor_mode);

}  // namespace platform::cga
