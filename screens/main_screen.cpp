// The main text screen and its areas, numbered messages with colour codes, the menu column,
// the carrier mark and on-line time, the menu key wait and one-key questions.
#include "screens/main_screen.h"

#include "core/config.h"
#include "platform/machine/clock.h"
#include "platform/video/crt.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "screens/text_place.h"
#include "serial/port_layer.h"
#include "toolkit/clock_text.h"
#include "toolkit/field_editor.h"

namespace screens {

MainScreenState main_screen;

namespace {

// The highest byte taken as a colour code in messages and in help lines. In help lines, bytes from
// 5 up are therefore drawn as characters.
constexpr uint8_t kMessageCodes = 22, kHelpCodes = 4;

// Returns a reference, so a number out of range needs the static empty string, which outlives the
// call.
const std::string& Message(int n) {
  static const std::string empty;
  if (n < 0 || n >= core::kMessageCount) return empty;
  return core::support.MessageTable[size_t(n)];
}

uint8_t MessageAttr(uint8_t code, uint8_t current) {
  (void)current;
  return MessageCodeAttr(code);
}

// Plain text written only where the screen differs, so that the idle updates of the
// header do not touch video memory on every pass.
void PutPlain(int col, int row, int width, const std::string& text, uint8_t attr) {
  // The cells below are laid out for text mode; in a graphics mode the same writes would land in
  // the picture.
  if (!toolkit::IsTextMode()) return;
  const uint16_t seg = toolkit::IsMonochrome() ? 0xB000 : 0xB800;
  for (int i = 0; i < width && col + i <= 80; ++i) {
    // Positions past the end of the text get a zero byte, so a shorter text also clears what a
    // longer one left in the field.
    uint8_t ch = i < int(text.size()) ? uint8_t(text[size_t(i)]) : 0;
    // A row takes 160 bytes and a cell two, character then attribute, counted from 1. Column 72 of
    // row 2 is at 160 + 142 = 302.
    uint16_t o = uint16_t((row - 1) * 160 + (col + i - 1) * 2);
    if (platform::Read8(seg, o) != ch) platform::Write8(seg, o, ch);
    if (platform::Read8(seg, uint16_t(o + 1)) != attr) platform::Write8(seg, uint16_t(o + 1), attr);
  }
}

}  // namespace

void ResetMainScreenState() {
  main_screen = MainScreenState{};
}

uint8_t UiColour() {
  return core::config.UiColourScheme;
}
uint8_t UiBright() {
  return toolkit::SetBright(UiColour());
}
uint8_t UiInverted() {
  return toolkit::InvertAttr(UiColour());
}

// Each code starts from the interface colour, not from the attribute in force, so codes do not add
// up: 3 followed by 5 blinks without adding the bright bit. Codes 7 to 14 choose foreground 0 to 7
// and 15 to 22 background 0 to 7, so 9 is foreground 2 and 16 is background 1.
uint8_t MessageCodeAttr(uint8_t code) {
  const uint8_t ui = UiColour();
  switch (code) {
    case 1:
      return ui;
    case 2:
      return toolkit::ClearBright(ui);
    case 3:
      return toolkit::SetBright(ui);
    case 4:
      return toolkit::InvertAttr(ui);
    case 5:
      return toolkit::SetBlink(ui);
    case 6:
      return toolkit::ClearBlink(ui);
    default:
      break;
  }
  if (code >= 7 && code <= 14) return toolkit::SetForeground(ui, uint8_t(code - 7));
  if (code >= 15 && code <= 22) return toolkit::SetBackground(ui, uint8_t(code - 15));
  return ui;
}

// A code changes the attribute and takes no column, so the width counts visible cells only. The
// loop runs past the end of the text and pads up to the last column: column 49 with width 31 ends
// at 79, and a width of 0 runs to column 80. Row and column count from 1 and the row is not
// checked, so callers must keep both on the screen.
void PlaceText(toolkit::ScreenImage& img, const Placement& where, const std::string& text) {
  uint8_t attr = where.attr;
  int col = where.col;
  const int last = std::min(80, where.width > 0 ? where.col + where.width - 1 : 80);
  for (size_t i = 0; col <= last; ++i) {
    uint8_t ch = i < text.size() ? uint8_t(text[i]) : uint8_t(where.pad);
    if (i < text.size() && ch >= 1 && ch <= where.max_code) {
      attr = where.code_attr ? where.code_attr(ch, attr) : attr;
      continue;
    }
    size_t o = size_t((where.row - 1) * 160 + (col - 1) * 2);
    img.bytes[o] = ch;
    img.bytes[o + 1] = attr;
    ++col;
  }
}

void SetCells(toolkit::ScreenImage& img, int col1, int col2, int row, uint8_t ch, uint8_t attr) {
  for (int c = col1; c <= col2; ++c) {
    size_t o = size_t((row - 1) * 160 + (c - 1) * 2);
    img.bytes[o] = ch;
    img.bytes[o + 1] = attr;
  }
}

// Touches only the second byte of each cell; the characters stay.
void SetAttrs(toolkit::ScreenImage& img, int col1, int col2, int row, uint8_t attr) {
  for (int c = col1; c <= col2; ++c) img.bytes[size_t((row - 1) * 160 + (c - 1) * 2 + 1)] = attr;
}

void PlaceMessage(toolkit::ScreenImage& img, int n, int col, int row, int width, uint8_t start,
                  char pad) {
  PlaceText(img, Placement{col, row, width, start, kMessageCodes, MessageAttr, pad}, Message(n));
}

// The date and time go in last because message 1 pads its whole width in the same row and would
// cover them.
void PlaceHeader(toolkit::ScreenImage& img, int width) {
  PlaceMessage(img, 0, 49, 2, width, UiColour(), 0);
  PlaceMessage(img, 1, 49, 3, width, UiColour(), 0);
  PlaceText(img, Placement{56, 3, 10, UiBright(), 0, nullptr, 0}, toolkit::DateText());
  PlaceText(img, Placement{72, 3, 8, UiBright(), 0, nullptr, 0}, toolkit::TimeText());
}

// The image is put on the screen before ShowMenuHelp, which reads the screen back and adds to it.
// The carrier mark and on-line time write straight to video memory, so they too must follow.
void DrawMainScreen() {
  toolkit::ScreenImage img = core::support.MainScreen;
  PlaceHeader(img, 29);
  for (int row = 7; row <= 19; row += 2) SetAttrs(img, 3, 6, row, UiInverted());
  PlaceMessage(img, 2, 49, 5, 31, UiInverted(), 0);
  toolkit::RestoreTextScreen(img);
  ShowMenuHelp(1);
  main_screen.MenuScreenActive = true;
  UpdateCarrierMark(1);
  ShowOnlineTime();
}

void ShowMessage(int n, int row, bool clear) {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  if (clear)
    for (int r = 21; r <= 23; ++r) SetCells(img, 2, 79, r, 0, 0);
  // A row outside 1 to 25 shows no message, which leaves just the clearing.
  if (row >= 1 && row <= 25) PlaceMessage(img, n, 2, row, 78, UiColour(), 0);
  toolkit::RestoreTextScreen(img);
}

void ShowMessageAndWait(int n, int row) {
  ShowMessage(14, 21, true);
  toolkit::Beep();
  ShowMessage(n, row, true);
  while (!platform::KeyWaiting()) platform::BeginKeyWait();
  toolkit::KeyCode k = 0;
  // Takes the key that ended the wait, so that the next reader does not get it.
  toolkit::ReadKeyTimeout(k, 0.01, nullptr, 0);
  ShowMessage(14, 21, true);
}

void ClearWorkArea() {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  for (int r = 7; r <= 19; ++r) SetCells(img, 25, 79, r, ' ', UiColour());
  toolkit::RestoreTextScreen(img);
}

void ClearMessageArea() {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  for (int r = 21; r <= 23; ++r) SetCells(img, 2, 79, r, ' ', UiColour());
  toolkit::RestoreTextScreen(img);
}

void ShowHelpText(int n) {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  for (int i = 0; i < 13; ++i) {
    int line = 13 * n + i;
    const std::string text =
        (n >= 0 && line < core::kHelpCount) ? core::support.HelpLines[size_t(line)] : std::string();
    PlaceText(img, Placement{25, 7 + i, 55, UiColour(), kHelpCodes, MessageAttr, ' '}, text);
  }
  toolkit::RestoreTextScreen(img);
}

void ShowMenuHelp(int n) {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  for (int i = 0; i < 7; ++i) {
    int line = 7 * n + i;
    const std::string text = (n >= 0 && line < core::kMenuHelpCount)
                                 ? core::support.MenuHelpLines[size_t(line)]
                                 : std::string();
    PlaceText(img, Placement{8, 7 + 2 * i, 16, UiColour(), kHelpCodes, MessageAttr, 0}, text);
  }
  toolkit::RestoreTextScreen(img);
}

// Item 1 is row 7 and item 6 is row 17. With reset and an item outside 1 to 6, the call just
// removes the highlight.
void HighlightMenuItem(bool reset, int item) {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  if (reset)
    for (int r = 7; r <= 19; ++r) SetAttrs(img, 8, 23, r, UiColour());
  if (item >= 1 && item <= 6) {
    int row = 5 + 2 * item;
    for (int c = 8; c <= 23; ++c) {
      size_t o = size_t((row - 1) * 160 + (c - 1) * 2);
      // Cells holding 0 are the padding from ShowMenuHelp, so the bar is only as long as the
      // item's text.
      img.bytes[o + 1] = img.bytes[o] != 0 ? UiInverted() : UiColour();
    }
  }
  toolkit::RestoreTextScreen(img);
}

void ShowTitle(int n) {
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  PlaceMessage(img, n, 49, 5, 31, UiInverted(), 0);
  toolkit::RestoreTextScreen(img);
}

void ShowClock() {
  PutPlain(56, 3, 10, toolkit::DateText(), UiBright());
  PutPlain(72, 3, 8, toolkit::TimeText(), UiBright());
}

void UpdateCarrierMark(int place) {
  // The time only marks when the carrier came and went; while it is there the on-line time
  // shown moves with the tick.
  const bool carrier = serial::CarrierDetect(serial::line.CurrentPort);
  const uint32_t now = carrier ? platform::TickCount() : platform::TickStamp();
  std::string mark;
  uint8_t attr;
  if (carrier) {
    mark = "*";
    attr = toolkit::SetBlink(UiInverted());
    // The start is taken only on the change to on-line; taking it on each pass would hold the
    // on-line time at zero.
    if (!main_screen.OnLine) {
      main_screen.OnLine = true;
      main_screen.FirstSeenTicks = now;
    }
    main_screen.LastSeenTicks = now;
  } else {
    mark = " ";
    attr = place == 1 ? UiColour() : UiInverted();
    // Stamped once when the carrier goes. Later passes leave both times alone, so the length of
    // the last connection stays on the screen.
    if (main_screen.OnLine) {
      main_screen.LastSeenTicks = now;
      main_screen.OnLine = false;
    }
  }
  if (place == 1)
    PutPlain(68, 2, 1, mark, attr);
  else
    PutPlain(1, 25, 1, mark, attr);
}

std::string OnlineTimeText() {
  // An end below the start means the count began again at midnight: a start 100 ticks before the
  // end of the day and an end at 50 give 150 ticks.
  uint32_t t =
      main_screen.LastSeenTicks >= main_screen.FirstSeenTicks
          ? main_screen.LastSeenTicks - main_screen.FirstSeenTicks
          : platform::kTicksPerDay - main_screen.FirstSeenTicks + main_screen.LastSeenTicks;
  double rest = t;
  // The divisors are the clock ticks in an hour, a minute and a second. For 70000 ticks this gives
  // 1 hour with 4456.665 left, 4 minutes with 87.109 left, then 4 seconds: "01:04:04".
  long hours = long(rest / 65543.335);
  rest -= double(hours) * 65543.335;
  long minutes = long(rest / 1092.389);
  rest -= double(minutes) * 1092.389;
  long seconds = long(rest / 18.2065);
  auto two = [](long v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
  };
  return two(hours) + ":" + two(minutes) + ":" + two(seconds);
}

void ShowOnlineTime() {
  PutPlain(72, 2, 8, OnlineTimeText(), UiBright());
}

// Passed to ReadKeyTimeout as its idle routine. It writes at fixed places on the menu screens, so
// it must do nothing while another screen is up.
void MenuIdle() {
  if (!main_screen.MenuScreenActive) return;
  ShowClock();
  UpdateCarrierMark(1);
  ShowOnlineTime();
}

// Both flags are set afresh on each call, so a key clears the StopRequest of an earlier time-out.
// Esc counts only without the extended flag, because an extended key is told apart by that flag
// and not by its code alone.
void MenuReadKey(toolkit::KeyCode& key, double seconds) {
  toolkit::ReadKeyTimeout(key, seconds, MenuIdle, 0);
  serial::line.StopRequest = key == 0;
  serial::line.EscPressed = key == toolkit::key::kEsc && !toolkit::keys.ExtendedKey;
}

// Returns only Esc, Enter, 'N' or the capital of the yes key; what Enter means is left to the
// caller. A time-out gives key 0, which matches none of these, so the question stays up.
toolkit::KeyCode MenuPrompt(int col, int row, const std::string& text) {
  const uint8_t width = uint8_t(std::min<size_t>(text.size(), 255));
  toolkit::WriteField(uint8_t(col), uint8_t(row), width, text, UiBright());
  toolkit::Beep();
  // Counts the characters that are not control codes, to put the cursor on the last one: five of
  // them from column 10 give column 14.
  int n = 0;
  for (unsigned char c : text)
    if (c > 31) ++n;
  toolkit::SetCursorShape(1);
  const char yes = char(toolkit::UpperCase(std::string(1, core::support.YesKey))[0]);
  toolkit::KeyCode key = 0;
  for (;;) {
    platform::crt::GotoXY(col + n - 1, row);
    MenuReadKey(key, 5);
    // Letters are compared as capitals, which is why the yes key was converted as well.
    if (key >= 'a' && key <= 'z') key = toolkit::KeyCode(key - 'a' + 'A');
    if (toolkit::keys.ExtendedKey) continue;
    if (key == toolkit::key::kEsc || key == toolkit::key::kEnter || key == 'N' ||
        key == toolkit::KeyCode(yes))
      break;
  }
  // The empty text blanks the same width the question took.
  toolkit::WriteField(uint8_t(col), uint8_t(row), width, "", UiColour());
  toolkit::SetCursorShape(2);
  return key;
}

// Interrupt 5 is the BIOS print-screen service, which prints what is on the screen now. It is
// called only when a ready printer was found; otherwise there is just a beep.
void PrintScreen() {
  int16_t port = -1;
  uint8_t status = 0;
  if (toolkit::FindReadyPrinter(port, status)) {
    platform::Regs r;
    platform::Intr(0x05, r);
  } else {
    toolkit::Beep();
  }
}

}  // namespace screens
