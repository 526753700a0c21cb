// The EGA/VGA card: four 64 KB planes behind the A000h window, the sequencer (3C4h/3C5h), the
// graphics controller (3CEh/3CFh) with its latches, the attribute controller (3C0h/3C1h) and
// the VGA DAC (3C6h-3C9h). MCGA answers only the DAC ports. The attribute controller's palette
// registers and the DAC colours live in platform::Video().palette and .dac.
#pragma once

#include <cstdint>

namespace platform::ega {

// Graphics controller register numbers.
enum GcReg : uint8_t {
  kSetReset = 0,
  kEnableSetReset = 1,
  kColourCompare = 2,
  kDataRotate = 3,  // bits 0-2 rotate count, bits 3-4 function (0 copy, 1 AND, 2 OR, 3 XOR)
  kReadMapSelect = 4,
  kMode = 5,  // bits 0-1 write mode, bit 3 read mode
  kMisc = 6,
  kColourDontCare = 7,
  kBitMask = 8,
};

struct EgaState {
  uint8_t plane[4][0x10000];
  uint8_t latch[4];
  uint8_t seq_index;
  uint8_t seq[5];  // 2 map mask, 4 memory mode (bit 3 chain-4)
  uint8_t gc_index;
  uint8_t gc[9];
  uint8_t attr_index;          // bits 0-4 register, bit 5 palette address source
  bool attr_data_next;         // attribute flip-flop: the next 3C0h write is data
  uint8_t attr_mode;           // register 10h
  uint8_t attr_plane_enable;   // register 12h
  uint8_t attr_pan;            // register 13h
  uint8_t attr_colour_select;  // register 14h (VGA)
  uint8_t misc_output;
  uint8_t dac_mask;
  uint8_t dac_read_index, dac_write_index, dac_step;  // step: component 0-2 of the entry
  bool dac_reading;
  uint8_t dac_latch[3];
  uint16_t start_address;  // display start within the planes (the active page)
};

EgaState& Ega();

// Power-on: planes cleared, registers at their text-mode values, ports registered on EGA,
// VGA (all of them) and MCGA (the DAC). The window at A000h is left closed.
void Reset();

// The graphics controller and sequencer as a BIOS mode set leaves them for a graphics mode
// (bit mask FFh, write mode 0, function 0, colour don't care 0Fh, map mask 0Fh); chain4 for
// the 256-colour mode.
void SetGraphicsRegisters(bool chain4);
// The same for a text mode (the window closed).
void SetTextRegisters();

// Opens or closes the planar window at A000h.
void OpenWindow();
void CloseWindow();

// What a processor read or write of A000h:off does (also reachable through platform::Read8).
uint8_t ReadWindow(uint16_t off);
void WriteWindow(uint16_t off, uint8_t v);

// Bulk forms of the same, byte-identical to `count` single accesses at off, off + 1, ...
// (wrapping within the 64 KB window) for the registers as they stand: planes and latches end
// as they would, at memory speed.
void FillWindow(uint16_t off, uint8_t v, uint32_t count);
void WriteWindowRun(uint16_t off, const uint8_t* src, uint32_t count);
void ReadWindowRun(uint16_t off, uint8_t* dst, uint32_t count);

// What a write of `index` to the graphics controller's index port (3CEh) does, without the
// way through the I/O bus: the same state afterwards on every adapter.
void SelectGcRegister(uint8_t index);

// The byte sequence of a write-mode-2 glyph drawer over a rectangle of `height` scanlines of
// `width` bytes (scanline y at off + y * pitch), masks[y * width + x] for each byte: the
// graphics controller's data port (3CFh) := mask, a read of the byte (which loads the
// latches), a write of fg; data port := NOT mask, a read, a write of bg. Byte-identical to
// doing exactly that through the ports and the window, whatever the registers hold; at
// memory speed when the controller is in write mode 2 with function copy and its index at
// the bit mask, as a page drawer leaves it.
void PaintMaskedRect(uint16_t off, int width, int height, int pitch, const uint8_t* masks,
                     uint8_t fg, uint8_t bg);

void ClearPlanes();

// Pixel access in the planar modes (pitch bytes per scanline, from plane offset base) and in
// the 256-colour mode, straight to the planes as a BIOS or driver does it; the registers are
// left as they are.
uint8_t GetPixel(int x, int y, int pitch, uint16_t base);
void PutPixel(int x, int y, int pitch, uint16_t base, uint8_t colour, bool xor_mode);
uint8_t GetPixel256(int x, int y);
void PutPixel256(int x, int y, uint8_t colour, bool xor_mode);
// A read of 3DAh/3BAh resets the attribute flip-flop.
void ResetAttrFlipFlop();

// 6-bit EGA colour (bit 0 blue, 1 green, 2 red, 3-5 the same at a third) to 0x00RRGGBB.
uint32_t EgaColour(uint8_t v);
// A 6-bit DAC entry to 0x00RRGGBB.
uint32_t DacColour(const uint8_t rgb[3]);
// The DAC as a VGA BIOS loads it: the 64 EGA colours for the 16-colour modes and text, the
// 256-colour default set for mode 13h.
void LoadDefaultDac(bool mode13);

}  // namespace platform::ega
