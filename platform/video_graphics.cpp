// Placeholder: the graphics half of the video card is being built.
#include "platform/video.h"

namespace platform {

void RenderGraphicsMode(Framebuffer& fb) { fb = Framebuffer{}; }
bool Int10Graphics(Regs&) { return false; }

}  // namespace platform
