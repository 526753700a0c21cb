// Page files: the capture dialog and its file, the replay from the menu and the replay viewer
// inside the Videotex terminal.
#include "videotex/page_files.h"

#include <algorithm>

#include "core/config.h"
#include "core/startup.h"
#include "display/cell_renderer.h"
#include "display/status_row.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/video/crt.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"
#include "videotex/cell_overlay.h"
#include "videotex/key_tables.h"
#include "videotex/page_dump.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"
#include "videotex/videotex_terminal.h"

namespace videotex {

PageFileState page_files;

namespace {

namespace k = toolkit::key;

const std::string& Message(int n) {
  return core::support.MessageTable[size_t(n)];
}

char YesLetter() {
  const char y = core::support.YesKey;
  // Only a to z are raised; a yes key outside that range is returned as it stands.
  return (y >= 'a' && y <= 'z') ? char(y - 'a' + 'A') : y;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

std::string Upper(std::string s) {
  return toolkit::UpperCase(s);
}

// Black on white in the status row, as every question there is shown.
uint8_t Ink() {
  return page.Palette[0];
}
uint8_t Paper() {
  return page.Palette[7];
}

display::CharSet NameChars() {
  display::CharSet set =
      display::CharRange('A', 'Z') | display::CharRange('a', 'z') | display::CharRange('0', '9');
  set.set('_');
  return set;
}

// The status row after a dialog: cleared, with the script line when one runs.
void RestoreStatusRow() {
  display::ClearStatusRow();
  display::ShowScriptStatus();
}

}  // namespace

bool ConfirmOverwrite(const std::string& name) {
  const std::string question = " " + name + " " + Message(37);
  // Cut to 76 characters, so the answer cell behind the question lies no further right than column
  // 77.
  const int len = int(std::min<size_t>(question.size(), 76));
  display::WriteStatusText(1, 25, 79, question.substr(0, size_t(len)), Paper(), Ink());
  display::CharSet yes_no;
  const char y = YesLetter();
  // Accepts both cases of the yes letter besides N and n, because the answer is compared in upper
  // case afterwards.
  for (char c : {y, char(y - 'A' + 'a'), 'N', 'n'}) yes_no.set(uint8_t(c));
  // The field starts out holding the yes letter, so a plain Enter confirms.
  std::string answer(1, y);
  toolkit::KeyCode key = 0;
  display::EditStatusField(1 + len, 25, 1, answer, Paper(), Ink(), yes_no, display::KeySet{}, key);
  if (key == k::kEsc) return false;
  return key == k::kEnter || Upper(answer) == std::string(1, y);
}

void CloseCapture() {
  serial::CloseCaptureFile();
  page_files.CaptureName.clear();
}

void ReportCaptureFailure() {
  // Cleared first, so that one failure is reported once. The serial layer has already stopped the
  // capture, which leaves only the name to forget here.
  serial::line.CaptureFailed = false;
  page_files.CaptureName.clear();
  toolkit::Beep();
  display::ShowStatusMessage(Message(38), page.Palette[1]);
  platform::Delay(2000);
  RestoreStatusRow();
}

bool CaptureDialog() {
  // The dialog draws in the middle of a page that is still being received. The pen and cursor are
  // kept here and put back after the loop, which every outcome leaves by break, so the next
  // received byte continues where the page was.
  const Pen saved_pen = page.pen;
  const Cursor saved_cursor = page.DrawCursor;
  const std::string extension = terminal.TeletelDialect ? ".TEL" : ".PRE";
  const std::string& prompt = Message(113);
  const int prompt_len = int(std::min<size_t>(prompt.size(), 60));
  bool started = false;
  for (;;) {
    display::WriteStatusText(1, 25, 79, prompt.substr(0, size_t(prompt_len)), Paper(), Ink());
    // Offers the last name without its extension. When there is no dot, find returns npos and
    // substr takes the whole name.
    std::string name = page_files.PageFileName.substr(0, page_files.PageFileName.find('.'));
    toolkit::KeyCode key = 0;
    display::EditStatusField(prompt_len, 25, 8, name, Paper(), Ink(), NameChars(),
                             display::KeySet{}, key);
    name = Trim(name);
    if (name.empty() || key == k::kEsc) break;
    const std::string file = Upper(name) + extension;
    const std::string path = core::app.HomeDirectory + file;
    // A refused overwrite asks for the name again; it does not end the dialog.
    if (platform::dos::Exists(path) && !ConfirmOverwrite(file)) continue;
    const platform::dos::Handle h = platform::dos::Create(path);
    if (h < 0) {
      toolkit::Beep();
      display::WriteStatusText(1, 25, 79, (prompt + " " + file + Message(115)).substr(0, 79),
                               Paper(), Ink());
      platform::Delay(2000);
      continue;
    }
    // The old capture is closed only now that the new file exists, so a failed Create leaves a
    // running capture untouched. From here on the serial line owns the handle, and CloseCapture
    // ends it.
    serial::CloseCaptureFile();
    serial::line.CaptureFile = h;
    serial::line.CaptureActive = true;
    serial::line.CaptureFailed = false;
    page_files.PageFileName = Upper(name);
    page_files.CaptureName = file;
    started = true;
    break;
  }
  RestoreStatusRow();
  page.pen = saved_pen;
  page.DrawCursor = saved_cursor;
  // The display layer holds cell colours of its own, so restoring page.pen alone would leave the
  // two out of step.
  display::SetCellForeground(saved_pen.Foreground);
  display::SetCellBackground(saved_pen.Background);
  return started;
}

void ToggleCapture() {
  if (serial::line.CaptureActive) {
    CloseCapture();
    display::ShowStatusMessage(Message(112), page.Palette[2]);
    platform::Delay(2000);
    RestoreStatusRow();
    return;
  }
  CaptureDialog();
}

// ---- replay ----------------------------------------------------------------------------------

namespace {

// A message right-aligned in the status row, its last character in column 79, black on white.
void ShowReplayMessage(int n) {
  page_files.ReplayMessage = n;
  const std::string& text = Message(n);
  // At most 78 characters, which keeps the start column at 1 or higher.
  const int len = int(std::min<size_t>(text.size(), 78));
  display::WriteStatusText(79 - len, 25, len, text.substr(0, size_t(len)), Paper(), Ink());
}

enum class PauseEnd { Go, Esc, Other };

// The keys of a replay pause that act on the page and keep the pause. True when the key was
// one of them.
bool PauseKey(toolkit::KeyCode key, bool at_end) {
  // Plain keys are left to ReplayPause; the codes below are meaningful only together with the
  // extended flag.
  if (!toolkit::keys.ExtendedKey) return false;
  Dialect& d = CurrentDialect();
  switch (key) {
    // Both keys share one hook, which receives true for Ctrl-F7 and false for Shift-F7. A hook
    // that is not set answers with a beep, and the pause goes on either way.
    case k::kShiftF7:
    case key::kCtrlF7:
      if (terminal_hooks.PrintPage)
        terminal_hooks.PrintPage(key == key::kCtrlF7);
      else
        toolkit::Beep();
      return true;
    case key::kShiftF8:
      if (terminal_hooks.SavePageText)
        terminal_hooks.SavePageText();
      else
        toolkit::Beep();
      return true;
    case key::kAltF7:
      if (!DumpPageStore()) toolkit::Beep();
      return true;
    case key::kAltF8:
      if (d.RedrawPage) d.RedrawPage();
      return true;
    case key::kAltF9:
      page_files.OverlayOn = true;
      return true;
    case key::kCtrlF9:
      page_files.OverlayOn = false;
      return true;
    case k::kF6:
      if (d.Reveal) d.Reveal();
      return true;
    case k::kF10:
      ShowHelpOverPage();
      return true;
    case k::kF5:
      // At a page mark F5 is refused here, and ReplayPause then ignores it because it is neither a
      // plain Enter nor Esc. At the end of the file it is handled and the pause stays.
      if (!at_end) return false;
      if (terminal_hooks.TelesoftProcessNow)
        terminal_hooks.TelesoftProcessNow();
      else
        toolkit::Beep();
      return true;
    default:
      return false;
  }
}

// A pause at a page mark (at_end false: until Enter or Esc) or at the end of the file (any
// other key ends it).
PauseEnd ReplayPause(int message, bool at_end) {
  Dialect& d = CurrentDialect();
  if (!terminal.TeletelDialect && d.RedrawCurrentRow) d.RedrawCurrentRow();
  ShowReplayMessage(message);
  PauseEnd end = PauseEnd::Go;
  for (;;) {
    toolkit::KeyCode key = 0;
    toolkit::ReadKeyTimeout(key, 60, nullptr, 0);
    // A timeout is no key, so the pause simply waits on without limit.
    if (toolkit::keys.TimedOut) continue;
    if (PauseKey(key, at_end)) {
      // The key may have drawn over the status row, for instance with the help page, so the
      // message is written again.
      ShowReplayMessage(message);
      continue;
    }
    const bool plain = !toolkit::keys.ExtendedKey;
    if (plain && key == k::kEsc) {
      end = PauseEnd::Esc;
      break;
    }
    if (plain && key == k::kEnter) break;
    // Enter and Esc were dealt with above, so any key that reaches this point ends only the final
    // pause. At a page mark the loop continues.
    if (at_end) {
      end = PauseEnd::Other;
      break;
    }
  }
  display::WriteStatusText(41, 25, 38, "", page.Palette[0], page.Palette[0]);
  page_files.ReplayMessage = 0;
  return end;
}

// After a byte while the overlay is on: the byte's cell, then a key before the next byte.
void OverlayStep(uint8_t b) {
  if (terminal.TeletelDialect) platform::Delay(50);
  ShowCellOverlay(b);
  toolkit::KeyCode key = 0;
  do toolkit::ReadKeyTimeout(key, 60, nullptr, 0);
  while (toolkit::keys.TimedOut);
  if (!toolkit::keys.ExtendedKey && key == k::kEsc) page_files.OverlayOn = false;
}

}  // namespace

// Reads the file a byte at a time until its end, a read error, Esc in a pause, or a decoder
// setting LeaveTerminal. What it leaves in ReplayOn and EscPressed tells the loop in
// ReplayPageFile whether to run a terminal again.
void ReplayViewer() {
  auto& line = serial::line;
  EmptyFlashZones();
  ClearPage();
  Dialect& d = CurrentDialect();
  const platform::dos::Handle h = line.ReplayFile;
  bool at_end = false, esc = false, read_error = false;
  // A page mark pauses only when something was shown since the last pause: a capture starts
  // with the form feed of its first page, and a page request mark is followed by the next
  // page's form feed, which would otherwise pause twice on the same page.
  bool decoded_since_pause = false;
  while (!terminal.LeaveTerminal) {
    uint8_t b = 0;
    // A negative handle takes the same path as a failed read. Read gives 1 for a byte and 0 at the
    // end of the file.
    const long n = h >= 0 ? platform::dos::Read(h, &b, 1) : -1;
    if (n != 1) {
      at_end = n == 0;
      read_error = n < 0;
      break;
    }
    // Skips the NUL that a capture puts before each form feed, so that it neither reaches the
    // decoder nor counts as something shown.
    if (b == 0) continue;
    if (b == 0x0C || b == kPageSeparator) {
      // Take the bytes 0C A FF 0C B. The first 0C does not pause, FF pauses once and resets the
      // flag, the second 0C therefore passes without a pause, and the end of the file brings the
      // final one. A form feed itself goes on to the decoder, which clears the page, and sets the
      // flag again.
      if (decoded_since_pause && ReplayPause(107, false) == PauseEnd::Esc) {
        esc = true;
        break;
      }
      decoded_since_pause = false;
      if (b == kPageSeparator) continue;  // a page request mark is no page data
    }
    decoded_since_pause = true;
    if (d.DecodeByte) d.DecodeByte(b);
    if (page_files.OverlayOn) OverlayStep(b);
  }
  if (esc) {
    // Esc skips the final pause, and EscPressed also stops the loop in ReplayPageFile.
    line.EscPressed = true;
    line.ReplayOn = false;
  } else {
    if (read_error) toolkit::Beep();
    // The whole file was shown (or the replay could not go on): the last page stays until a
    // key other than the pause keys.
    if (ReplayPause(at_end ? 39 : 107, true) != PauseEnd::Go || at_end || read_error)
      line.ReplayOn = false;
  }
  toolkit::FlushKeyboard();
}

void ReplayPageFile() {
  namespace crt = platform::crt;
  auto& line = serial::line;
  auto& keys = toolkit::keys;
  toolkit::ScreenImage saved;
  toolkit::SaveTextScreen(saved);
  uint8_t cur_col = 1, cur_row = 1;
  toolkit::GetCursorPos(cur_col, cur_row);
  toolkit::SetCursorShape(2);

  const toolkit::KeySet exits =
      toolkit::MakeKeySet({k::kF1, k::kF2, k::kF4, k::kF5, k::kF7, k::kF10});
  toolkit::KeySet allowed = toolkit::KeyRange('A', 'Z') | toolkit::KeyRange('a', 'z') |
                            toolkit::KeyRange('0', '9') | toolkit::KeyChars("._");
  std::string name;
  toolkit::KeyCode key = 0;
  bool valid = false;
  uint8_t mode = kModePrestel;
  // Left in two ways only: with a valid file, or with a key that the menu is to act on. F10 and a
  // bad name come round again with the text typed so far.
  for (;;) {
    const std::string& prompt = Message(36);
    const uint8_t field_col = uint8_t(15 + prompt.size());
    toolkit::WriteField(15, 21, uint8_t(prompt.size()), prompt, keys.FieldColour);
    toolkit::EditField(field_col, 21, 12, 12, name, ' ', keys.FieldColour, allowed, exits,
                       screens::MenuIdle, key);
    keys.LastKey = key;
    const bool ext = keys.ExtendedKey;
    if (ext && key == k::kF10) {
      screens::ShowInfoPage(2);
      continue;
    }
    if (key == k::kEsc && !ext) break;
    if (ext && (key == k::kF1 || key == k::kF2 || key == k::kF4 || key == k::kF5 || key == k::kF7))
      break;
    name = Upper(Trim(name));
    // The extension is looked for anywhere in the name, and .ANS wins over .PRE and .PRE over
    // .TEL: "X.PRE.TEL" is replayed as Prestel.
    const bool ans = name.find(".ANS") != std::string::npos;
    const bool pre = name.find(".PRE") != std::string::npos;
    const bool tel = name.find(".TEL") != std::string::npos;
    if ((ans || pre || tel) && platform::dos::Exists(core::app.HomeDirectory + name)) {
      mode = ans ? kModeAnsi : pre ? kModePrestel : kModeTeletel;
      valid = true;
      break;
    }
    screens::ShowMessage(34, 23, true);
    toolkit::Beep();
    toolkit::KeyCode any = 0;
    screens::MenuReadKey(any, 60);
    screens::ClearMessageArea();
  }

  if (valid) {
    // The replay overwrites both settings, so the user's own values are kept for the return to the
    // menu.
    const uint8_t kept_mode = terminal.TerminalMode, kept_dialect = terminal.TeletelDialect;
    line.ReplayFile =
        platform::dos::Open(core::app.HomeDirectory + name, platform::dos::Mode::Read);
    if (line.ReplayFile >= 0) {
      line.ReplayOn = true;
      line.EscPressed = false;
      toolkit::SetCursorShape(1);
      terminal.TerminalMode = mode;
      // One pass per terminal run. The mode is read afresh each time, so a switch of dialect
      // within the file carries on in the other terminal from the same file position, as the
      // handle stays open.
      do {
        if (terminal.TerminalMode == kModeAnsi) {
          if (!terminal_hooks.RunAnsiTerminal) {
            toolkit::Beep();
            break;
          }
          terminal_hooks.RunAnsiTerminal();
        } else {
          // Must be set before the terminal starts, since CurrentDialect and the drawing code
          // depend on it.
          terminal.TeletelDialect = terminal.TerminalMode == kModeTeletel ? 1 : 0;
          RunVideotexTerminal();
        }
      } while (line.ReplayOn && !platform::dos::AtEof(line.ReplayFile) && !line.EscPressed);
      platform::dos::Close(line.ReplayFile);
    } else {
      toolkit::Beep();
    }
    // Marks the handle as closed; ReplayViewer treats a negative one as a read error.
    line.ReplayFile = -1;
    terminal.TerminalMode = kept_mode;
    terminal.TeletelDialect = kept_dialect;
    terminal.ModeSwitched = false;
    keys.LastKey = k::kF3;
  } else {
    const bool leaves =
        key == k::kEsc || (keys.ExtendedKey && (key == k::kF1 || key == k::kF2 || key == k::kF4 ||
                                                key == k::kF5 || key == k::kF7));
    keys.LastKey = leaves ? key : k::kF3;
  }
  toolkit::RestoreTextScreen(saved);
  crt::GotoXY(cur_col, cur_row);
  toolkit::SetCursorShape(2);
  line.ReplayOn = false;
}

}  // namespace videotex
