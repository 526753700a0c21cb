// Flags the main loop, the terminals, the page files and the serial layer share.
#pragma once

#include <cstdint>

namespace videotex {

// TerminalMode: 0 ASCII/ANSI, 1 Prestel, 2 Télétel, 3 none.
constexpr uint8_t kModeAnsi = 0, kModePrestel = 1, kModeTeletel = 2, kModeNone = 3;

struct TerminalState {
  uint8_t TerminalMode = kModeNone;
  uint8_t TeletelDialect = 0;  // 0 Prestel, 1 Télétel: picks decoder, key table and font
  bool LeaveTerminal = false;
  bool ModeSwitched = false;
  bool ScriptActive = false;
  bool UppercaseKeys = false;  // Télétel: letters typed go in upper case
};
extern TerminalState terminal;

}  // namespace videotex
