// Bringing the screen from DOS text mode into the graphics mode of the Videotex pages and back:
// the adapter choice, the graphics library with its three drivers registered from memory, the
// per-adapter settings the renderer relies on (driver, palette, EGA/VGA write mode 2, the CGA
// two-plane mode), the start-up picture, and the text-mode interlude over a page.
#pragma once

#include <cstdint>

namespace display {

// Driver numbers the renderer knows.
constexpr int16_t kDriverCga = 1, kDriverEga = 3, kDriverHercules = 7;
constexpr uint32_t kPlaneSaveSize = 16384;

struct GraphicsState {
  int16_t GraphicsDriver = kDriverEga;  // 1 CGA, 3 EGA/VGA, 7 Hercules (others: no backend)
  int16_t GraphicsMode = 0;
  bool TwoPlaneMode = false;  // CGA 16-colour mode, second plane at BC00h
  // Screen values kept for printing.
  int MaxX = 639, MaxY = 349, TextRowHeight = 14;
  // What happened during the start-up picture's wait.
  bool StartupKeyPressed = false, StartupEscPressed = false;
};
extern GraphicsState graphics;

// What the text interlude shows and how the page comes back when the screen cannot be kept
// in memory. They start as the information pages, the Prestel engine reset and the Prestel
// row redraw; the Videotex terminal may replace them (the Télétel redraw lives above the
// display). Null entries do nothing.
struct InterludeActions {
  void (*ShowHelpPage)(int page);
  void (*ResetPageState)();  // as at a clear-screen code of the dialect
  void (*RedrawPage)();      // page rows 1 to 24 from the page store
};
extern InterludeActions interlude;

void InitDisplay(uint8_t adapter);
void RegisterDrivers();
void ShowStartupPicture();
void LeaveGraphics();
void ShowTextInterlude(int help_page);
// EGA/VGA plane save around a text-mode screen: buffer holds kPlaneSaveSize bytes.
void SaveForTextMode(uint8_t* buffer);
void RestoreAfterTextMode(const uint8_t* buffer);

// The EGA/VGA graphics controller while a page is shown (write mode 2, read mode 1, colour
// don't care 0), and the library's register defaults expected by the BIOS and the library.
void SetWriteMode2();
void SetControllerDefaults();
// The CGA port sequence that switches on the two-plane mode.
void SwitchTwoPlanePorts();

}  // namespace display
