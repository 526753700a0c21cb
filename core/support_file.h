// The layout of SUPPORT.DAT, shared by the loader, the packer and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "core/config.h"

namespace core::support_layout {

constexpr int kMain = 0, kSecond = 8000, kHelp = 20000, kMenuHelp = 26072, kMessages = 26477,
              kInfo = 37088, kPicture = 42604, kCgaPicture = 58290;
constexpr int kHelpWidth = 66, kMenuHelpWidth = 27, kMessageWidth = 81, kInfoWidth = 81;
constexpr int kPictureSize = 15686, kCgaPictureSize = 5606, kPictureHeader = 128;

}  // namespace core::support_layout

namespace core {

// Copies the blocks of a 63896-byte support file into the tables (no post-processing).
void UnpackSupport(const std::vector<uint8_t>& data, SupportData& s);
// The steps after loading: the banner moved into the header of both images, the work area
// cleared, YesKey taken from message 10.
void PostProcessSupport(SupportData& s);

}  // namespace core
