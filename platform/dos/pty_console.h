// The pseudo-terminal of a host program drawn onto the PC's text screen: the terminal type it
// announces (kolvane-ansi, compiled from data/terminfo into the program and written into a
// terminfo folder for the program), what the program writes made fit for the ANSI console
// driver (UTF-8 into CP437, control bytes and escape sequences the driver does not know
// dropped), and the PC's keys as a terminal of that type sends them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

inline constexpr const char* kPtyTerminalType = "kolvane-ansi";

// One file of the compiled terminal type, with its path inside a terminfo folder.
struct TerminfoFile {
  const char* path;
  std::string bytes;
};
const std::vector<TerminfoFile>& TerminfoFiles();
// Writes the compiled terminal type below `folder`; false with the reason in *error.
bool WriteTerminfo(const std::string& folder, std::string* error);

// What a kolvane-ansi terminal sends for a BIOS key word (characters as UTF-8); empty for a key
// that has no sequence.
std::string TerminalBytesOfKey(uint16_t key_word);

// Turns what programs write to the pseudo-terminal into bytes for the console driver: UTF-8
// characters become their CP437 codes ('?' where CP437 has none), BEL, BS, HT, LF and CR pass,
// VT and FF become LF, other control bytes go; complete ESC [ sequences pass, other escape
// sequences and control strings (OSC, DCS, ...) go, except ESC 7 / ESC 8 (save and restore the
// cursor), ESC D and ESC E. Input may be cut anywhere; an unfinished character or sequence waits
// for the next piece.
class ConsoleFilter {
 public:
  std::string Feed(std::string_view bytes);

 private:
  enum class State { Text, Esc, Csi, Intermediate, String, StringEsc };
  void Text(uint8_t b, std::string& out);
  State state_ = State::Text;
  std::string utf8_;  // the start of a UTF-8 character
  std::string csi_;   // an ESC [ sequence so far
};

}  // namespace platform::dos
