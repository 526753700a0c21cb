// Key scripts: one item a line (a key name, "text", wait SECONDS, waitfor SECONDS "text",
// snapshot FILE, # comments), fed to the keyboard on machine time. Documented in
// docs/key-scripts.md.
#pragma once

#include <string>

namespace platform {

// Loads a script; throws std::runtime_error naming the file and line of a bad item.
void LoadKeyScript(const std::string& path);
void LoadKeyScriptText(const std::string& text);  // same, from a string (tests)
// True when every item has been fed (no script counts as used up).
bool KeyScriptExhausted();
void ResetKeyScript();

}  // namespace platform
