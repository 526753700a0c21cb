// The direct-dial form.
#include "directory/direct_dial.h"

#include "directory/directory_screen.h"
#include "directory/entry_form.h"
#include "screens/info_pages.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/field_editor.h"
#include "toolkit/keys.h"

namespace directory {

// NewEntry takes its settings from a constexpr string, so this start-up initialiser does not
// depend on the order in which other source files are initialised.
DirectoryEntry DirectDialEntry = NewEntry();

namespace {
namespace k = toolkit::key;
using toolkit::KeyCode;
}  // namespace

void ResetDirectDialEntry() {
  DirectDialEntry = NewEntry();
}

// Each pass edits one field of the shared entry in place, then acts on the key that ended the
// edit. Leaving by Esc therefore keeps what was typed.
void DirectDialScreen() {
  auto& keys = toolkit::keys;
  auto& line = serial::line;
  DirectoryEntry& e = DirectDialEntry;
  screens::HighlightMenuItem(true, 1);
  screens::ShowTitle(13);
  screens::ShowHelpText(3);
  toolkit::WriteField(44, 8, 30, e.number, keys.FieldColour);
  ShowSettingsRows(e, -1);
  const toolkit::KeySet number_chars = toolkit::KeyChars("#*,-0123456789PTpt");
  const toolkit::KeySet exits = toolkit::MakeKeySet(
      {k::kF2, k::kF3, k::kF4, k::kF5, k::kF7, k::kF9, k::kF10, k::kUp, k::kDown, k::kAltF10});
  int field = kNumberField;
  for (;;) {
    screens::ShowMessage(59, 23, true);
    screens::ShowMessage(field == kNumberField ? 41 : 43, 21, false);
    KeyCode key = 0;
    if (field == kNumberField) {
      toolkit::EditField(44, 8, 30, 30, e.number, ' ', keys.FieldColour, number_chars, exits,
                         screens::MenuIdle, key);
      // Copied so that the caller finds the leaving key in LastKey whichever branch did the
      // editing.
      keys.LastKey = key;
    } else {
      SettingsRows(e, field, kNumberField, kNumberField);
      key = keys.LastKey;
    }
    const bool ext = keys.ExtendedKey;
    // Assigned on every pass, so leaving by a function key hands the caller false.
    line.EscPressed = key == k::kEsc && !ext;
    if (line.EscPressed) break;
    if (key == k::kEnter && !ext) {
      // Enter in the number field keeps the cursor there.
      if (field != kNumberField) field = field == kParityField ? kNumberField : field + 1;
      continue;
    }
    if (!ext) continue;
    if (key == k::kDown) {
      // Down runs number, mode through parity, then number again; Up is the reverse. The plus and
      // minus one need the settings fields numbered consecutively from mode to parity.
      field = field == kNumberField ? kModeField : field == kParityField ? kNumberField : field + 1;
    } else if (key == k::kUp) {
      field = field == kNumberField ? kParityField : field == kModeField ? kNumberField : field - 1;
    } else if (key == k::kAltF10) {
      serial::ResetPort();
    } else if (key == k::kF10) {
      screens::ShowInfoPage(2);
    } else if (key == k::kF9) {
      // With a carrier already up F9 dials nothing: LastKey is cleared and the form stays.
      if (serial::CarrierDetect(line.CurrentPort)) {
        keys.LastKey = 0;
      } else {
        DialDirectoryEntry(e);
        // A connected call returns with F9; a failed one leaves LastKey 0 and the form stays.
        if (serial::CarrierDetect(line.CurrentPort)) {
          keys.LastKey = k::kF9;
          keys.ExtendedKey = true;
          break;
        }
        keys.LastKey = 0;
      }
    } else if ((key >= k::kF2 && key <= k::kF5) || key == k::kF7) {
      break;
    }
  }
  // Every way out of the loop is a break, so this runs on each exit.
  toolkit::SetCursorShape(2);
}

}  // namespace directory
