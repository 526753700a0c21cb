#include "videotex/terminal_state.h"

namespace videotex {

TerminalState terminal;

}  // namespace videotex
