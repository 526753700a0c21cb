// mkicon: draws the kolvane icon from its block picture (data/desktop/icon.txt) as an SVG and
// as PNG pictures of the usual icon sizes.
//
//   mkicon ICON.txt OUTPUT_DIR       writes OUTPUT_DIR/kolvane.svg and OUTPUT_DIR/NxN/kolvane.png
//
// A picture that does not parse (rows of different lengths, an unknown colour letter) stops
// the tool with a message naming the line.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Turns a picture of colour letters into one SVG and six PNG files. ReadPicture checks letters and
// row lengths before anything is written, so the writers can index the rows without tests and
// ignore the result of Colour. WriteSvg keeps the picture's own cells as units, while WritePng
// samples them to a fixed number of pixels. Both write to a ".part" file and rename it, so a file
// under the final name is replaced in one step.
struct Rgba {
  uint8_t r, g, b, a;
};

// The Videotex palette, full strength as the pages show it.
bool Colour(char c, Rgba* out) {
  // The dot is the one entry with alpha 0, which WriteSvg uses to leave cells out. A letter not
  // listed leaves *out untouched and returns false.
  switch (c) {
    case '.':
      *out = {0, 0, 0, 0};
      return true;
    case 'k':
      *out = {0, 0, 0, 255};
      return true;
    case 'r':
      *out = {255, 0, 0, 255};
      return true;
    case 'g':
      *out = {0, 255, 0, 255};
      return true;
    case 'y':
      *out = {255, 255, 0, 255};
      return true;
    case 'b':
      *out = {0, 0, 255, 255};
      return true;
    case 'm':
      *out = {255, 0, 255, 255};
      return true;
    case 'c':
      *out = {0, 255, 255, 255};
      return true;
    case 'w':
      *out = {255, 255, 255, 255};
      return true;
  }
  return false;
}

std::vector<std::string> ReadPicture(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> rows;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines starting with # are comments, which is why # cannot serve as a colour letter. The line
    // counter has already moved on, so messages still give the true line.
    if (line.empty() || line[0] == '#') continue;
    for (char c : line) {
      Rgba unused{};
      if (!Colour(c, &unused))
        throw std::runtime_error(path + ":" + std::to_string(n) + ": unknown colour '" + c + "'");
    }
    // The first row sets the width for the rest. The writers take the width from pic[0] alone, so
    // a shorter row would make them read past its end.
    if (!rows.empty() && line.size() != rows[0].size())
      throw std::runtime_error(path + ":" + std::to_string(n) + ": row of another length");
    rows.push_back(line);
  }
  // An empty picture would leave pic[0] in the writers without an element.
  if (rows.empty()) throw std::runtime_error(path + ": no picture");
  return rows;
}

void WritePng(const fs::path& path, const std::vector<std::string>& pic, int size) {
  const int w = int(pic[0].size()), h = int(pic.size());
  std::vector<uint8_t> pixels(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Rgba c{};
      // Takes the nearest cell by integer division, so no colours are mixed. With 16 cells on 48
      // pixels, pixels 3 to 5 all give cell 1. As x stays below size, the index stays below w.
      // Each axis is scaled by itself, so a picture that is not square is stretched.
      Colour(pic[size_t(y * h / size)][size_t(x * w / size)], &c);
      uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  fs::create_directories(path.parent_path());
  const fs::path part = path.string() + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + part.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, with setjmp then returning non-zero. Both
  // structures and the file are released before the exception leaves, since neither has a
  // destructor to do it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("cannot write " + part.string());
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, &pixels[size_t(y) * size * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only at fclose, so a full disk can show up here. The rename
  // comes after this test to keep an incomplete file from taking the final name.
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + part.string());
  fs::rename(part, path);
}

// One rectangle per run of a colour along a row.
void WriteSvg(const fs::path& path, const std::vector<std::string>& pic) {
  const size_t w = pic[0].size(), h = pic.size();
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 " +
      std::to_string(w) + " " + std::to_string(h) + "\" shape-rendering=\"crispEdges\">\n";
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w;) {
      // x jumps to end after each run, so "rrr.b" gives a rectangle of width 3 at x 0 and one of
      // width 1 at x 4, with nothing for the dot.
      size_t end = x;
      while (end < w && pic[y][end] == pic[y][x]) ++end;
      Rgba c{};
      Colour(pic[y][x], &c);
      if (c.a != 0) {
        char rect[160];
        std::snprintf(
            rect, sizeof rect,
            "<rect x=\"%zu\" y=\"%zu\" width=\"%zu\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n", x, y,
            end - x, c.r, c.g, c.b);
        svg += rect;
      }
      x = end;
    }
  svg += "</svg>\n";
  fs::create_directories(path.parent_path());
  const fs::path part = path.string() + ".part";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the rename.
  std::ofstream(part, std::ios::binary) << svg;
  fs::rename(part, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkicon ICON.txt OUTPUT_DIR\n");
    return 2;
  }
  try {
    const std::vector<std::string> pic = ReadPicture(argv[1]);
    const fs::path out = argv[2];
    WriteSvg(out / "kolvane.svg", pic);
    // One picture serves every size; sizes that are no multiple of its width get cells of unequal
    // width.
    for (int size : {16, 32, 48, 64, 128, 256}) {
      const std::string dim = std::to_string(size) + "x" + std::to_string(size);
      WritePng(out / dim / "kolvane.png", pic, size);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkicon: %s\n", e.what());
    return 1;
  }
  return 0;
}
