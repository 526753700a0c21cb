// Placeholder: the start-up sequence is being built.
#include "core/startup.h"

namespace core {

void InitialiseModules() {}
void Run() {}

}  // namespace core
