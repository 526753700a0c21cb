// The sides of the demo host, by name. A dialect's side is one line of the table (with its
// maker declared just above it); the phonebook reaches it as the target "demo:NAME".
#include <cstring>

#include "platform/hayes/demo_service.h"

namespace platform {

std::unique_ptr<DemoSide> MakePrestelDemoSide();
std::unique_ptr<DemoSide> MakeTeletelDemoSide();

std::unique_ptr<DemoSide> MakeEchoDemoSide();

namespace {

struct SideEntry {
  const char* name;
  std::unique_ptr<DemoSide> (*make)();
};

const SideEntry kSides[] = {
    {"prestel", MakePrestelDemoSide},
    {"teletel", MakeTeletelDemoSide},

    {"echo", MakeEchoDemoSide},
};

}  // namespace

const char* DialectSelector(const std::string& side) {
  if (side == "teletel") return "a";
  if (side == "ansi") return "~~";
  if (side == "prestel") return "b";
  return nullptr;
}

std::unique_ptr<DemoSide> MakeDemoSide(const std::string& name) {
  for (const auto& s : kSides)
    if (name == s.name) return s.make();
  return nullptr;
}

}  // namespace platform
