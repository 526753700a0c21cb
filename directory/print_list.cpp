// The printed directory (F5): a title with the date, the column titles, one line per entry and
// a new page after every 55 entries, sent to the first ready printer through its DOS device.
#include <string>

#include "core/config.h"
#include "directory/directory_screen.h"
#include "directory/entry_form.h"
#include "platform/dos/dos.h"
#include "platform/dos/printer.h"
#include "platform/machine/clock.h"
#include "screens/main_screen.h"
#include "serial/port_layer.h"
#include "toolkit/clock_text.h"
#include "toolkit/keys.h"

namespace directory {

namespace {

namespace k = toolkit::key;
using toolkit::KeyCode;

const std::string& Message(int n) {
  return core::support.MessageTable[size_t(n)];
}

std::string Padded(std::string s, size_t width) {
  // Only widens; text longer than `width` passes unchanged, so callers cut it first.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// What a printer must not get from a name: the colour codes a name may hold are control
// characters there (12 would be a form feed).
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s)
    if (uint8_t(c) >= 32) out += c;
  return out;
}

std::string EntryLine(int number, const DirectoryEntry& e) {
  std::string n = std::to_string(number);
  // Right-aligned to three places: entry 7 gives "  7.  ", so names start in the seventh column up
  // to entry 999.
  if (n.size() < 3) n = std::string(3 - n.size(), ' ') + n;
  const char mode = LineDigits(e)[4];
  std::string label = mode >= '1' && mode <= '3' ? Message(44 + (mode - '0')) : "";
  label = toolkit::WithoutChar(label, ' ');
  // Control characters go before the cut to 20, so they do not use up visible columns.
  return n + ".  " + Padded(Printable(e.name).substr(0, 20), 22) +
         Padded(Printable(e.number).substr(0, 20), 18) + Padded(label, 10);
}

bool PrinterReady() {
  int16_t port = -1;
  uint8_t status = 0;
  return toolkit::FindReadyPrinter(port, status);
}

}  // namespace

std::string PrintedListTitle(const std::string& date) {
  std::string title = Message(61);
  // Pads towards column 39 but adds at most 31 blanks: a title of 20 characters gets 19, one of 5
  // gets 31. Message 1 must not be empty, as substr(1, 7) would then throw.
  if (title.size() < 39) title.append(std::min<size_t>(39 - title.size(), 31), ' ');
  return title + Message(1).substr(1, 7) + date;
}

void PrintDirectory() {
  auto& keys = toolkit::keys;
  auto& line = serial::line;
  screens::HighlightMenuItem(true, 5);
  int16_t port = -1;
  uint8_t status = 0;
  const bool entries = LiveRecordCount(files.records) > 0;
  bool ready = toolkit::FindReadyPrinter(port, status);
  KeyCode handed = 0;
  // A leftover Esc would end the list after its first line.
  line.EscPressed = false;
  bool printed = false;
  if (ready && entries) {
    screens::ShowMessage(5, 23, true);
    // Ports count from 0, so port 0 is LPT1.
    const std::string device = "LPT" + std::to_string(port + 1);
    platform::dos::Handle h = platform::dos::Create(device);
    bool ok = h >= 0;
    const auto put = [&](const std::string& text) {
      // After one failed or short write `ok` stays false and later calls do nothing, so the
      // callers need no checks of their own.
      if (!ok) return;
      const std::string bytes = text + "\r\n";
      ok = platform::dos::Write(h, bytes.data(), uint32_t(bytes.size())) == long(bytes.size());
    };
    put(PrintedListTitle(toolkit::DateText()));
    put("");
    put(Message(62));
    put(std::string(55, '-'));
    int32_t last = 0, ref = 0;
    std::string key;
    ResetPosition(files.index);
    // Stepping back from the reset position yields the last entry, whose record number ends the
    // loop below. This has to come before the first entry is located, since both move the same
    // index position.
    StepBack(files.index, last, key);
    key.clear();
    LocateAtLeast(files.index, ref, key);  // the empty key: the first entry
    for (int count = 1; ok; ++count) {
      put(EntryLine(count, ReadEntry(ref)));
      if (count % 55 == 0) {
        // Written directly because `put` would add a line end after the form feed.
        if (ok) ok = platform::dos::Write(h, "\f", 1) == 1;
        put(Message(62));
        put(std::string(75, '-'));
        KeyCode poll = 0;
        toolkit::ReadKeyTimeout(poll, 0.01, nullptr, 0);
      }
      KeyCode got = 0;
      screens::MenuReadKey(got, 0.5);
      if (got != 0) {
        const bool ext = keys.ExtendedKey;
        // Printing goes on; the key is kept for the caller, and a later one replaces it.
        if (ext && ((got >= k::kF1 && got <= k::kF5) || got == k::kF7)) handed = got;
      }
      // Tested after the line is written, so the last entry is printed and a single entry gives
      // one line.
      if (line.EscPressed || ref == last) break;
      StepForward(files.index, ref, key);
      if (!db.DbSuccess) break;
      if (!PrinterReady()) break;
    }
    platform::Delay(100);
    if (ok && PrinterReady() && !line.EscPressed) ok = platform::dos::Write(h, "\f", 1) == 1;
    if (h >= 0) platform::dos::Close(h);
    // From here `ready` means that the whole job went through, so a failure midway brings the same
    // message as having no printer at the start.
    ready = ok && PrinterReady();
    printed = ok;
  }
  KeyCode pause = 0;
  // Saved before the idle routine runs; a list stopped with Esc shows no printer message.
  const bool esc = line.EscPressed;
  toolkit::ReadKeyTimeout(pause, 0.2, screens::MenuIdle, 0);
  if (!ready && !esc) {
    screens::ShowMessage(14, 21, true);
    toolkit::Beep();
    screens::ShowMessage(30, 23, false);
    KeyCode any = 0;
    screens::MenuReadKey(any, 3);
  } else if (printed) {
    SetDirectoryNotice(Message(32) + platform::PrinterDestination(port));
  }
  screens::ShowMessage(6, 23, true);
  // Only function keys are handed on, hence the extended flag; 0 means none. The Esc that stopped
  // printing is used up here, or it would also act on the directory screen.
  keys.LastKey = handed;
  keys.ExtendedKey = handed != 0;
  line.EscPressed = false;
}

}  // namespace directory
