// mksupport: builds SUPPORT.DAT (exactly 63896 bytes) from the readable sources in
// data/support/, and unpacks a SUPPORT.DAT back into such sources.
//
//   mksupport pack SOURCE_DIR OUTPUT_FILE
//   mksupport unpack SUPPORT.DAT OUTPUT_DIR
//
// The sources: messages.txt, help.txt, menu_help.txt, info.txt (numbered texts),
// main_screen.txt and info_screen.txt (screen images: characters and a colour map),
// picture_ega.pbm (640 wide, EGA/VGA and Hercules) and picture_cga.pbm (320 x 200).
// Any text that is too long, a missing or doubled number, a screen row of the wrong width
// or a picture whose coded stream cannot be made the exact size stops the tool with a
// message naming the file and line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/support_file.h"
#include "platform/video/video.h"

namespace {

namespace lay = core::support_layout;

// Converts between readable sources and the fixed layout of SUPPORT.DAT, in both directions. Pack
// reads each source, turns it into bytes of code page 437, screen cells or run-coded picture
// lines, and copies these to fixed offsets in one zeroed buffer that is written at the end. Unpack
// lets core::UnpackSupport split the file and writes the parts in the syntax the readers accept.
// Parsing and writing therefore come in pairs, such as ParseQuoted and QuoteText, and a change to
// one side needs the same change on the other. Errors travel as exceptions to main.
constexpr int kEgaData = lay::kPictureSize - lay::kPictureHeader;     // 15558
constexpr int kCgaData = lay::kCgaPictureSize - lay::kPictureHeader;  // 5478

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Marked noreturn because callers go on to use values that are valid only when the test before the
// call passed, such as the iterator in ToCp437.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw Error(where + ": " + what);
}

// ---- code page 437 -------------------------------------------------------------------

const char* const kCp437 =
    "\u2400\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B"
    "\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194"
    "\u25B2\u25BC !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    "abcdefghijklmnopqrstuvwxyz{|}~\u2302"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// Decodes one UTF-8 character at s[i], advancing i.
char32_t NextUtf8(const std::string& s, size_t& i, const std::string& where) {
  unsigned char c = uint8_t(s[i++]);
  if (c < 0x80) return c;
  // The first byte tells how many bytes follow. 0x80 to 0xBF can only continue a character, so as
  // a first byte it gives -1 and is refused.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) Fail(where, "malformed UTF-8");
  // The mask keeps the value bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes. The bytes C3 87 give 3, then 3 * 64 + 7 = 0xC7.
  char32_t v = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) Fail(where, "malformed UTF-8");
    v = (v << 6) | (uint8_t(s[i++]) & 0x3F);
  }
  return v;
}

using platform::Utf8;

// Both directions of the code page, filled from one string whose character order is the byte
// order. Bytes 0 to 31 stand for their picture symbols, so real control characters such as a tab
// have no entry and cannot be converted.
struct Cp437 {
  char32_t to_unicode[256];
  std::map<char32_t, uint8_t> from_unicode;
  Cp437() {
    std::string all = kCp437;
    size_t i = 0;
    for (int b = 0; b < 256; ++b) {
      to_unicode[b] = NextUtf8(all, i, "code page table");
      // emplace keeps an existing entry, so if a character stood in the table twice, the lower
      // byte would win.
      from_unicode.emplace(to_unicode[b], uint8_t(b));
    }
    // The 256 characters must use up the string exactly; a character added by mistake would shift
    // the bytes after it and leave some over here.
    if (i != all.size()) throw Error("code page table has the wrong length");
  }
};
const Cp437& Table() {
  // Built at the first call, so an Error from the constructor is thrown inside main's try block
  // and not during static initialisation.
  static Cp437 t;
  return t;
}

uint8_t ToCp437(char32_t v, const std::string& where) {
  auto it = Table().from_unicode.find(v);
  if (it == Table().from_unicode.end())
    Fail(where, "character U+" + std::to_string(v) + " is not in code page 437");
  return it->second;
}

// ---- numbered texts ------------------------------------------------------------------

const char* const kCodeNames[23] = {
    nullptr,   "normal",   "dim",     "bright", "inv",        "blink",    "noblink", "fg:black",
    "fg:blue", "fg:green", "fg:cyan", "fg:red", "fg:magenta", "fg:brown", "fg:grey", "bg:black",
    "bg:blue", "bg:green", "bg:cyan", "bg:red", "bg:magenta", "bg:brown", "bg:grey"};

// Expects s[i] to be the opening quote and leaves i just behind the closing one, so the caller can
// check what follows. The result holds file bytes: "{bright}Hi" gives three, 3, 'H' and 'i'. A
// single } outside a code is ordinary text.
std::string ParseQuoted(const std::string& s, size_t& i, const std::string& where) {
  if (i >= s.size() || s[i] != '"') Fail(where, "a quoted text is expected");
  ++i;
  std::string out;
  for (;;) {
    if (i >= s.size()) Fail(where, "the text has no closing quote");
    char c = s[i];
    if (c == '"') {
      ++i;
      break;
    }
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '"' && s[i + 1] != '\\'))
        Fail(where, "only \\\" and \\\\ are escapes");
      out += s[i + 1];
      i += 2;
      continue;
    }
    if (c == '{') {
      // A doubled brace must be looked for before a code name, or "{{" would be taken for the
      // start of one.
      if (i + 1 < s.size() && s[i + 1] == '{') {
        out += '{';
        i += 2;
        continue;
      }
      size_t end = s.find('}', i);
      if (end == std::string::npos) Fail(where, "unclosed {");
      std::string name = s.substr(i + 1, end - i - 1);
      i = end + 1;
      int code = -1;
      // Starts at 1 because entry 0 is a null pointer, which must not be compared with name. The
      // index of the name is the byte stored.
      for (int k = 1; k < 23; ++k)
        if (name == kCodeNames[k]) code = k;
      // Gives access to bytes that have no name, 0 included. stoi throws on text without a number;
      // that is turned into -1 so that the range test reports it with the line.
      if (name.rfind("code:", 0) == 0) {
        try {
          code = std::stoi(name.substr(5));
        } catch (...) {
          code = -1;
        }
        if (code < 0 || code > 255) Fail(where, "bad {" + name + "}");
      }
      if (code < 0) Fail(where, "unknown colour code {" + name + "}");
      out += char(code);
      continue;
    }
    out += char(ToCp437(NextUtf8(s, i, where), where));
  }
  return out;
}

// Returns exactly count texts, placed by their number, so the lines may stand in any order.
// capacity is in bytes after conversion; a colour code takes one byte and an accented letter one,
// however long they are in the source.
std::vector<std::string> ReadTexts(const std::string& path, int count, int capacity) {
  std::ifstream in(path);
  if (!in) Fail(path, "cannot be read");
  std::vector<std::string> texts(static_cast<size_t>(count));
  std::vector<bool> seen(size_t(count), false);
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    std::string where = path + ":" + std::to_string(lineno);
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    while (i < line.size() && isdigit(uint8_t(line[i]))) ++i;
    if (i == 0) Fail(where, "a line must start with the text's number");
    // Read as decimal even with leading zeros, so the "007" that WriteTexts produces is 7.
    int n = std::stoi(line.substr(0, i));
    if (n >= count)
      Fail(where,
           "number " + std::to_string(n) + " is past the last (" + std::to_string(count - 1) + ")");
    if (seen[size_t(n)]) Fail(where, "number " + std::to_string(n) + " appears twice");
    while (i < line.size() && line[i] == ' ') ++i;
    std::string text = ParseQuoted(line, i, where);
    while (i < line.size() && line[i] == ' ') ++i;
    // A carriage return also counts as something following, so the sources need plain LF line ends
    // where the stream does not convert them.
    if (i != line.size()) Fail(where, "something follows the closing quote");
    if (int(text.size()) > capacity)
      Fail(where, "text " + std::to_string(n) + " has " + std::to_string(text.size()) +
                      " bytes; at most " + std::to_string(capacity) + " fit");
    texts[size_t(n)] = text;
    seen[size_t(n)] = true;
  }
  // Runs after the whole file is read, since a gap in the numbers cannot be told from a late line
  // before then.
  for (int n = 0; n < count; ++n)
    if (!seen[size_t(n)])
      Fail(path,
           "text " + std::to_string(n) + " is missing (" + std::to_string(count) + " are needed)");
  return texts;
}

// The reverse of ParseQuoted: what it writes reads back as the same bytes. Bytes 1 to 22 get their
// colour names, the other control bytes and 127 a number, and the three characters with a meaning
// in the syntax are escaped.
std::string QuoteText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 1 && c <= 22) {
      out += "{" + std::string(kCodeNames[c]) + "}";
    } else if (c == 0 || (c >= 23 && c < 32) || c == 127) {
      out += "{code:" + std::to_string(c) + "}";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '{') {
      out += "{{";
    } else {
      out += Utf8(Table().to_unicode[c]);
    }
  }
  return out + "\"";
}

void WriteTexts(const std::string& path, const std::string& what, const std::string* texts,
                int count) {
  std::ofstream out(path);
  out << "# " << what << " (unpacked from SUPPORT.DAT)\n";
  for (int n = 0; n < count; ++n) {
    char num[8];
    // The width follows from the count: with more than 100 texts the numbers have three digits,
    // otherwise two.
    std::snprintf(num, sizeof num, count > 100 ? "%03d" : "%02d", n);
    out << num << " " << QuoteText(texts[n]) << "\n";
  }
}

// ---- screen images -------------------------------------------------------------------

std::vector<uint8_t> ReadScreen(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail(path, "cannot be read");
  // Letters are looked up only after the whole file is read, so a legend line may stand anywhere.
  // A letter given again replaces the earlier value.
  std::map<char, uint8_t> legend;
  std::vector<std::vector<char32_t>> chars, colours;
  std::vector<std::vector<char32_t>>* section = nullptr;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    std::string where = path + ":" + std::to_string(lineno);
    // Picture rows start with a | mark, so a row whose first cell is # is not lost as a comment
    // here.
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("legend ", 0) == 0) {
      std::istringstream items(line.substr(7));
      std::string item;
      while (items >> item) {
        // The four characters are a letter, = and two hex digits: "b=1F" makes the letter b stand
        // for the byte 0x1F.
        if (item.size() != 4 || item[1] != '=') Fail(where, "legend items look like c=03");
        legend[item[0]] = uint8_t(std::stoi(item.substr(2), nullptr, 16));
      }
      continue;
    }
    if (line == "characters") {
      section = &chars;
      continue;
    }
    if (line == "colours") {
      section = &colours;
      continue;
    }
    // Nothing says which grid a row belongs to until one of the two headings has been read.
    if (!section) Fail(where, "a row before \"characters\" or \"colours\"");
    size_t i = 0;
    std::vector<char32_t> row;
    while (i < line.size()) row.push_back(NextUtf8(line, i, where));
    // The row was decoded first, so this counts characters and not bytes; box-drawing characters
    // take three bytes each in UTF-8. The end marks also keep trailing spaces visible in the
    // source.
    if (row.size() != 82 || row.front() != '|' || row.back() != '|')
      Fail(where, "a row is 80 cells between two | marks (this one has " +
                      std::to_string(int(row.size()) - 2) + ")");
    section->emplace_back(row.begin() + 1, row.end() - 1);
  }
  // With both grids at 25 rows of 80 cells, the loops below index them without further tests.
  if (chars.size() != 25 || colours.size() != 25)
    Fail(path, "25 rows of characters and 25 rows of colours are needed");
  std::vector<uint8_t> img(4000);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      std::string where =
          path + ": row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1);
      char32_t ch = chars[size_t(r)][size_t(c)];
      // Two bytes a cell, character first, 160 bytes a row. Row index 1, column index 2 goes to
      // bytes 164 and 165.
      img[size_t(r * 160 + c * 2)] = ToCp437(ch, where);
      char32_t col = colours[size_t(r)][size_t(c)];
      auto it = legend.find(char(col));
      // The cast above can cut a wide character down to a letter that is in the legend, so a value
      // past 127 is refused even when the search found something.
      if (col > 127 || it == legend.end()) Fail(where, "colour letter not in the legend");
      img[size_t(r * 160 + c * 2 + 1)] = it->second;
    }
  }
  return img;
}

void WriteScreen(const std::string& path, const uint8_t* img) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::map<uint8_t, char> letter;
  // Letters are given out in the order the colour bytes first appear. This runs before the file is
  // opened, so a screen with more than 62 colours leaves an existing file as it was.
  for (int i = 0; i < 2000; ++i) {
    uint8_t a = img[i * 2 + 1];
    if (!letter.count(a)) {
      if (letter.size() >= sizeof kLetters - 1) throw Error(path + ": too many colours");
      // The right side is evaluated before letter[a] adds its entry, so size() is still the old
      // count and the first colour gets 'a'.
      letter[a] = kLetters[letter.size()];
    }
  }
  std::ofstream out(path);
  out << "# Screen image (unpacked from SUPPORT.DAT)\nlegend";
  // The map is ordered by colour byte, so the legend is sorted by value and its letters may look
  // shuffled.
  for (auto& [a, l] : letter) {
    char item[8];
    std::snprintf(item, sizeof item, " %c=%02X", l, a);
    out << item;
  }
  out << "\n\ncharacters\n";
  for (int r = 0; r < 25; ++r) {
    out << "|";
    for (int c = 0; c < 80; ++c) out << Utf8(Table().to_unicode[img[r * 160 + c * 2]]);
    out << "|\n";
  }
  out << "\ncolours\n";
  for (int r = 0; r < 25; ++r) {
    out << "|";
    for (int c = 0; c < 80; ++c) out << letter[img[r * 160 + c * 2 + 1]];
    out << "|\n";
  }
}

// ---- pictures ------------------------------------------------------------------------

struct Bitmap {
  int width = 0, height = 0;
  // Row after row from the top, each 0 or 1, with width * height entries once ReadPbm has checked
  // them.
  std::vector<uint8_t> bits;  // one byte a pixel
};

Bitmap ReadPbm(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail(path, "cannot be read");
  std::vector<std::string> tokens;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::istringstream words(line);
    std::string w;
    while (words >> w) tokens.push_back(w);
  }
  if (tokens.size() < 3 || tokens[0] != "P1") Fail(path, "a plain PBM (P1) is expected");
  Bitmap b;
  b.width = std::stoi(tokens[1]);
  b.height = std::stoi(tokens[2]);
  // Pixels may be run together or spaced out and broken at any place, as each character of a token
  // is one pixel. Line breaks therefore carry no meaning for the rows.
  for (size_t t = 3; t < tokens.size(); ++t)
    for (char c : tokens[t]) {
      if (c != '0' && c != '1') Fail(path, "pixels are 0 or 1");
      b.bits.push_back(uint8_t(c - '0'));
    }
  // PackRow makes width / 8 whole bytes; with pixels left over it would index past the end of its
  // row.
  if (b.width % 8 != 0) Fail(path, "the width must be a multiple of 8");
  if (b.bits.size() != size_t(b.width) * size_t(b.height))
    Fail(path, "pixel count differs from width x height");
  return b;
}

std::vector<uint8_t> PackRow(const Bitmap& b, int y) {
  std::vector<uint8_t> row(size_t(b.width / 8), 0);
  for (int x = 0; x < b.width; ++x)
    if (b.bits[size_t(y * b.width + x)]) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  return row;
}

// One run of the coded stream: count copies of value; literal means one byte on its own.
struct Run {
  int count;
  uint8_t value;
  // Allowed only for a value below 0xC0. The decoder takes a byte from 0xC0 up as a count, so such
  // a value needs a count byte even when it stands alone.
  bool literal;
};

// Codes one line; runs never cross the end of the line (decoders count lines by runs).
void CodeLine(const std::vector<uint8_t>& line, std::vector<Run>& runs) {
  for (size_t i = 0; i < line.size();) {
    size_t j = i + 1;
    while (j < line.size() && line[j] == line[i] && j - i < 63) ++j;
    int n = int(j - i);
    // A single 0x55 is stored as itself, while a single 0xFF becomes the pair C1 FF.
    runs.push_back(Run{n, line[i], n == 1 && line[i] < 0xC0});
    i = j;
  }
}

size_t CodedSize(const std::vector<Run>& runs) {
  size_t n = 0;
  for (const Run& r : runs) n += r.literal ? 1 : 2;
  return n;
}

// Makes the stream exactly target bytes long by writing some bytes less compactly; the
// decoded picture stays the same.
std::vector<uint8_t> CodeToSize(std::vector<Run> runs, size_t target, const std::string& what) {
  size_t size = CodedSize(runs);
  if (size > target)
    Fail(what, "the coded picture takes " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(target) + " it must fill; simplify the picture");
  // The cheapest padding comes first, as it changes the size by one byte at a time and can meet
  // the target exactly. Once this loop runs out, no literal is left, so the second loop starts
  // with counted runs alone.
  for (size_t k = 0; size < target && k < runs.size(); ++k) {
    if (runs[k].literal) {  // a lone byte written as a run of one: one byte more
      runs[k].literal = false;
      ++size;
    }
  }
  for (size_t k = 0; size < target && k < runs.size(); ++k) {
    // With three bytes missing, the run C3 00 first becomes C2 00 C1 00, two bytes more. One byte
    // is then missing, so a lone 00 is split off: C1 00 00 C1 00. That is five bytes for the same
    // three zeros. Splitting stays inside a run, so the ends of lines do not move.
    while (size < target && runs[k].count >= 2) {
      // split one byte off a run: as a run of one (two bytes more) or, when only one byte is
      // still missing and the value allows it, as a lone byte
      size_t missing = target - size;
      bool lone = missing == 1 && runs[k].value < 0xC0;
      runs[k].count -= 1;
      // The insertion can move the vector's storage, so the run is reached through its index each
      // time. The new runs have a count of 1 and are passed over later.
      runs.insert(runs.begin() + long(k) + 1, Run{1, runs[k].value, lone});
      size += lone ? 1 : 2;
    }
  }
  // Reached with another size when the runs are used up too early, or when one byte was missing
  // and the value needed a two-byte run.
  if (size != target)
    Fail(what,
         "the coded picture cannot be padded to exactly " + std::to_string(target) + " bytes");
  std::vector<uint8_t> out;
  for (const Run& r : runs) {
    if (!r.literal) out.push_back(uint8_t(0xC0 | r.count));
    out.push_back(r.value);
  }
  return out;
}

std::vector<uint8_t> PcxHeader(int width, int height, int planes, int bytes_per_line) {
  std::vector<uint8_t> h(lay::kPictureHeader, 0);
  h[0] = 0x0A;  // PCX
  h[1] = 5;
  h[2] = 1;  // run-length coded
  h[3] = 1;  // bits per pixel and plane
  // The header holds the last column and row, not the size, with the low byte first: 640 gives 639
  // = 0x027F, stored as 7F 02. The fields for the first column and row stay 0.
  h[8] = uint8_t((width - 1) & 0xFF);
  h[9] = uint8_t((width - 1) >> 8);
  h[10] = uint8_t((height - 1) & 0xFF);
  h[11] = uint8_t((height - 1) >> 8);
  h[65] = uint8_t(planes);
  h[66] = uint8_t(bytes_per_line & 0xFF);
  h[67] = uint8_t(bytes_per_line >> 8);
  h[68] = 1;
  return h;
}

// EGA/VGA and Hercules picture: 640 pixels a line, each line as four 80-byte planes (the
// EGA/VGA decoder shows plane 0 on three scanlines, the Hercules decoder planes 1 and 3).
std::vector<uint8_t> CodeEgaPicture(const Bitmap& b, const std::string& path) {
  if (b.width != 640) Fail(path, "the EGA/VGA picture is 640 pixels wide");
  // 116 rows on three scanlines each come to 348 scanlines.
  if (b.height < 1 || b.height > 116) Fail(path, "the EGA/VGA picture has 1 to 116 rows");
  std::vector<Run> runs;
  for (int y = 0; y < b.height; ++y) {
    std::vector<uint8_t> row = PackRow(b, y);
    // The four planes get the same bytes, so both decoders find the picture in the plane they
    // read. Each plane is coded by itself because runs must not pass its end.
    for (int plane = 0; plane < 4; ++plane) CodeLine(row, runs);
  }
  std::vector<uint8_t> out = PcxHeader(640, b.height, 4, 80);
  std::vector<uint8_t> data = CodeToSize(runs, kEgaData, path);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// CGA picture: 320 pixels a line, 40 bytes; the decoder skips the first two lines, so two
// blank lines go first.
std::vector<uint8_t> CodeCgaPicture(const Bitmap& b, const std::string& path) {
  if (b.width != 320 || b.height != 200) Fail(path, "the CGA picture is 320 x 200");
  std::vector<Run> runs;
  std::vector<uint8_t> blank(40, 0);
  // 40 zero bytes make a single run, E8 00, so the two blank lines cost four bytes of the space
  // for the picture.
  CodeLine(blank, runs);
  CodeLine(blank, runs);
  for (int y = 0; y < b.height; ++y) CodeLine(PackRow(b, y), runs);
  // The height is 202 because the two blank lines count as picture lines.
  std::vector<uint8_t> out = PcxHeader(320, 202, 1, 40);
  std::vector<uint8_t> data = CodeToSize(runs, kCgaData, path);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Decodes a picture's run stream into lines of line_bytes bytes.
std::vector<std::vector<uint8_t>> DecodeLines(const std::vector<uint8_t>& pic, int line_bytes) {
  std::vector<std::vector<uint8_t>> lines;
  std::vector<uint8_t> cur;
  for (size_t i = lay::kPictureHeader; i < pic.size();) {
    int n = 1;
    uint8_t v = pic[i++];
    if (v >= 0xC0) {
      n = v & 0x3F;
      // A count byte at the very end has no value to repeat, so decoding stops with the lines
      // found so far.
      if (i >= pic.size()) break;
      v = pic[i++];
    }
    for (int k = 0; k < n; ++k) {
      cur.push_back(v);
      if (int(cur.size()) == line_bytes) {
        lines.push_back(cur);
        cur.clear();
      }
    }
  }
  return lines;
}

void WritePbm(const std::string& path, int width, const std::vector<std::vector<uint8_t>>& rows) {
  std::ofstream out(path);
  out << "P1\n# Picture (unpacked from SUPPORT.DAT)\n" << width << " " << rows.size() << "\n";
  for (const auto& row : rows) {
    std::string line;
    for (int x = 0; x < width; ++x) line += (row[size_t(x / 8)] & (0x80 >> (x % 8))) ? '1' : '0';
    // A row is broken after 64 digits, so 640 pixels take ten text lines; ReadPbm joins them
    // again.
    for (size_t i = 0; i < line.size(); i += 64) out << line.substr(i, 64) << "\n";
  }
}

// ---- pack and unpack -----------------------------------------------------------------

void PutTexts(std::vector<uint8_t>& d, int at, int width, const std::vector<std::string>& t) {
  // Each text has a slot of width bytes: the length, then the characters, then the zeros d was
  // created with. ReadTexts is given width - 1 as its capacity, which leaves room for the length
  // byte and keeps a text out of the next slot.
  for (size_t i = 0; i < t.size(); ++i) {
    size_t o = size_t(at) + i * size_t(width);
    d[o] = uint8_t(t[i].size());
    std::memcpy(&d[o + 1], t[i].data(), t[i].size());
  }
}

int Pack(const std::string& dir, const std::string& out_path) {
  // Parts not filled below stay zero. The output file is opened only after every source has been
  // read and coded, so an error in a source leaves an older SUPPORT.DAT as it was.
  std::vector<uint8_t> d(core::kSupportSize, 0);
  std::vector<uint8_t> main_img = ReadScreen(dir + "/main_screen.txt");
  std::vector<uint8_t> info_img = ReadScreen(dir + "/info_screen.txt");
  std::memcpy(&d[lay::kMain], main_img.data(), 4000);
  std::memcpy(&d[lay::kSecond], info_img.data(), 4000);
  PutTexts(d, lay::kHelp, lay::kHelpWidth,
           ReadTexts(dir + "/help.txt", core::kHelpCount, lay::kHelpWidth - 1));
  PutTexts(d, lay::kMenuHelp, lay::kMenuHelpWidth,
           ReadTexts(dir + "/menu_help.txt", core::kMenuHelpCount, lay::kMenuHelpWidth - 1));
  PutTexts(d, lay::kMessages, lay::kMessageWidth,
           ReadTexts(dir + "/messages.txt", core::kMessageCount, lay::kMessageWidth - 1));
  PutTexts(d, lay::kInfo, lay::kInfoWidth,
           ReadTexts(dir + "/info.txt", core::kInfoCount, lay::kInfoWidth - 1));
  std::string ega_path = dir + "/picture_ega.pbm", cga_path = dir + "/picture_cga.pbm";
  std::vector<uint8_t> ega = CodeEgaPicture(ReadPbm(ega_path), ega_path);
  std::vector<uint8_t> cga = CodeCgaPicture(ReadPbm(cga_path), cga_path);
  // The coders return the header plus a stream padded to an exact length, so these copies fill
  // kPictureSize and kCgaPictureSize bytes and no more.
  std::memcpy(&d[lay::kPicture], ega.data(), ega.size());
  std::memcpy(&d[lay::kCgaPicture], cga.data(), cga.size());
  if (d.size() != size_t(core::kSupportSize)) throw Error("internal: wrong size");
  std::ofstream out(out_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
  if (!out) Fail(out_path, "cannot be written");
  return 0;
}

int Unpack(const std::string& file, const std::string& dir) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, "cannot be read");
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The parts lie at fixed offsets, so a file of any other length is refused before it is split.
  if (d.size() != size_t(core::kSupportSize))
    Fail(file, "has " + std::to_string(d.size()) + " bytes, a support file has " +
                   std::to_string(core::kSupportSize));
  core::SupportData s;
  core::UnpackSupport(d, s);
  WriteScreen(dir + "/main_screen.txt", s.MainScreen.bytes);
  WriteScreen(dir + "/info_screen.txt", s.SecondScreen.bytes);
  WriteTexts(dir + "/help.txt", "Help lines", s.HelpLines.data(), core::kHelpCount);
  WriteTexts(dir + "/menu_help.txt", "Menu explanation lines", s.MenuHelpLines.data(),
             core::kMenuHelpCount);
  WriteTexts(dir + "/messages.txt", "Message table", s.MessageTable.data(), core::kMessageCount);
  WriteTexts(dir + "/info.txt", "Information lines", s.InfoTable.data(), core::kInfoCount);
  auto ega = DecodeLines(s.Picture, 80);
  std::vector<std::vector<uint8_t>> ega_rows;
  // Packing the result again repeats this plane in all four.
  for (size_t i = 0; i < ega.size(); i += 4) ega_rows.push_back(ega[i]);  // plane 0 of a line
  WritePbm(dir + "/picture_ega.pbm", 640, ega_rows);
  auto cga = DecodeLines(s.CgaPicture, 40);
  // Drops the two blank lines that CodeCgaPicture puts in front, so a picture that is unpacked and
  // packed again does not grow.
  if (cga.size() >= 2) cga.erase(cga.begin(), cga.begin() + 2);
  WritePbm(dir + "/picture_cga.pbm", 320, cga);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The mode word is checked together with the argument count, so below everything that is not
  // "pack" must be "unpack". Wrong usage ends with 2, a failed run with 1.
  if (argc != 4 || (std::string(argv[1]) != "pack" && std::string(argv[1]) != "unpack")) {
    std::fprintf(stderr,
                 "usage: mksupport pack SOURCE_DIR OUTPUT_FILE\n"
                 "       mksupport unpack SUPPORT.DAT OUTPUT_DIR\n");
    return 2;
  }
  try {
    return std::string(argv[1]) == "pack" ? Pack(argv[2], argv[3]) : Unpack(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mksupport: %s\n", e.what());
    return 1;
  }
}
