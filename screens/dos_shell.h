// The DOS shell: the user leaves kolvane for the command interpreter and comes back with EXIT
// to the same screen, cursor and directory, the line still up. Memory is virtual here, so the
// program stays where it is while the interpreter runs as a child; the swap messages and the
// screen handling around it stay.
#pragma once

#include <string>

namespace screens {

inline constexpr const char* kSwapFileName = "kolvane.swp";

// The whole sequence: save the screen, the prompt setting, the interpreter, back to the
// HomeDirectory and the saved screen, the failure help when it could not start. LastKey is 0
// afterwards.
void DosShell();

// Runs the command interpreter (empty command), the interpreter with "/C command" (use_shell)
// or the command's first word with the rest as its parameters. 0 on success, otherwise the
// operating system's error code of the program start. Nothing is swapped out, so the swap file
// is not made; "Swapping out..." and "Swapping in..." go to the error output around the run.
int RunSwapped(const std::string& command, bool use_shell, const std::string& swap_file);

// "PROMPT=" followed by message 44, "VIDEOTEX", ") " and "$P$_$G".
std::string ShellPromptSetting();

// The directory DosShell goes back to: the HomeDirectory without its final "\", except for a
// root ("C:\", "\"), which keeps it.
std::string HomeDirectoryToReturnTo(const std::string& home);

}  // namespace screens
