// The three front ends behind MakeFrontend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/frontend/frontend.h"

namespace platform {

std::unique_ptr<Frontend> MakeHeadlessFrontend();
std::unique_ptr<Frontend> MakeTtyFrontend();  // throws std::runtime_error without a terminal
std::unique_ptr<Frontend> MakeSdlFrontend();  // throws std::runtime_error without a display

// The front end MakeFrontend picks for `kind` in this environment (never Auto).
FrontendKind ResolveFrontendKind(FrontendKind kind);

// Host time in microseconds (monotonic), for the front ends' rate limits.
uint64_t HostMicros();

// Text dump of the screen as WriteScreenDump writes it.
std::string ScreenDumpText();

// What a text screen still holds when the program ends (a fatal error's message, say), up to
// its last non-blank row, as lines of UTF-8 for the host terminal. `sgr`, when given, turns a
// cell attribute into the escape sequence that colours the cells after it.
std::string TextLeftOnScreen(std::string (*sgr)(uint8_t attr, void* ctx) = nullptr,
                             void* ctx = nullptr);

}  // namespace platform
