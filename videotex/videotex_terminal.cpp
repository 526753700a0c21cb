// The Videotex terminal loop, its start and engine reset, the receive poll with the flash and
// cursor ticks, the key actions, and the dialect table that ties the decoders in.
#include "videotex/videotex_terminal.h"

#include "core/config.h"
#include "display/cell_renderer.h"
#include "display/fonts.h"
#include "display/graphics_start.h"
#include "display/page_export.h"
#include "display/status_row.h"
#include "display/teletel_cells.h"
#include "modem/dialling.h"
#include "platform/dos/dos.h"
#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "platform/video/graph.h"
#include "screens/fatal_error.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/key_tables.h"
#include "videotex/logon_script.h"
#include "videotex/page_dump.h"
#include "videotex/page_files.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/telesoftware.h"
#include "videotex/teletel_terminal.h"
#include "videotex/terminal_state.h"

namespace videotex {

VideotexTerminalState vtx;
TerminalHooks terminal_hooks;

namespace {

// ---- the Prestel half of the dialect table ------------------------------------------------

// The current row is drawn when it has changes the screen does not show yet. A row without
// pending changes is left alone, so an idle page costs nothing and a character typed after
// a key is still drawn the moment its echo arrives.
void PrestelIdleRedraw() {
  const int row = page.PrestelCursor.row;
  const bool dirty = row >= 1 && row <= 24 && page.RowDirty[row];
  if (prestel.RowNeedsRedraw || dirty) IdleRedraw();
}

void PrestelRedrawCurrentRow() {
  IdleRedraw();
}

void PrestelRedrawCursorCell() {
  DrawCell(page.PrestelCursor.col, page.PrestelCursor.row);
}

void PrestelReveal() {
  page.pen.Concealed = 0;
  RevealPage();
}

void PrestelRedrawPage() {
  RedrawRows(1, 24);
}

bool PrestelCursorShown() {
  return prestel.CursorVisible;
}

void PrestelSetCursorShown(bool on) {
  prestel.CursorVisible = on;
}

void PrestelEchoNext() {
  prestel.MovedByControl = true;
}

bool PrestelFlashZones() {
  return prestel.FlashZonesPresent;
}

Dialect PrestelDialect() {
  Dialect d;
  d.DecodeByte = DecodePrestelByte;
  d.IdleRedraw = PrestelIdleRedraw;
  d.FlashTick = FlashTick;
  d.CursorTick = CursorTick;
  d.CursorShown = PrestelCursorShown;
  d.SetCursorShown = PrestelSetCursorShown;
  d.PageReset = nullptr;
  d.ResetPageState = ResetPrestelEngine;
  d.RedrawPage = PrestelRedrawPage;
  d.Reveal = PrestelReveal;
  d.RedrawCursorCell = PrestelRedrawCursorCell;
  d.RedrawCurrentRow = PrestelRedrawCurrentRow;
  d.EchoNext = PrestelEchoNext;
  d.FlashZonesPresent = PrestelFlashZones;
  d.help_page = 4;
  return d;
}

// ---- small helpers -------------------------------------------------------------------------

void SetCapsLock(bool on) {
  uint8_t s = platform::ShiftState();
  platform::SetShiftState(on ? uint8_t(s | 0x40) : uint8_t(s & ~0x40));
}

bool Carrier() {
  return serial::CarrierDetect(serial::line.CurrentPort);
}

void RestoreStatusRow() {
  display::ClearStatusRow();
  // Row 25 is also the Télétel service row: its characters come back first.
  if (terminal.TeletelDialect) display::RedrawServiceRow();
  display::ShowScriptStatus();
  if (terminal_hooks.TelesoftInProgress && terminal_hooks.TelesoftInProgress() &&
      terminal_hooks.TelesoftStatusLine)
    terminal_hooks.TelesoftStatusLine();
}

// A short notice in the status row, then the row as it was.
void Notice(const std::string& text, uint8_t background, uint32_t ms) {
  display::ShowStatusMessage(text, background);
  platform::Delay(ms);
  RestoreStatusRow();
}

void CallOrBeep(void (*fn)()) {
  if (fn)
    fn();
  else
    toolkit::Beep();
}

// Steps of the engine reset that belong to the terminal: the status lines.
void EngineResetExtra() {
  if (terminal.ScriptActive) display::ShowScriptStatus();
  if (terminal_hooks.TelesoftInProgress && terminal_hooks.TelesoftInProgress() &&
      terminal_hooks.TelesoftStatusLine)
    terminal_hooks.TelesoftStatusLine();
}

void RegisterDriversOrFail() {
  namespace graph = platform::graph;
  for (const char* name : {"CGA", "EGA/VGA", "Herc"}) {
    if (graph::RegisterBGIdriver(name) < 0) {
      platform::dos::WriteStdout(std::string(name) + ": " +
                                 graph::GraphErrorMsg(graph::GraphResult()) + "\r\n");
      screens::FatalError(7);
    }
  }
}

void CloseAtProgramEnd() {
  CloseCapture();
}

void AbortTelesoft() {
  if (terminal_hooks.TelesoftCloseFile) terminal_hooks.TelesoftCloseFile();
  SendToService("0_", 5.0);
  if (terminal_hooks.TelesoftReset) terminal_hooks.TelesoftReset();
}

void DumpWithNotice() {
  const uint8_t green = page.Palette[2], red = page.Palette[1];
  if (DumpPageStore())
    Notice(core::support.MessageTable[89] + " " + kDumpFileName, green, 1000);
  else {
    toolkit::Beep();
    Notice(core::support.MessageTable[75], red, 2000);
  }
}

// Prestel Ctrl-F2: the same line shown in the Télétel dialect.
void SwitchToTeletel() {
  terminal.TeletelDialect = 1;
  if (terminal_hooks.TelesoftCloseFile) terminal_hooks.TelesoftCloseFile();
  display::LeaveGraphics();
  TerminalStart();
  if (CurrentDialect().PageReset) CurrentDialect().PageReset();
  display::ClearStatusRow();
}

}  // namespace

Dialect dialects[2] = {PrestelDialect(), TeletelDialectEntries()};

Dialect& CurrentDialect() {
  return dialects[terminal.TeletelDialect ? 1 : 0];
}

void InitVideotexEngine() {
  vtx = VideotexTerminalState{};
  prestel.EngineResetExtra = EngineResetExtra;
  // A log-on script that switches the line to Télétel in-band starts a Télétel page in place.
  prestel.TeletelPageReset = StartTeletelTerminalPage;
  terminal_hooks.SavePageText = display::ExportPageText;
  platform::AddExitProcedure(CloseAtProgramEnd);
  InitTelesoftware();
}

void ResetEngine() {
  // The Prestel engine reset covers both dialects; the Télétel attributes follow from the
  // page reset of that dialect.
  ResetPrestelEngine();
}

void TerminalStart() {
  page.ColumnCount = 40;
  display::InitDisplay(core::config.DisplayAdapter);
  ResetPrestelDecoder();
  if (terminal_hooks.TelesoftReset) terminal_hooks.TelesoftReset();
  terminal.LeaveTerminal = false;
  page_files.OverlayOn = false;
  vtx.IdleCount = 0;
  vtx.TickDue = false;
  if (serial::line.CurrentPort != 0) serial::ApplyLineSettings();
  ResetEngine();
  ClearPage();
  RestoreStatusRow();
  ResetPen();
  page.ColumnCount = 40;
  page.pen.NarrowCells = 0;
}

uint8_t PollLine(double seconds) {
  uint8_t b = 0;
  serial::LineReceive(b, seconds);
  Dialect& d = CurrentDialect();
  if (b == 0) {
    if (d.IdleRedraw) d.IdleRedraw();
    if (++vtx.IdleCount >= 3) {
      vtx.TickDue = true;
      vtx.IdleCount = 0;
    }
  }
  if (vtx.TickDue) {
    vtx.TickDue = false;
    if (d.FlashZonesPresent && d.FlashZonesPresent() && d.FlashTick) d.FlashTick();
    if (d.CursorShown && d.CursorShown() && d.CursorTick) d.CursorTick();
  }
  if (b != 0 && d.DecodeByte) {
    d.DecodeByte(b);
    // The host has stopped sending for now: what it sent is shown at once rather than a
    // poll later. A page that streams in is drawn row by row as its cursor leaves a row; a
    // page at the pace of the line paints as its characters come.
    if (d.IdleRedraw && !serial::LineDataWaiting()) d.IdleRedraw();
  }
  if (serial::line.CaptureFailed) ReportCaptureFailure();
  return b;
}

void SendToService(const std::string& bytes, double seconds) {
  for (unsigned char c : bytes) serial::LineSend(c, seconds);
}

void MarkPageRequest() {
  if (serial::line.CaptureActive) {
    serial::CaptureWrite(kPageSeparator);
    if (serial::line.CaptureFailed) ReportCaptureFailure();
  }
}

bool HangUpLine() {
  serial::ResetPort();  // closes a page capture too
  return !screens::main_screen.OnLine;
}

void ShowHelpOverPage() {
  Dialect& d = CurrentDialect();
  display::interlude.ResetPageState = d.ResetPageState;
  display::interlude.RedrawPage = d.RedrawPage;
  display::ShowTextInterlude(d.help_page);
  RestoreStatusRow();
}

void HandleTerminalKey(toolkit::KeyCode key, bool extended) {
  const bool teletel = terminal.TeletelDialect != 0;
  Dialect& d = CurrentDialect();
  if (!teletel) {
    // The echo of a typed character is drawn at once.
    prestel.MovedByControl = true;
    prestel.RowNeedsRedraw = false;
  }
  const KeyAction a =
      teletel ? TeletelKey(key, extended, terminal.UppercaseKeys) : PrestelKey(key, extended);
  if (a.redraw_cursor_cell && d.RedrawCursorCell) d.RedrawCursorCell();
  if (!a.send.empty()) SendToService(a.send, a.send_timeout);
  if (a.page_request) MarkPageRequest();
  switch (a.command) {
    case KeyCommand::None:
      break;
    case KeyCommand::Capture:
      ToggleCapture();
      break;
    case KeyCommand::TelesoftNow:
      CallOrBeep(terminal_hooks.TelesoftProcessNow);
      break;
    case KeyCommand::Reveal:
      if (d.Reveal) d.Reveal();
      break;
    case KeyCommand::Leave:
      terminal.LeaveTerminal = true;
      terminal.ModeSwitched = false;
      break;
    case KeyCommand::Help:
      ShowHelpOverPage();
      break;
    case KeyCommand::Print:
    case KeyCommand::PrintGraphics:
      if (terminal_hooks.PrintPage)
        terminal_hooks.PrintPage(a.command == KeyCommand::PrintGraphics);
      else
        toolkit::Beep();
      break;
    case KeyCommand::SaveText:
      CallOrBeep(terminal_hooks.SavePageText);
      break;
    case KeyCommand::ToTeletel:
      SwitchToTeletel();
      break;
    case KeyCommand::ToAnsi:
      terminal.TeletelDialect = 0;
      terminal.TerminalMode = kModeAnsi;
      terminal.ModeSwitched = true;
      terminal.LeaveTerminal = true;
      break;
    case KeyCommand::TelesoftAbort:
      AbortTelesoft();
      if (!teletel) display::ClearStatusRow();
      break;
    case KeyCommand::Dump:
      DumpWithNotice();
      break;
    case KeyCommand::HangUp:
      if (HangUpLine()) terminal.LeaveTerminal = true;
      break;
  }
}

void RunVideotexTerminal() {
  auto& line = serial::line;
  // Graphics drivers: registered at start-up already; a refusal here is fatal.
  RegisterDriversOrFail();
  const bool kept_script = terminal.ScriptActive;
  terminal.ScriptActive = false;
  const bool menu_active = screens::main_screen.MenuScreenActive;
  screens::main_screen.MenuScreenActive = false;  // no clock or status updates meanwhile
  modem::call.NewCallPrepared = false;
  vtx.Running = true;

  TerminalStart();
  if (terminal.TeletelDialect && CurrentDialect().PageReset) CurrentDialect().PageReset();
  display::ClearStatusRow();

  if (kept_script && !line.ReplayOn) {
    terminal.ScriptActive = true;
    PlayScript();
    toolkit::Beep();
    RestoreStatusRow();
  }

  if (line.ReplayOn) {
    ReplayViewer();
  } else {
    do {
      bool idle = true;
      // A look at the keyboard that does not count as waiting: the wait of this loop is the
      // receive poll, and bytes that stream in are taken without a pause between them.
      if (platform::KeyPending()) {
        toolkit::KeyCode key = 0;
        toolkit::ReadKeyTimeout(key, 10, nullptr, 0);
        HandleTerminalKey(key, toolkit::keys.ExtendedKey);
        idle = false;
      }
      if (terminal.LeaveTerminal) break;
      if (PollLine(0.1) != 0) idle = false;
      // Nothing to do: a headless run whose key script is used up ends here.
      if (idle) platform::BeginKeyWait();
    } while (!terminal.LeaveTerminal && Carrier());
  }

  const bool carrier = Carrier();
  if (!carrier && !line.ReplayOn) {
    // What the service sent before it hung up is shown (and captured) before the page file
    // closes: the bytes still in the receive queue.
    for (int i = 0; i < 65536 && serial::LineDataWaiting(); ++i) PollLine(0.1);
    if (line.CaptureActive) CloseCapture();
  }
  if (terminal_hooks.TelesoftCloseFile) terminal_hooks.TelesoftCloseFile();

  display::LeaveGraphics();
  SetCapsLock(false);
  screens::main_screen.MenuScreenActive = menu_active;
  vtx.Running = false;
  if (terminal.ModeSwitched && !carrier) terminal.ModeSwitched = false;
}

}  // namespace videotex
