// The built-in demo host, reached through the phonebook target "demo": it answers a call with
// a welcome frame of its own and echoes the keys it is sent. It lives inside the machine, so
// it needs no network and runs on machine time.
#pragma once

#include <memory>
#include <string>

#include "platform/hayes/phonebook.h"

namespace platform {

std::unique_ptr<Link> MakeDemoLink();
// The bytes of the welcome frame (a Prestel page: clear screen, colour and mosaic codes).
std::string DemoWelcomeFrame();

}  // namespace platform
