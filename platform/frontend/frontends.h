// The three front ends behind MakeFrontend.
#pragma once

#include <memory>

#include "platform/frontend.h"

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

}  // namespace platform
