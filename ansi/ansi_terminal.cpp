// The ASCII/ANSI terminal: receive and key steps, the escape parser, the sequences acted on
// here, the chat layout, the identification answer and the .ANS capture.
#include "ansi/ansi_terminal.h"

#include <algorithm>
#include <cstring>

#include "ansi/ansi_script.h"
#include "ansi/file_transfer.h"
#include "core/config.h"
#include "core/startup.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/memory.h"
#include "platform/video/crt.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"

namespace ansi {

AnsiState ansi_state;

namespace {

namespace key = toolkit::key;
using serial::line;

constexpr uint8_t kEsc = 0x1B, kFormFeed = 0x0C, kUs = 0x1F;
constexpr uint32_t kTicksPerDay = 1573040;
constexpr uint32_t kWindowTicks = 36;  // 36.4 ticks: 2 seconds
constexpr int kMaxSequence = 50;

// The window the current step works in (absolute rows, columns 1-80).
int win_top = kMainTop, win_bottom = kMainBottom;
// Whether the bytes written now come from the line (receive step) or from the keyboard.
bool receiving = true;

uint32_t TicksSince(uint32_t start) {
  return (platform::TickCount() + kTicksPerDay - start) % kTicksPerDay;
}

void SelectWindow(int top, int bottom) {
  win_top = top;
  win_bottom = bottom;
  platform::crt::Window(1, top, 80, bottom);
}

uint16_t TextSeg() {
  return toolkit::IsMonochrome() ? 0xB000 : 0xB800;
}
uint16_t CellOffset(int col, int row) {
  return uint16_t((row - 1) * 160 + (col - 1) * 2);
}

// Absolute cursor position, 1-based.
void AbsCursor(int& col, int& row) {
  col = platform::crt::WhereX();
  row = platform::crt::WhereY() + win_top - 1;
}
void SetAbsCursor(int col, int row) {
  platform::Regs r;
  r.ax = 0x0200;
  r.bx = 0;
  r.dx = uint16_t(((std::clamp(row, 1, 25) - 1) << 8) | (std::clamp(col, 1, 80) - 1));
  platform::Intr(0x10, r);
}

// BIOS scroll of rows top..bottom (absolute) by n lines, up or down, filling with attr; n at
// least the height clears the region.
void ScrollRegion(int top, int bottom, int n, bool up, uint8_t attr) {
  if (top > bottom || n <= 0) return;
  const int height = bottom - top + 1;
  platform::Regs r;
  r.ax = uint16_t(((up ? 0x06 : 0x07) << 8) | (n >= height ? 0 : n));
  r.bx = uint16_t(attr << 8);
  r.cx = uint16_t((top - 1) << 8);
  r.dx = uint16_t(((bottom - 1) << 8) | 79);
  platform::Intr(0x10, r);
}

// Clears the cells of one row from col1 to col2 (absolute) with the console's text colour.
void ClearCells(int row, int col1, int col2) {
  const uint16_t seg = TextSeg();
  const uint8_t attr = platform::crt::TextAttr();
  for (int c = std::max(1, col1); c <= std::min(80, col2); ++c) {
    platform::Write8(seg, CellOffset(c, row), ' ');
    platform::Write8(seg, uint16_t(CellOffset(c, row) + 1), attr);
  }
}

void ClearWindow() {
  platform::crt::ClrScr();
}

void WriteScreen(uint8_t byte);

// The cursor stays inside the window of the current step; leaving it at the bottom scrolls.
void KeepCursor() {
  int col, row;
  AbsCursor(col, row);
  int rel = row - win_top + 1;
  const int height = win_bottom - win_top + 1;
  if (rel < 1) {
    rel = 1;
  } else if (rel > height) {
    rel = height;
    const bool scroll = receiving || ansi_state.LocalEcho;
    if (scroll) ScrollRegion(win_top, win_bottom, 1, true, 0x0E);
  }
  platform::crt::GotoXY(std::clamp(col, 1, 80), rel);
}

// One byte to the screen through the console's ANSI driver, the cursor kept in the window.
void WriteScreen(uint8_t byte) {
  platform::dos::WriteStdout(std::string(1, char(byte)));
  KeepCursor();
}
void WriteScreen(const std::string& bytes) {
  for (unsigned char c : bytes) WriteScreen(c);
}

// The count of a sequence: the digits between "[" and the final byte, modulo 256; anything
// else is 0.
int SequenceCount(const std::string& seq) {
  size_t i = seq[0] == '[' ? 1 : 0;
  if (i + 1 >= seq.size()) return 0;
  int n = 0;
  for (; i + 1 < seq.size(); ++i) {
    const char c = seq[i];
    if (c < '0' || c > '9') return 0;
    n = (n * 10 + (c - '0')) % 256;
  }
  return n;
}

bool IsFinal(uint8_t c) {
  return std::strchr("@ABCDHJKLMPcfhilmnpsu", c) != nullptr && c != 0;
}

void SaveCursorAfterReceive() {
  int col = platform::crt::WhereX(), row = platform::crt::WhereY();
  if (ansi_state.ChatLayout)
    ansi_state.RemoteCursor = {col, row};
  else
    ansi_state.MainCursor = {col, row};
}

void SaveCursorAfterKey() {
  int col = platform::crt::WhereX(), row = platform::crt::WhereY();
  if (ansi_state.ChatLayout)
    ansi_state.OwnCursor = {col, row};
  else
    ansi_state.MainCursor = {col, row};
}

// Carries out one sequence that ends in its final byte, on the text cells.
void DoSequence(const std::string& seq) {
  const char final = seq.back();
  const char param = seq.size() >= 2 ? seq[seq.size() - 2] : '\0';
  int col, row;
  AbsCursor(col, row);
  switch (final) {
    case 'c':
      ClearWindow();
      break;
    case 'J':
      if (param == '1') {
        for (int r = win_top; r < row; ++r) ClearCells(r, 1, 80);
        ClearCells(row, 1, col);
      } else if (param == '2') {
        ClearWindow();
        if (line.CaptureActive) {
          const uint8_t nul = 0;
          CaptureWrite(&nul, 1);
        }
      } else {
        ClearCells(row, col, 80);
        for (int r = row + 1; r <= win_bottom; ++r) ClearCells(r, 1, 80);
      }
      break;
    case 'K':
      if (param == '1') {
        ClearCells(row, 1, col);
      } else if (param == '2') {
        ClearCells(row, 1, 80);
        SetAbsCursor(1, row);
      } else {
        ClearCells(row, col, 80);
      }
      break;
    case 'L':
    case 'M': {
      const int n = SequenceCount(seq);
      if (n == 0) break;
      SetAbsCursor(1, row);
      ScrollRegion(row, win_bottom, n, final == 'M', 0x07);
      break;
    }
    case 'P': {
      const int n = SequenceCount(seq);
      if (n == 0) break;
      const uint16_t seg = TextSeg();
      if (col + n > 80) {
        for (int c = col; c <= 80; ++c) platform::Write8(seg, CellOffset(c, row), ' ');
        break;
      }
      for (int c = col; c + n <= 80; ++c) {
        platform::Write8(seg, CellOffset(c, row), platform::Read8(seg, CellOffset(c + n, row)));
        platform::Write8(seg, uint16_t(CellOffset(c, row) + 1),
                         platform::Read8(seg, uint16_t(CellOffset(c + n, row) + 1)));
      }
      for (int c = 81 - n; c <= 80; ++c) platform::Write8(seg, CellOffset(c, row), ' ');
      break;
    }
    case '@': {
      const int n = SequenceCount(seq);
      if (n == 0) break;
      ansi_state.RepeatCount = uint8_t(n);
      ansi_state.RepeatPending = true;
      break;
    }
    case 'h':
      if (param == '2') ansi_state.KeyboardLock = true;
      if (param == '4') ansi_state.InsertOn = true;
      break;
    case 'i':
      screens::PrintScreen();
      break;
    case 'l':
      if (param == '2') {
        ansi_state.KeyboardLock = false;
        toolkit::FlushKeyboard();
      }
      if (param == '4') ansi_state.InsertOn = false;
      break;
    default:
      break;
  }
}

// Insert mode: the cells from the cursor to column 79 move one place right.
void ShiftRowRight() {
  int col, row;
  AbsCursor(col, row);
  const uint16_t seg = TextSeg();
  for (int c = 80; c > col; --c) {
    platform::Write8(seg, CellOffset(c, row), platform::Read8(seg, CellOffset(c - 1, row)));
    platform::Write8(seg, uint16_t(CellOffset(c, row) + 1),
                     platform::Read8(seg, uint16_t(CellOffset(c - 1, row) + 1)));
  }
}

// A received byte: insert mode and a pending repeat apply to it, then it is acted on.
void ShowByte(uint8_t byte) {
  auto& s = ansi_state;
  // Insert mode makes room for characters; sequences and line controls move nothing.
  const bool control = byte == kEsc || byte == kFormFeed || byte == kUs || byte == '\r' ||
                       byte == '\n' || byte == '\b' || byte == '\a' || byte == '\t';
  if (s.InsertOn && !control) ShiftRowRight();
  if (s.RepeatPending) {
    for (int i = 1; i < s.RepeatCount; ++i) WriteScreen(byte);
    s.RepeatPending = false;
  }
  if (byte == kFormFeed)
    ClearWindow();
  else if (byte == kEsc)
    ParseEscape();
  else if (byte == kUs)
    AnswerIdentification();
  else
    WriteScreen(byte);
}

void SelectReceiveWindow() {
  receiving = true;
  if (ansi_state.ChatLayout) {
    SelectWindow(kRemoteTop, kRemoteBottom);
    platform::crt::GotoXY(ansi_state.RemoteCursor.col, ansi_state.RemoteCursor.row);
  } else {
    SelectWindow(kMainTop, kMainBottom);
    platform::crt::GotoXY(ansi_state.MainCursor.col, ansi_state.MainCursor.row);
  }
}

// Chat layout: cleared screen, the divider on row 12, both cursors at their windows' start.
void DrawChatLayout() {
  auto& s = ansi_state;
  SelectWindow(kMainTop, kMainBottom);
  ClearWindow();
  s.OwnCursor = {1, 1};
  s.RemoteCursor = {1, 1};
  const uint16_t seg = TextSeg();
  for (int c = 1; c <= 80; ++c) {
    platform::Write8(seg, CellOffset(c, kDividerRow), '-');
    platform::Write8(seg, uint16_t(CellOffset(c, kDividerRow) + 1), 0x07);
  }
  SelectWindow(kOwnTop, kOwnBottom);
  platform::crt::GotoXY(1, 1);
}

void ToggleChatLayout() {
  auto& s = ansi_state;
  s.ChatLayout = !s.ChatLayout;
  SelectWindow(kMainTop, kMainBottom);
  s.LocalEcho = s.ChatLayout;
  s.AddLineFeed = s.ChatLayout;
  if (s.ChatLayout) {
    DrawChatLayout();
  } else {
    s.MainCursor = {1, 1};
    ClearWindow();
  }
}

void SendKeyByte(uint8_t b) {
  serial::LineSend(b, 5);
}

// The user's key to the capture file while local echo is on, filtered as received bytes are:
// no Ctrl-Z, a NUL before a form feed, and no codes of function or cursor keys.
void CaptureKey(uint8_t k, bool extended) {
  if (!line.CaptureActive || !ansi_state.LocalEcho || extended || k == 0x1A || k == 0) return;
  if (k == kFormFeed) {
    const uint8_t nul = 0;
    if (!CaptureWrite(&nul, 1)) return;
  }
  CaptureWrite(&k, 1);
}

}  // namespace

void ShowStatus(const std::string& text) {
  toolkit::WriteField(1, 25, 80, text, screens::UiInverted());
}

void ClearStatus() {
  toolkit::WriteField(1, 25, 80, "", 0x07);
}

void StopCaptureOnError() {
  if (line.CaptureFile >= 0) platform::dos::Close(line.CaptureFile);
  line.CaptureFile = -1;
  line.CaptureActive = false;
  toolkit::Beep();
  ShowStatus(" " + ansi_state.CaptureName + ".ANS cannot be written (disk full?) - capture off.");
}

bool CaptureWrite(const uint8_t* data, uint32_t size) {
  if (!line.CaptureActive || line.CaptureFile < 0) return false;
  if (platform::dos::Write(line.CaptureFile, data, size) == long(size)) return true;
  StopCaptureOnError();
  return false;
}

void SelectKeyWindow() {
  receiving = false;
  if (ansi_state.ChatLayout) {
    SelectWindow(kOwnTop, kOwnBottom);
    platform::crt::GotoXY(ansi_state.OwnCursor.col, ansi_state.OwnCursor.row);
  } else {
    SelectWindow(kMainTop, kMainBottom);
    platform::crt::GotoXY(ansi_state.MainCursor.col, ansi_state.MainCursor.row);
  }
}

void AnsiTerminal() {
  auto& s = ansi_state;
  serial::ClearLineFlags();
  toolkit::keys.LastKey = 0;
  line.LeaveAnsiTerminal = false;
  screens::main_screen.MenuScreenActive = false;
  line.StopRequest = false;

  platform::dos::WriteStdout("\x1b[0;37;40m");
  platform::crt::SetTextAttr(0x07);
  s.KeyboardLock = false;
  s.InsertOn = false;
  s.RepeatPending = false;
  s.SavedCursor = {1, 1};
  SelectWindow(1, 25);
  ClearWindow();
  SelectWindow(kMainTop, kMainBottom);
  s.MainCursor = {1, 1};
  if (s.ChatLayout) DrawChatLayout();  // the layout survives from the last run
  toolkit::SetCursorShape(1);

  if (videotex::terminal.ScriptActive && !line.ReplayOn) {
    AnsiPlayScript();
    toolkit::Beep();
  }

  for (;;) {
    if (!line.ReplayOn && (serial::StopRequested() || s.ChatLayout)) AnsiKeyboard();
    if (line.LeaveAnsiTerminal) break;
    AnsiReceive();
    if (line.LeaveAnsiTerminal) break;
    if (!line.ReplayOn && !serial::CarrierDetect(line.CurrentPort)) break;
  }

  SelectWindow(1, 25);
  const bool up = serial::CarrierDetect(line.CurrentPort);
  if (line.CaptureActive && !up) {
    platform::dos::Close(line.CaptureFile);
    line.CaptureFile = -1;
    line.CaptureActive = false;
  }
  screens::main_screen.MenuScreenActive = true;
  const bool ctrl_f2 = toolkit::keys.LastKey == key::kCtrlF1 + 1 && toolkit::keys.ExtendedKey;
  auto& t = videotex::terminal;
  t.ModeSwitched = up && !line.ReplayOn && (ctrl_f2 || t.TerminalMode != videotex::kModeAnsi);
  // Ctrl-F2 asks for the Prestel terminal; an in-band switch keeps the dialect the host chose.
  if (t.ModeSwitched && ctrl_f2) t.TerminalMode = videotex::kModePrestel;
}

void AnsiReceive() {
  auto& s = ansi_state;
  SelectReceiveWindow();
  uint8_t byte = 0;
  serial::LineReceive(byte, 0.01);
  s.LastReceived = byte;
  if (line.CaptureFailed) {
    // The serial layer could not write a received byte to the capture file and stopped it.
    line.CaptureFailed = false;
    StopCaptureOnError();
  }
  if (byte == 0) return;
  if (line.ReplayOn && byte == 0x1A) {
    // DOS's end-of-file mark: what follows (a SAUCE record of an art file) is not shown.
    if (line.ReplayFile >= 0)
      platform::dos::Seek(line.ReplayFile, platform::dos::Size(line.ReplayFile));
    return;
  }
  ShowByte(byte);
  // The sequences may have selected another window (a transfer, a print): back to ours.
  receiving = true;
  KeepCursor();
  SaveCursorAfterReceive();
}

void AnsiKeyboard() {
  auto& s = ansi_state;
  SelectKeyWindow();
  toolkit::KeyCode k = 0;
  serial::LineReadKey(k, 0.01);
  if (k == 0) return;
  const bool ext = toolkit::keys.ExtendedKey;
  toolkit::keys.LastKey = k;
  CaptureKey(k, ext);
  if (ext) {
    switch (k) {
      case key::kF1:
        AnsiToggleCapture();
        toolkit::SetCursorShape(1);
        break;
      case key::kF2:
        s.LocalEcho = !s.LocalEcho;
        break;
      case key::kF3:
        s.AddLineFeed = !s.AddLineFeed;
        break;
      case key::kF4:
        ToggleChatLayout();
        break;
      case key::kF7:
        line.LeaveAnsiTerminal = true;
        break;
      case key::kF10: {
        toolkit::ScreenImage img;
        toolkit::SaveTextScreen(img);
        SelectWindow(1, 25);
        screens::ShowInfoPage(3);
        toolkit::RestoreTextScreen(img);
        toolkit::SetCursorShape(1);
        toolkit::keys.LastKey = 0;
        break;
      }
      case key::kPgUp:
        SendFileDialog();
        break;
      case key::kPgDn:
        ReceiveFileDialog();
        break;
      case key::kShiftF7:
        screens::PrintScreen();
        toolkit::keys.LastKey = 0;
        break;
      case key::kCtrlF1 + 1:  // Ctrl-F2
        line.LeaveAnsiTerminal = true;
        break;
      case key::kAltF10:
        serial::ResetPort();
        if (!screens::main_screen.OnLine) line.LeaveAnsiTerminal = true;
        break;
      default:
        break;  // other extended keys send nothing
    }
    SelectKeyWindow();
  } else if (k == kFormFeed) {
    if (!s.KeyboardLock) {
      ClearWindow();
      SendKeyByte(kFormFeed);
    }
  } else if (k == key::kEnter) {
    if (!s.KeyboardLock) {
      if (s.LocalEcho) {
        platform::dos::WriteStdout("\r\n");
        KeepCursor();
      }
      SendKeyByte(0x0D);
      if (s.AddLineFeed) SendKeyByte(0x0A);
    }
  } else if (!s.KeyboardLock) {
    if (s.LocalEcho) WriteScreen(k);
    SendKeyByte(k);
  }
  if (line.LeaveAnsiTerminal) return;
  receiving = false;
  KeepCursor();
  SaveCursorAfterKey();
}

void ParseEscape() {
  auto& s = ansi_state;
  std::string text;
  int counter = 1;
  bool switch_mode = false;
  bool expired = false;
  bool have_held = false;
  uint8_t held = 0;
  uint32_t start = platform::TickCount();
  for (;;) {
    if (TicksSince(start) > kWindowTicks) {
      expired = true;
      break;
    }
    uint8_t b = 0;
    serial::LineReceive(b, 0.1);
    if (b == 0) continue;  // a time-out (or a page boundary of a replay)
    const bool first = counter == 1;
    ++counter;
    if (first) {
      if (b == '[') {
        text += '[';
      } else if (b == '7' || b == '8' || b == 'D' || b == 'E' || b == 'M') {
        int col, row;
        AbsCursor(col, row);
        switch (b) {
          case '7':
            s.SavedCursor = {col, row};
            break;
          case '8':
            SetAbsCursor(s.SavedCursor.col, s.SavedCursor.row);
            break;
          case 'D':
            WriteScreen(0x0A);
            break;
          case 'E':
            WriteScreen(std::string("\r\n"));
            break;
          case 'M':
            if (row > 1)
              SetAbsCursor(col, row - 1);
            else
              ScrollRegion(1, 24, 1, false, 0x07);
            break;
        }
        return;
      } else if (b == '%') {
        switch_mode = true;
      } else {
        WriteScreen(kEsc);
        WriteScreen(b);
        return;
      }
    } else if (b != '[') {
      text += char(b);
    }
    if (switch_mode) {
      if (b == '@' && !first) break;
    } else if (!first && IsFinal(b)) {
      uint8_t next = 0;
      // A NUL from the line is no byte: read again, until a byte or a time-out.
      for (int tries = 0; tries < kMaxSequence; ++tries) {
        serial::LineReceive(next, 0.1);
        if (next != 0 || toolkit::keys.TimedOut || line.ReplayOn) break;
      }
      if (next == ';') {
        text += ';';
        ++counter;
        if (counter >= kMaxSequence) break;
        continue;
      }
      if (next == kEsc) {
        HandleControlSequence(text);
        text.clear();
        counter = 1;
        start = platform::TickCount();  // each chained sequence has its own two seconds
        continue;
      }
      if (next != 0) {
        held = next;
        have_held = true;
      }
      break;
    }
    if (counter >= kMaxSequence) break;
  }

  if (!expired) {
    if (switch_mode) {
      auto& t = videotex::terminal;
      if (t.TerminalMode == videotex::kModeAnsi) line.LeaveAnsiTerminal = true;
      const char dialect = text.size() >= 2 ? text[1] : '\0';
      if (dialect == 'a') {
        t.TerminalMode = videotex::kModeTeletel;
      } else if (dialect == 'b') {
        t.TerminalMode = videotex::kModePrestel;
      } else {
        t.TerminalMode = videotex::kModeAnsi;
        t.LeaveTerminal = true;
      }
    } else if (counter <= kMaxSequence && !text.empty() && IsFinal(uint8_t(text.back())) &&
               text.size() >= 2) {
      HandleControlSequence(text);
    } else {
      WriteScreen(kEsc);
      WriteScreen(text);
    }
  }
  // The byte read after a final byte is the next character of the text: insert mode and a
  // repeat the sequence just asked for apply to it as to any other.
  if (have_held) ShowByte(held);
}

void HandleControlSequence(const std::string& text) {
  if (text.empty()) return;
  // Key reassignment ("p") would let a service remap the user's keyboard for the rest of the
  // session and beyond: such sequences are dropped whole.
  if (text.find('p') != std::string::npos) return;
  const bool has_j = text.find('J') != std::string::npos;
  if (has_j && line.CaptureActive) {
    const uint8_t nul = 0;
    CaptureWrite(&nul, 1);
  }
  if (text.find_first_of("ABCDHfnsum") != std::string::npos) {
    if (line.ReplayOn && has_j) {
      uint8_t dropped = 0;
      serial::LineReceive(dropped, 0.01);
      return;
    }
    platform::dos::WriteStdout("\x1b");
    WriteScreen(text);
    return;
  }
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsFinal(uint8_t(text[i]))) {
      DoSequence(text.substr(begin, i - begin + 1));
      begin = i + 1;
    }
  }
}

void AnswerIdentification() {
  std::string got;
  const uint32_t start = platform::TickCount();
  bool mode0 = videotex::terminal.TerminalMode == videotex::kModeAnsi;
  while (got.size() < 2) {
    if (TicksSince(start) > kWindowTicks) {
      if (mode0) {
        WriteScreen(kUs);
        WriteScreen(got);
      }
      return;
    }
    uint8_t b = 0;
    serial::LineReceive(b, 0.06);
    if (b == 0) continue;
    got += char(b);
    const bool good = (got.size() == 1 && b == ' ') || (got.size() == 2 && b == '@');
    if (!good) {
      if (mode0) {
        WriteScreen(kUs);
        WriteScreen(got);
      }
      return;
    }
  }
  static const uint8_t kAnswer[7] = {0x1F, 0x20, 0x61, 0x62, 0x7E, 0x7E, 0x40};
  for (uint8_t b : kAnswer) serial::LineSend(b, 5);
}

void AnsiToggleCapture() {
  auto& s = ansi_state;
  if (line.CaptureActive) {
    platform::dos::Close(line.CaptureFile);
    line.CaptureFile = -1;
    line.CaptureActive = false;
    return;
  }
  int save_col = platform::crt::WhereX(), save_row = platform::crt::WhereY();
  const int saved_top = win_top, saved_bottom = win_bottom;
  platform::crt::Window(1, 1, 80, 25);
  toolkit::ScreenImage img;
  toolkit::SaveTextScreen(img);
  const std::string& label = core::support.MessageTable[36];
  const uint8_t field_row = s.FromMenuScreen ? 12 : 25;
  uint8_t field_col = s.FromMenuScreen ? 27 : uint8_t(std::min<size_t>(2 + label.size(), 68));
  const toolkit::KeySet allowed = toolkit::KeyRange('0', '9') | toolkit::KeyRange('A', 'Z') |
                                  toolkit::KeyRange('a', 'z') | toolkit::KeyChars("_-");
  std::string name = s.CaptureName;
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  for (;;) {
    if (!s.FromMenuScreen) {
      toolkit::WriteField(1, 25, 80, "", screens::UiInverted());
      toolkit::WriteField(2, 25, uint8_t(label.size()), label, screens::UiInverted());
    }
    toolkit::KeyCode k = 0;
    toolkit::EditField(field_col, field_row, 12, 12, name, ' ', screens::UiInverted(), allowed,
                       toolkit::KeySet{}, nullptr, k);
    if (k == key::kEsc || name.empty()) break;
    name = toolkit::UpperCase(name);
    const std::string file = name + ".ANS";
    const std::string path = core::app.HomeDirectory + file;
    if (platform::dos::Exists(path)) {
      // Only Enter or the yes letter replace the file; N and Esc ask for another name.
      const std::string question = "\"" + file + "\" " + core::support.MessageTable[37];
      toolkit::WriteField(1, 25, 80, "", screens::UiInverted());
      const toolkit::KeyCode answer = screens::MenuPrompt(2, 25, question);
      const char yes = char(toolkit::UpperCase(std::string(1, core::support.YesKey))[0]);
      if (answer != key::kEnter && answer != toolkit::KeyCode(yes)) continue;
    }
    const int h = platform::dos::Create(path);
    if (h < 0) {
      toolkit::Beep();
      ShowStatus(" " + file + core::support.MessageTable[115]);
      platform::Delay(1500);
      continue;
    }
    s.CaptureName = name;
    line.CaptureFile = h;
    line.CaptureActive = true;
    break;
  }
  toolkit::RestoreTextScreen(img);
  if (!s.FromMenuScreen) ClearStatus();
  SelectWindow(saved_top, saved_bottom);
  platform::crt::GotoXY(save_col, save_row);
  line.EscPressed = false;
}

}  // namespace ansi
