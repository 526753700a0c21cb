// The main text screen: its areas (header, clock, menu column, work area, message rows,
// prompt row), numbered messages and help lines with embedded colour codes, menu highlight,
// the carrier mark and on-line time, the menu key wait and one-key questions, print screen.
// Every change is made on a copy of the whole text screen and shown at once.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/keys.h"

namespace screens {

struct MainScreenState {
  // Set while the menus own the screen; the terminals clear it while they run, which stops
  // the clock and status updates of the menu idle.
  bool MenuScreenActive = false;
  // On-line bookkeeping, updated whenever a carrier mark is drawn.
  bool OnLine = false;
  uint32_t FirstSeenTicks = 0;  // BIOS tick count when the carrier was first seen
  uint32_t LastSeenTicks = 0;   // ... when it was last seen or lost
};
extern MainScreenState main_screen;

// Start values (module start-up and the start-up sequence).
void ResetMainScreenState();

// The interface colour (3 cyan on black, 7 on a monochrome adapter), bright and inverted.
uint8_t UiColour();
uint8_t UiBright();
uint8_t UiInverted();
// Attribute for a message colour code 1..22, always derived from the interface colour.
uint8_t MessageCodeAttr(uint8_t code);

void DrawMainScreen();
void ShowMessage(int n, int row, bool clear);
void ShowMessageAndWait(int n, int row);
void ClearWorkArea();
void ClearMessageArea();
void ShowHelpText(int n);
void ShowMenuHelp(int n);
void HighlightMenuItem(bool reset, int item);
void ShowTitle(int n);
void ShowClock();                   // date and time in the header, bright
void UpdateCarrierMark(int place);  // 0: column 1 of row 25; 1: column 68 of row 2
std::string OnlineTimeText();       // "hh:mm:ss" from the on-line bookkeeping
void ShowOnlineTime();
void MenuReadKey(toolkit::KeyCode& key, double seconds);
void MenuIdle();
toolkit::KeyCode MenuPrompt(int col, int row, const std::string& text);
void PrintScreen();

}  // namespace screens
