// The five information pages: the second screen image with the information lines of the
// page, the header, the state of the connection, a title and the key line.
#include "screens/info_pages.h"

#include "core/config.h"
#include "platform/video/crt.h"
#include "screens/main_screen.h"
#include "screens/text_place.h"
#include "serial/port_layer.h"
#include "toolkit/clock_text.h"
#include "toolkit/keys.h"

namespace screens {

InfoPageState info_state;
const char* const kVersionText = "2.06";

namespace {

// Information lines honour codes 1 to 5; 1 and 2 both give the interface colour without
// the bright bit.
uint8_t InfoCodeAttr(uint8_t code, uint8_t current) {
  (void)current;
  // Code 1 differs here from its meaning in messages, where it gives the interface colour with its
  // bright bit untouched.
  if (code == 1 || code == 2) return toolkit::ClearBright(UiColour());
  return MessageCodeAttr(code);
}

// A line number outside the table gives an empty text, so the field is still filled with its full
// width of zero bytes. Bytes from 6 up are drawn as characters, not taken as codes.
void PlaceInfo(toolkit::ScreenImage& img, int line, int col, int row, int width, uint8_t attr) {
  const std::string text =
      line >= 0 && line < core::kInfoCount ? core::support.InfoTable[size_t(line)] : "";
  PlaceText(img, Placement{col, row, width, attr, 5, InfoCodeAttr, 0}, text);
}

// With a highest code of 0, no byte of the text is taken as a colour, so names show as they are.
// The rest of the width is overwritten with zero bytes, which removes whatever the image held
// there.
void PlaceField(toolkit::ScreenImage& img, int col, int row, int width, const std::string& text) {
  PlaceText(img, Placement{col, row, width, UiBright(), 0, nullptr, 0}, text);
}

// The body lines go to consecutive rows, while each extra names its own row. Unused extras are
// zero and row 0 lies before the start of the image, so the count must match the pairs filled in.
struct PageLines {
  int first, last, row;  // body lines first..last from row
  struct Extra {
    int line, row;
  } extra[4];
  int extras;
};

const PageLines kPages[5] = {
    {1, 7, 7, {{8, 22}, {9, 23}}, 2},
    {10, 14, 7, {{16, 13}, {9, 23}}, 2},
    {50, 57, 7, {{58, 19}, {59, 20}, {60, 21}, {9, 23}}, 4},
    {17, 33, 7, {}, 0},
    {34, 47, 7, {{48, 22}, {49, 23}}, 2},
};

// The lines come first and the values after them: PlaceInfo fills columns 2 to 78, so it would
// wipe out values already placed in rows 22 and 23. The caller must keep n within 1 to 5.
void BuildPage(toolkit::ScreenImage& img, int n) {
  img = core::support.SecondScreen;
  PlaceHeader(img, 30);
  const PageLines& p = kPages[n - 1];
  for (int line = p.first; line <= p.last; ++line)
    PlaceInfo(img, line, 2, p.row + line - p.first, 77, UiColour());
  for (int i = 0; i < p.extras; ++i)
    PlaceInfo(img, p.extra[i].line, 2, p.extra[i].row, 77, UiColour());

  const bool online = serial::CarrierDetect(serial::line.CurrentPort);
  const std::string line_state = online ? "On-line" : "Off-line";
  if (n == 1) {
    const std::string version = core::support.MessageTable[64] + kVersionText;
    PlaceText(img, Placement{28, 21, int(version.size()), UiBright(), 0, nullptr, 0}, version);
    uint8_t port = serial::line.CurrentPort;
    PlaceField(img, 25, 22, 9, port >= 1 && port <= 4 ? "COM" + std::to_string(port) : "");
    PlaceField(img, 65, 22, 9, core::config.ModemName);
  }
  if (n <= 3)
    PlaceField(img, 25, 23, 9, line_state);
  else
    PlaceField(img, 65, 22, 9, line_state);
  PlaceField(img, 65, 23, 12, info_state.CaptureFileName);
  if (n == 3) {
    const bool states[3] = {info_state.LocalEcho, info_state.AddLineFeed, info_state.ChatLayout};
    for (int i = 0; i < 3; ++i) {
      const std::string& label = core::support.MessageTable[states[i] ? 21 : 22];
      // Codes up to 22 are recognised but there is no colour function, so they are skipped and the
      // label stays bright.
      PlaceText(img, Placement{38, 19 + i, 8, UiBright(), 22, nullptr, 0}, label);
    }
  }
  PlaceInfo(img, 61 + n, 49, 5, 31, UiInverted());
  PlaceMessage(img, 42, 35, 25, 45, UiColour(), 0);
}

}  // namespace

void ShowInfoPage(int n) {
  if (n < 1 || n > 5) return;
  toolkit::ScreenImage saved;
  toolkit::SaveTextScreen(saved);
  uint8_t col = 1, row = 1;
  toolkit::GetCursorPos(col, row);
  const bool menu_active = main_screen.MenuScreenActive;
  // Lets MenuIdle keep the clock, carrier mark and on-line time moving while the page waits for a
  // key. The earlier value is put back at the end.
  main_screen.MenuScreenActive = true;

  toolkit::ScreenImage page;
  BuildPage(page, n);
  toolkit::RestoreTextScreen(page);
  if (n == 3)
    toolkit::SetCursorShape(2);
  else
    platform::crt::GotoXY(79, 25);

  toolkit::KeyCode key = 0;
  for (;;) {
    MenuReadKey(key, 60);
    // A key of 0 without the extended flag is a time-out, so the page stays up and waits again.
    if (key == 0 && !toolkit::keys.ExtendedKey) continue;
    if (key == toolkit::key::kShiftF7 && toolkit::keys.ExtendedKey) {
      PrintScreen();
      continue;
    }
    break;
  }

  if (n == 3) toolkit::SetCursorShape(1);
  toolkit::RestoreTextScreen(saved);
  platform::crt::GotoXY(col, row);
  main_screen.MenuScreenActive = menu_active;
  // The key that closed the page is used up here. Without this, an Esc would leave EscPressed set
  // for the caller.
  toolkit::keys.LastKey = 0;
  serial::line.EscPressed = false;
}

}  // namespace screens
