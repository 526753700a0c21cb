// Row 25 of a Videotex page: status texts and messages drawn in narrow cells, and the small
// line editor for prompt fields there. Every operation leaves the page's pen, sizes and draw
// cursor as it found them.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "toolkit/keys.h"

namespace display {

using CharSet = std::bitset<256>;
using KeySet = std::bitset<256>;
// The characters from first to last, inclusive.
CharSet CharRange(uint8_t first, uint8_t last);

struct StatusRowState {
  // While a log-on script is being learned, its file name (shown by ShowScriptStatus).
  bool LearningScript = false;
  std::string LearnFileName;
};
extern StatusRowState status_row;

// Draws text padded with blanks to width (at most 80 - column), character i in column + i.
void WriteStatusText(int column, int row, int width, const std::string& text, uint8_t background,
                     uint8_t foreground);
// Edits text in place in a prompt field of maxLength characters after column; key returns
// the last key read (13 Enter, 27 Esc, or one of end_keys). Esc leaves text unchanged.
void EditStatusField(int column, int row, int max_length, std::string& text, uint8_t background,
                     uint8_t foreground, const CharSet& allowed, const KeySet& end_keys,
                     toolkit::KeyCode& key);
// A message across the whole status row, black on its background (colour 1 on black).
void ShowStatusMessage(const std::string& text, uint8_t background);
void ShowScriptStatus();
void ClearStatusRow();

}  // namespace display
