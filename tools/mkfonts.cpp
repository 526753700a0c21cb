// Builds the four font files (CGA.FNT, TCGA.FNT, EGA.FNT, TEGA.FNT, 7168 bytes each) from the
// pixel-art glyph sheets in data/fonts:
//   mkfonts DATA_DIR OUT_DIR
//
// 14-row fonts (EGA/VGA, Hercules): 16 pixels per row, one bit each. Every design pixel becomes
// two; where a stroke steps diagonally, the left half of the neighbouring pixel is filled in as
// well, which rounds the diagonals the way the Videotex character generators did. The renderer
// narrows a row to 8 pixels by keeping the second bit of each pair, so in 80 columns exactly the
// 8-pixel design shows.
// 8-row fonts (CGA): 8 pixels per row at two bits each, both bits set for a foreground pixel.
// Positions 128-191 are the contiguous mosaics and 192-255 the separated ones, for the mosaic
// codes 32-63 then 96-127; bits 0-4 of the position's index are the cells top-left, top-right,
// middle-left, middle-right, bottom-left, bit 5 the bottom-right cell.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kFileSize = 7168;

using Glyph = std::vector<uint8_t>;  // one byte per row, most significant bit leftmost
using GlyphSheet = std::map<std::string, Glyph>;

[[noreturn]] void Fail(const std::string& msg) { throw std::runtime_error(msg); }

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

GlyphSheet ReadSheet(const std::string& path, int rows) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  GlyphSheet sheet;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] != "glyphs") Fail(path + ":" + std::to_string(line_no) + ": expected 'glyphs'");
    std::vector<std::string> names(w.begin() + 1, w.end());
    std::vector<Glyph> glyphs(names.size(), Glyph(size_t(rows), 0));
    for (int r = 0; r < rows; ++r) {
      if (!std::getline(in, line)) Fail(path + ": sheet ends inside a strip");
      ++line_no;
      std::vector<std::string> cells = Words(line);
      if (cells.size() != names.size())
        Fail(path + ":" + std::to_string(line_no) + ": wrong number of glyphs in the row");
      for (size_t g = 0; g < names.size(); ++g) {
        if (cells[g].size() != 8) Fail(path + ":" + std::to_string(line_no) + ": not 8 pixels");
        uint8_t bits = 0;
        for (int x = 0; x < 8; ++x) {
          const char c = cells[g][size_t(x)];
          if (c != '#' && c != '.') Fail(path + ":" + std::to_string(line_no) + ": bad pixel");
          if (c == '#') bits = uint8_t(bits | (0x80 >> x));
        }
        glyphs[g][size_t(r)] = bits;
      }
    }
    for (size_t g = 0; g < names.size(); ++g) {
      if (sheet.count(names[g])) Fail(path + ": glyph " + names[g] + " drawn twice");
      sheet[names[g]] = glyphs[g];
    }
  }
  return sheet;
}

// The glyph names of the ASCII shapes.
std::string AsciiName(int c) {
  static const std::map<char, std::string> names = {
      {' ', "space"},      {'!', "exclam"},       {'"', "quotedbl"},     {'#', "numbersign"},
      {'$', "dollar"},     {'%', "percent"},      {'&', "ampersand"},    {'\'', "quotesingle"},
      {'(', "parenleft"},  {')', "parenright"},   {'*', "asterisk"},     {'+', "plus"},
      {',', "comma"},      {'-', "minus"},        {'.', "period"},       {'/', "slash"},
      {':', "colon"},      {';', "semicolon"},    {'<', "less"},         {'=', "equal"},
      {'>', "greater"},    {'?', "question"},     {'@', "at"},           {'[', "bracketleft"},
      {'\\', "backslash"}, {']', "bracketright"}, {'^', "asciicircum"},  {'_', "underscore"},
      {'`', "grave"},      {'{', "braceleft"},    {'|', "bar"},          {'}', "braceright"},
      {'~', "asciitilde"}};
  auto it = names.find(char(c));
  return it != names.end() ? it->second : std::string(1, char(c));
}

// One position of a set: a glyph and the accent laid over it (both names; accent may be "").
struct Placement {
  std::string glyph, accent;
};
using Layout = std::array<Placement, 128>;

// Reads layout.txt into the two sets.
void ReadLayout(const std::string& path, Layout& prestel, Layout& teletel) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::vector<std::pair<int, Placement>> common, own[2];
  std::vector<std::pair<int, Placement>>* target = &common;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const size_t hash = line.find('#');
    if (hash == 0) continue;
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "[common]") target = &common;
    else if (w[0] == "[prestel]") target = &own[0];
    else if (w[0] == "[teletel]") target = &own[1];
    else if (w[0] == "ascii") {
      for (int c = 0x20; c <= 0x7E; ++c) target->push_back({c, {AsciiName(c), ""}});
    } else {
      const int pos = std::stoi(w[0], nullptr, 0);
      if (pos < 0 || pos > 127) Fail(path + ":" + std::to_string(line_no) + ": position");
      Placement p;
      if (w.size() == 2) p = {w[1], ""};
      else if (w.size() == 4 && w[2] == "+") p = {w[1], w[3]};
      else Fail(path + ":" + std::to_string(line_no) + ": expected 'POSITION GLYPH [+ ACCENT]'");
      target->push_back({pos, p});
    }
  }
  Layout* sets[2] = {&prestel, &teletel};
  for (int s = 0; s < 2; ++s) {
    for (auto& [pos, p] : common) (*sets[s])[size_t(pos)] = p;
    for (auto& [pos, p] : own[s]) (*sets[s])[size_t(pos)] = p;
  }
}

Glyph Compose(const GlyphSheet& sheet, const Placement& p, int rows) {
  Glyph g(size_t(rows), 0);
  if (p.glyph.empty()) return g;
  for (const std::string& name : {p.glyph, p.accent}) {
    if (name.empty()) continue;
    auto it = sheet.find(name);
    if (it == sheet.end()) Fail("no glyph named " + name);
    for (int r = 0; r < rows; ++r) g[size_t(r)] |= it->second[size_t(r)];
  }
  return g;
}

bool Pixel(const Glyph& g, int x, int y) {
  if (x < 0 || x > 7 || y < 0 || y >= int(g.size())) return false;
  return (g[size_t(y)] >> (7 - x)) & 1;
}

// 16-pixel rows of a 14-row glyph: doubled, with the diagonals rounded off.
std::vector<uint16_t> Widen(const Glyph& g) {
  const int rows = int(g.size());
  std::vector<uint16_t> w(size_t(rows), 0);
  auto set = [&](int y, int sub) { w[size_t(y)] = uint16_t(w[size_t(y)] | (0x8000 >> sub)); };
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 8; ++x)
      if (Pixel(g, x, y)) {
        set(y, 2 * x);
        set(y, 2 * x + 1);
      }
  // Only left halves (even subpixels) are filled in, so narrowing gives back the design.
  for (int y = 0; y + 1 < rows; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool a = Pixel(g, x, y), b = Pixel(g, x + 1, y);
      const bool c = Pixel(g, x, y + 1), d = Pixel(g, x + 1, y + 1);
      if (a && d && !b && !c) set(y, 2 * (x + 1));      // stroke going down to the right
      if (b && c && !a && !d) set(y + 1, 2 * (x + 1));  // stroke going down to the left
    }
  }
  return w;
}

// The six cells of mosaic index i (0-63) as rows of `width` pixels, `rows` rows high.
// bands: first row of each cell band; a separated mosaic loses the first pixel column of each
// half and the last row of each band.
std::vector<uint16_t> Mosaic(int i, bool separated, int rows, const std::array<int, 4>& bands,
                             int half, int gap) {
  std::vector<uint16_t> out(size_t(rows), 0);
  for (int band = 0; band < 3; ++band) {
    const int top = bands[size_t(band)];
    int bottom = bands[size_t(band + 1)];
    if (separated) --bottom;
    for (int side = 0; side < 2; ++side) {
      const int bit = band * 2 + side;
      if (!((i >> bit) & 1)) continue;
      const int first = side * half + (separated ? gap : 0), last = side * half + half;
      for (int y = top; y < bottom; ++y)
        for (int x = first; x < last; ++x)
          out[size_t(y)] = uint16_t(out[size_t(y)] | (0x8000 >> x));
    }
  }
  return out;
}

std::vector<uint8_t> BuildEga(const GlyphSheet& sheet, const Layout& layout) {
  std::vector<uint8_t> file(kFileSize, 0);
  auto put = [&](int pos, const std::vector<uint16_t>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      file[size_t(pos * 28) + 2 * r] = uint8_t(rows[r] >> 8);
      file[size_t(pos * 28) + 2 * r + 1] = uint8_t(rows[r]);
    }
  };
  for (int pos = 0; pos < 128; ++pos) put(pos, Widen(Compose(sheet, layout[size_t(pos)], 14)));
  for (int i = 0; i < 64; ++i) {
    put(128 + i, Mosaic(i, false, 14, {0, 5, 9, 14}, 8, 2));
    put(192 + i, Mosaic(i, true, 14, {0, 5, 9, 14}, 8, 2));
  }
  return file;
}

// CGA rows: every pixel two bits, both set for the foreground.
uint16_t Pairs(uint8_t bits) {
  uint16_t r = 0;
  for (int x = 0; x < 8; ++x) r = uint16_t((r << 2) | (((bits >> (7 - x)) & 1) ? 3 : 0));
  return r;
}

std::vector<uint8_t> BuildCga(const GlyphSheet& sheet, const Layout& layout) {
  std::vector<uint8_t> file(kFileSize, 0);
  auto put = [&](int pos, const std::vector<uint16_t>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      file[size_t(pos * 16) + 2 * r] = uint8_t(rows[r] >> 8);
      file[size_t(pos * 16) + 2 * r + 1] = uint8_t(rows[r]);
    }
  };
  for (int pos = 0; pos < 128; ++pos) {
    Glyph g = Compose(sheet, layout[size_t(pos)], 8);
    std::vector<uint16_t> rows;
    for (uint8_t b : g) rows.push_back(Pairs(b));
    put(pos, rows);
  }
  for (int i = 0; i < 64; ++i) {
    for (int sep = 0; sep < 2; ++sep) {
      // Designed at 8 pixels (the high byte of Mosaic's rows), then turned into pixel pairs.
      std::vector<uint16_t> m = Mosaic(i, sep, 8, {0, 3, 5, 8}, 4, 1), rows;
      for (uint16_t r : m) rows.push_back(Pairs(uint8_t(r >> 8)));
      put((sep ? 192 : 128) + i, rows);
    }
  }
  return file;
}

void Write(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  if (!out) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkfonts DATA_DIR OUT_DIR\n");
    return 2;
  }
  try {
    const std::string data = argv[1], out = argv[2];
    const GlyphSheet tall = ReadSheet(data + "/glyphs14.txt", 14);
    const GlyphSheet small = ReadSheet(data + "/glyphs8.txt", 8);
    Layout prestel, teletel;
    ReadLayout(data + "/layout.txt", prestel, teletel);
    Write(out + "/EGA.FNT", BuildEga(tall, prestel));
    Write(out + "/TEGA.FNT", BuildEga(tall, teletel));
    Write(out + "/CGA.FNT", BuildCga(small, prestel));
    Write(out + "/TCGA.FNT", BuildCga(small, teletel));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkfonts: %s\n", e.what());
    return 1;
  }
  return 0;
}
