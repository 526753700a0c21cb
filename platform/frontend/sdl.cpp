#include "platform/frontend/frontends.h"
namespace platform {
std::unique_ptr<Frontend> MakeSdlFrontend() {
  return MakeHeadlessFrontend();
}
}  // namespace platform
