// Placeholder: the text half of the video card is being built.
#include "platform/video.h"

#include <stdexcept>

namespace platform {

VideoState& Video() {
  // The state is built on the first call, so other code may use it however early it runs.
  static VideoState v;
  return v;
}
void ResetVideo() {
  // This assignment wipes the whole state, the adapter included, so the adapter has to be copied
  // from Options() after it.
  Video() = VideoState{};
  Video().adapter = Options().adapter;
  ResetGraphicsHardware();
}
void RenderScreen(Framebuffer& fb) {
  if (Video().graphics) RenderGraphicsMode(fb); else RenderTextMode(fb);
}
void RenderTextMode(Framebuffer& fb) { fb = Framebuffer{}; }
std::vector<TextCell> TextCells(int* columns, int* rows) {
  *columns = 80;
  *rows = 25;
  // 2000 cells is 80 columns times 25 rows, matching the sizes just stored.
  return std::vector<TextCell>(2000, TextCell{0, 7});
}
bool CursorVisible() { return false; }
void CursorPosition(int* col, int* row) { *col = *row = 0; }
void Int10(Regs& r) { Int10Graphics(r); }
const uint8_t* CharRom(int) { throw std::runtime_error("character ROM not built yet"); }
char32_t Cp437ToUnicode(uint8_t c) { return c; }
std::string Utf8(char32_t c) { return std::string(1, char(c)); }
void SpeakerOn(uint32_t) {}
void SpeakerOff() {}

}  // namespace platform
