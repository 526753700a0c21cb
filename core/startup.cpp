// Module start-up in dependency order, the HomeDirectory search, and Run: the start-up
// sequence, the main loop and the shutdown steps.
#include "core/startup.h"

#include "core/config.h"
#include "core/main_loop.h"
#include "directory/database.h"
#include "directory/direct_dial.h"
#include "directory/directory_screen.h"
#include "display/cell_renderer.h"
#include "display/graphics_start.h"
#include "modem/profiles.h"
#include "platform/dos/dos.h"
#include "platform/video/crt.h"
#include "print/page_print.h"
#include "screens/fatal_error.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/keys.h"
#include "videotex/terminal_state.h"
#include "videotex/videotex_terminal.h"

namespace core {

AppState app;

namespace {

constexpr uint32_t kMinimumFreeMemory = 34000;
const char* const kConsoleReset = "\x1b[0;37;40m";

// The work screen image: character 0, yellow on black, until the screens draw into it.
toolkit::ScreenImage work_screen;

}  // namespace

void FindHomeDirectory() {
  std::string dir = platform::dos::GetCurDir();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  if (!toolkit::FileExists(dir + kSupportFile)) {
    dir = kFallbackHome;
    if (!toolkit::FileExists(dir + kSupportFile)) screens::FatalError(1);
  }
  app.HomeDirectory = dir;
}

void InitialiseModules() {
  // 1. Runtime, console library, diagnostics (the serial log stays off), graphics library.
  serial::line.SerialLogOn = false;
  // 2. Text-mode toolkit.
  toolkit::InitToolkit();
  // 3. Directory database engine: buffers, and the exit procedure that completes the files.
  directory::InitDatabase();
  // 4. File names and buffers; the Videotex dialect selector starts at Prestel.
  app = AppState{};
  videotex::terminal.TeletelDialect = 0;
  // 5. Serial layer: the driver on int 66h, the exit procedures, the UART probe.
  serial::InitSerialLayer();
  // 6. User-interface services: state, then the HomeDirectory.
  screens::ResetMainScreenState();
  FindHomeDirectory();
  // 7. Printer, the display modules, the Videotex engine (its dialect selector above), the DOS
  //    shell (a later addition). The printer hooks its keys into the engine, which keeps them.
  display::InitRenderer();
  videotex::InitVideotexEngine();
  print::InitPrinter();
}

void StartUp() {
  namespace crt = platform::crt;
  // 1. The exit hook is the platform's exit procedure chain; hide the cursor, clear.
  toolkit::SetCursorShape(2);
  crt::ClrScr();
  // 2. The fatal-error routine becomes the exit hook and the directory engine's error handler.
  screens::InstallFatalHook();
  directory::db.DbFailProc = screens::FatalDatabaseError;
  // 3. Yellow, high intensity.
  crt::TextColor(14);
  // 4., 5. Support file and settings.
  LoadSupportFile();
  LoadConfig();
  // 6. Free memory.
  if (platform::dos::MaxAvail() < kMinimumFreeMemory) screens::FatalError(10);
  // 7. Line settings and flags; the direct-dial entry zero-filled with "47122"; the list opens
  //    at its first entry.
  serial::line.ActiveLine = config.SavedLine;
  serial::line.CaptureActive = false;
  serial::line.EscPressed = false;
  directory::ResetDirectDialEntry();
  directory::screen = directory::DirectoryScreenState{};
  // 8. Fixed texts of the modem profile.
  modem::SetFixedTexts();
  // 9. A user-defined modem type starts its port search at the last port found.
  if (config.ModemName == "TORVA") config.ConfiguredPort = config.LastPort;
  // 10. Modem selection: port, speed and type; it ends by saving the settings, so VIDEOTEX.SYS
  //     is written at every start.
  modem::SelectModem();
  // 11.
  serial::ClearLineFlags();
  toolkit::keys.ExtendedKey = false;
  // 12. The ANSI console starts from grey on black.
  platform::dos::WriteStdout(kConsoleReset);
  // 13. No terminal dialect active; status flags to their start values.
  videotex::terminal.TerminalMode = videotex::kModeNone;
  videotex::terminal.ModeSwitched = false;
  serial::line.ReplayOn = false;
  // The page-file name: wired in with the page files.
  app.QuitRequested = false;
  screens::main_screen.OnLine = false;
  screens::info_state = screens::InfoPageState{};
  // 14. Modem initialisation.
  modem::InitialiseModem();
  // 15. The work screen image.
  for (int i = 0; i < 4000; i += 2) {
    work_screen.bytes[i] = 0;
    work_screen.bytes[i + 1] = 0x0E;
  }
  // 16. Start-up picture, then back to the text mode.
  display::ShowStartupPicture();
  // 17.
  toolkit::SetCursorShape(2);
  screens::DrawMainScreen();
}

void Shutdown() {
  namespace crt = platform::crt;
  crt::ClrScr();
  toolkit::SetCursorShape(1);
  // 2. The current port closes (the modem sees DTR drop); the configured port closes with the
  //    modem-control lines it keeps up.
  serial::ClosePort(serial::line.CurrentPort);
  if (config.ConfiguredPort != 0) serial::ClosePortKeepDTR(config.ConfiguredPort);
  std::string dir = app.HomeDirectory;
  if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
  if (!dir.empty()) platform::dos::ChDir(dir);
  platform::dos::WriteStdout(kConsoleReset);
  platform::dos::CloseStdout();
}

void Run() {
  // 1. The serial log is off: no RS232.LOG.
  StartUp();
  MainLoop();
  // 4. (serial log) 5. The exit hook is put back.
  screens::RemoveFatalHook();
}

}  // namespace core
