// Program start of DOS on the host: a program run as a child process while the machine keeps
// going (the serial ports keep receiving, the clock and the key script move on). The command
// interpreter named by COMSPEC is the user's shell. With the tty front end the program takes
// the host terminal over and gives it back; with the others it runs on a pseudo-terminal that
// the ANSI console driver draws onto the PC's text screen, fed with the PC's keys.
#pragma once

#include <string>

namespace platform::dos {

// DOS "load and execute program": runs `program` with the command tail `params` in the current
// directory (its host folder) and returns when it has ended: 0, or the DOS error code of a start
// that failed (2 no such program, 3 no such folder, 5 not allowed, 8 no pseudo-terminal or
// process to be had, 11 not a program). The command interpreter (the program COMSPEC names)
// is the host shell: with an empty tail an interactive shell, with "/C command" the shell runs
// the command. Any other program is a DOS path of a host executable inside drive C:, given the
// words of the tail as its arguments.
//
// The host environment goes to the child, with the DOS environment's PROMPT carried into the
// shell's own prompt variable (HostShellPrompt). On a pseudo-terminal TERM is kolvane-ansi
// (its terminfo entry is written into a private folder named by TERMINFO) and the window is the
// text screen's 80 x 25. A machine switched off meanwhile (a signal, the end of a headless key
// script) hangs the child up, waits for it, and gives the terminal back.
int Exec(const std::string& program, const std::string& params);

// Exit code of the program last run (DOS "get return code").
int LastExitCode();

// The host program that stands for the command interpreter: SHELL of the DOS environment
// (the host's $SHELL at power on) when set, else /bin/sh.
std::string HostShell();

// The prompt of a host shell made from a DOS PROMPT text: its metastrings ($P folder, $G >,
// $L <, $B |, $Q =, $$ $, $_ new line, $E ESC, $H back one, $T time, $D date; others show
// nothing) in the shell's own prompt language, the rest as literal text (CP437 written as
// UTF-8). The variable is PROMPT for zsh and PS1 for every other shell; shells that take no
// prompt from the environment (fish, csh, tcsh, ...) get PS1 in the form of sh, for the sh-like
// programs run from them, and `banner`: the first line of the prompt, which Exec writes once
// before the shell starts.
struct ShellPrompt {
  std::string variable, value, banner;
};
ShellPrompt HostShellPrompt(const std::string& shell_path, const std::string& dos_prompt);

}  // namespace platform::dos
