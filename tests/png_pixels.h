// The pixels of a PNG file as 0x00RRGGBB words, for comparing screens with pictures on disk.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kolvane_test {

// Empty when the file is missing or unreadable; w and h are set when it was read.
inline std::vector<uint32_t> ReadPngPixels(const std::filesystem::path& path, int& w, int& h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> px;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return px;
  image.format = PNG_FORMAT_BGRA;
  px.resize(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
  w = int(image.width);
  h = int(image.height);
  for (auto& p : px) p &= 0x00FFFFFF;
  return px;
}

}  // namespace kolvane_test
