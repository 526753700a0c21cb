// Placeholder: key scripts are being built.
#include "platform/keyscript.h"

namespace platform {

void LoadKeyScript(const std::string&) {}
void LoadKeyScriptText(const std::string&) {}
bool KeyScriptExhausted() { return true; }
void ResetKeyScript() {}

}  // namespace platform
