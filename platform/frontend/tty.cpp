#include "platform/frontend/frontends.h"
namespace platform {
std::unique_ptr<Frontend> MakeTtyFrontend() {
  return MakeHeadlessFrontend();
}
}  // namespace platform
