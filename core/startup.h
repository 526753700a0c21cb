// The program's entry: module start-up in dependency order, then Run (start-up sequence, main
// loop, shutdown).
#pragma once

#include <string>

namespace core {

// File names set at module start-up.
inline constexpr const char* kDatabaseFile = "DATABASE.CDA";
inline constexpr const char* kIndexFile = "DATABASE.CIX";
inline constexpr const char* kConfigFile = "VIDEOTEX.SYS";
inline constexpr const char* kSupportFile = "SUPPORT.DAT";
inline constexpr const char* kFallbackHome = "\\VIDEOTEX\\";

struct AppState {
  // The directory that holds SUPPORT.DAT, always ending in "\"; VIDEOTEX.SYS, the directory
  // files, replayed page files and log-on scripts are opened there.
  std::string HomeDirectory;
  bool QuitRequested = false;
};
extern AppState app;

// Finds the HomeDirectory: the current directory when it holds SUPPORT.DAT, else \VIDEOTEX\;
// fatal error 1 when neither does.
void FindHomeDirectory();

void InitialiseModules();
void Run();
// Start-up sequence and shutdown steps (Run calls them around the main loop).
void StartUp();
void Shutdown();

}  // namespace core
