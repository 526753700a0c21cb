// The loop the program lives in after start-up, until the user quits; it ends with the
// shutdown steps.
#pragma once

namespace core {

void MainLoop();

}  // namespace core
