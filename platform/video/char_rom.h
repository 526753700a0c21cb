// The CP437 character sets of the VGA BIOS image: found by the shape of their letter 'A', so
// that no offset inside one particular BIOS build is assumed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CharRomSets {
  std::vector<uint8_t> font8, font14, font16;  // 256 glyphs each, `height` bytes a glyph
};

// Reads the image at `path` and finds the three sets. Throws std::runtime_error naming the
// path (and the Debian package that ships the image) when the file is missing or holds no
// recognisable set.
CharRomSets LoadCharRomFile(const std::string& path);

// Offset of the set of glyph height `height` (8, 14, 16) in a BIOS image, or -1.
long FindCharSet(const std::vector<uint8_t>& image, int height);

}  // namespace platform
