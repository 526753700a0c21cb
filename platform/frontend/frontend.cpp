// Placeholder: the front ends are being built.
#include "platform/frontend.h"

namespace platform {

std::unique_ptr<Frontend> MakeFrontend(FrontendKind) { return nullptr; }
bool WriteSnapshotPng(const std::string&) { return false; }
bool WriteScreenDump(const std::string&) { return false; }
bool WritePng(const std::string&, const Framebuffer&) { return false; }

}  // namespace platform
