/*
 * Formats the page store as text and saves it to disk. PageStoreDumpText walks the same grid four
 * times through Section, each time with another cell formatter, and only reads the shared page.
 * DumpPageStore builds the whole text before it creates the file.
 */
#include "videotex/page_dump.h"

#include "platform/dos/dos.h"
#include "videotex/page_store.h"

namespace videotex {

namespace {

constexpr int kDumpColumns = 80;

// Upper-case hexadecimal digits followed by a space.
void Hex(std::string& out, unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Takes the highest digit first: 0x1F with two digits gives "1F ". Bits above the requested
  // digits are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15];
  out += ' ';
}

template <typename Cell>
void Section(std::string& out, const char* title, Cell cell) {
  out += title;
  out += "\r\n";
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= kDumpColumns; ++c) cell(out, c, r);
    out += "\r\n";
  }
}

}  // namespace

std::string PageStoreDumpText() {
  std::string out;
  // The widest cell takes five characters (four digits and a space), and the four titles with
  // their line ends take 63.
  out.reserve(4 * 24 * (kDumpColumns * 5 + 2) + 64);
  // The character itself (bit 7 cleared) right-aligned in three places; a NUL stays a NUL.
  Section(out, "Alpha array:", [](std::string& o, int c, int r) {
    o += "  ";
    o += char(page.Char(c, r) & 0x7F);
  });
  Section(out, "Karakter array:", [](std::string& o, int c, int r) { Hex(o, page.Char(c, r), 2); });
  Section(out,
          "Attribute array:", [](std::string& o, int c, int r) { Hex(o, page.Attr(c, r), 4); });
  Section(out, "Color array:", [](std::string& o, int c, int r) { Hex(o, page.Colour(c, r), 2); });
  return out;
}

bool DumpPageStore() {
  const std::string text = PageStoreDumpText();
  const platform::dos::Handle h = platform::dos::Create(kDumpFileName);
  if (h < 0) return false;
  const long written = platform::dos::Write(h, text.data(), uint32_t(text.size()));
  // Closes the handle even after a short write; a failing close also makes the dump fail.
  const int closed = platform::dos::Close(h);
  return written == long(text.size()) && closed == 0;
}

}  // namespace videotex
