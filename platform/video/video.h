// The video hardware of the emulated PC and int 10h. Text modes 3 (B800h) and 7 (B000h) are
// drawn with the CP437 character ROM of the VGA BIOS; the graphics modes (CGA 320x200 and its
// two-plane 16-colour variant, Hercules 720x348, EGA/VGA 640x350x16, MCGA) are their own piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/memory.h"

namespace platform {

// An RGB picture of the screen as the monitor would show it, plus the aspect it is shown at.
struct Framebuffer {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major
  double pixel_aspect = 1.0;     // height of a pixel / its width, for a 4:3 monitor
};

struct VideoState {
  Adapter adapter = Adapter::Vga;
  uint8_t mode = 3;                // current BIOS video mode (without bit 7)
  bool graphics = false;           // mode is a graphics mode
  bool hercules_graphics = false;  // Hercules card switched to graphics by its own ports
  uint8_t palette[17] = {};        // attribute controller palette registers (16) + overscan
  uint8_t dac[256][3] = {};        // VGA DAC, 6 bits per component
  int char_height = 16;            // text mode character cell height in scanlines
};
VideoState& Video();

// Powers the video card on in mode 3 (mode 7 on Hercules), cursor normal.
void ResetVideo();
// The graphics half's power-on (EGA/VGA, CGA and Hercules registers and ports, the palette
// and DAC defaults, the graphics library's state). ResetVideo calls it once VideoState holds
// its power-on values (adapter from Options()).
void ResetGraphicsHardware();

// Draws the current screen into fb.
void RenderScreen(Framebuffer& fb);
// Text half and graphics half of the drawing (RenderScreen picks one).
void RenderTextMode(Framebuffer& fb);
void RenderGraphicsMode(Framebuffer& fb);

// Everything the picture RenderScreen draws depends on (mode, the card's registers, palette
// and DAC, video memory, the cursor, the blink phase while something blinks), as bytes: two
// equal results draw the same picture. Front ends compare them to draw only what changed.
void ScreenInputs(std::vector<uint8_t>& out);
// Characters with the blink attribute are on the text screen (the picture changes with the
// blink phase), and the machine time of the next phase change.
bool TextBlinkVisible();
uint64_t NextBlinkFlip();

// Text screen as the characters (CP437) and attributes of page 0, for dumps and the tty.
struct TextCell {
  uint8_t ch, attr;
};
std::vector<TextCell> TextCells(int* columns, int* rows);
bool CursorVisible();
void CursorPosition(int* col, int* row);  // from 0

// int 10h: the text-mode services are the text half's; the graphics half gets first refusal.
void Int10(Regs& r);
bool Int10Graphics(Regs& r);  // returns true when it handled the call

// CP437 character ROM, read from the VGA BIOS image. Throws std::runtime_error with a clear
// message when the image is missing or holds no recognisable font.
const uint8_t* CharRom(int height);  // height 8, 14 or 16: 256 glyphs of height bytes each

// CP437 code to Unicode scalar (0 shows as space).
char32_t Cp437ToUnicode(uint8_t c);
std::string Utf8(char32_t c);

// Sound from the PC speaker: the console library's Sound/NoSound end up here.
void SpeakerOn(uint32_t hz);
void SpeakerOff();

}  // namespace platform
