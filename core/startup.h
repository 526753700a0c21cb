// The program's entry: module start-up in dependency order, then Run (start-up sequence, main
// loop, shutdown).
#pragma once

#include <string>

namespace core {

void InitialiseModules();
void Run();

}  // namespace core
