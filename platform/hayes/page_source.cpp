/*
 * Turns the text of a page source into directives and rows of tokens, and holds the helpers for
 * UTF-8 and six-cell mosaics. ParsePageSource walks the text line by line: a plain row goes
 * through RowBody and ParseRow, while inside an art block three bodies are collected and handed to
 * ArtRow together. Both routes turn braces into tokens with BraceTokens. The parsing helpers share
 * one PageSource, and the error is already recorded there when a helper returns failure, so the
 * caller just drops the bad row or directive and reads on.
 */
#include "platform/hayes/page_source.h"

#include <sstream>

namespace platform {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Counts characters, not bytes, so that blanks can stand under quoted text: "é" is two bytes but
// needs one space below it. NextCodePoint moves i forward on bad bytes too, which is what ends
// this loop.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    NextCodePoint(s, i);
    ++n;
  }
  return n;
}

bool Blank(const std::string& s) {
  return s.find_first_not_of(' ') == std::string::npos;
}

// The words inside one pair of braces, as code and field tokens.
bool BraceTokens(const std::string& inside, int line, PageSource& source,
                 std::vector<SourceToken>& out) {
  // Splitting on white space lets one pair of braces hold several tokens: "RED NAME:12" gives the
  // code RED, then the field NAME of width 12.
  std::istringstream words(inside);
  std::string w;
  while (words >> w) {
    SourceToken t;
    size_t colon = w.find(':');
    if (colon == std::string::npos) {
      t.kind = SourceToken::Kind::Code;
      t.text = w;
    } else {
      t.kind = SourceToken::Kind::Field;
      t.text = w.substr(0, colon);
      std::string width = w.substr(colon + 1);
      int v = 0;
      bool ok = !t.text.empty() && !width.empty() && width.size() <= 3;
      for (char c : width) {
        if (c < '0' || c > '9') ok = false;
        v = v * 10 + (c - '0');
      }
      // Accepted widths run from 1 to 999. Tokens already pushed stay in `out` on failure; both
      // callers then throw the whole row away.
      if (!ok || v == 0) {
        source.Error(line, "a field is {NAME:WIDTH}, not {" + w + "}");
        return false;
      }
      t.width = v;
    }
    out.push_back(std::move(t));
  }
  return true;
}

// One piece of an art line: a group of codes in braces, quoted text, or a run of pixels.
struct ArtPiece {
  enum class Kind { Codes, Text, Pixels } kind;
  std::string text;  // Codes: what is inside the braces; Text: the quoted text; Pixels: # and .
};

bool SplitArtLine(const std::string& body, int line, PageSource& source,
                  std::vector<ArtPiece>& out) {
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c == '{') {
      size_t close = body.find('}', i);
      if (close == std::string::npos) {
        source.Error(line, "a '{' without its '}'");
        return false;
      }
      out.push_back({ArtPiece::Kind::Codes, body.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else if (c == '"') {
      size_t close = body.find('"', i + 1);
      if (close == std::string::npos) {
        source.Error(line, "a '\"' without its closing '\"'");
        return false;
      }
      out.push_back({ArtPiece::Kind::Text, body.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else if (c == '#' || c == '.' || c == ' ') {
      // Neighbouring pixels extend one run, and a space is stored as '.'. A space after a closing
      // brace is therefore a pixel too: "{RED} ##" gives a run of three, which ArtRow refuses as
      // odd.
      if (out.empty() || out.back().kind != ArtPiece::Kind::Pixels)
        out.push_back({ArtPiece::Kind::Pixels, ""});
      out.back().text.push_back(c == '#' ? '#' : '.');
      ++i;
    } else {
      source.Error(line, std::string("in an art line pixels are '#' and '.' (or space), text is "
                                     "quoted and codes are in braces; '") +
                             c + "' is none of these");
      return false;
    }
  }
  return true;
}

// Three art lines (one page row) into the row's tokens.
std::optional<SourceRow> ArtRow(const std::string (&body)[3], const int (&lines)[3],
                                PageSource& source) {
  std::vector<ArtPiece> pieces[3];
  for (int k = 0; k < 3; ++k)
    if (!SplitArtLine(body[k], lines[k], source, pieces[k])) return std::nullopt;
  for (int k = 1; k < 3; ++k) {
    if (pieces[k].size() != pieces[0].size()) {
      source.Error(lines[k], "this art line does not have the pieces of the row's first line");
      return std::nullopt;
    }
  }
  SourceRow row;
  row.line = lines[0];
  for (size_t p = 0; p < pieces[0].size(); ++p) {
    const ArtPiece& first = pieces[0][p];
    for (int k = 1; k < 3; ++k) {
      const ArtPiece& other = pieces[k][p];
      bool same_kind = other.kind == first.kind;
      bool fits = false;
      if (same_kind) {
        switch (first.kind) {
          case ArtPiece::Kind::Codes:
            // Below the first line a code group may be left blank; if it is repeated, just the
            // outer spaces may differ. The tokens come from the first line alone, so a code is not
            // sent three times.
            fits = Blank(other.text) || Trim(other.text) == Trim(first.text);
            break;
          case ArtPiece::Kind::Text:
            // Blank text must still cover the same number of characters, unlike blank braces,
            // which may have any width.
            fits = CodePoints(other.text) == CodePoints(first.text) &&
                   (Blank(other.text) || other.text == first.text);
            break;
          case ArtPiece::Kind::Pixels:
            fits = other.text.size() == first.text.size();
            break;
        }
      }
      if (!fits) {
        source.Error(lines[k], "piece " + std::to_string(p + 1) +
                                   " of this art line does not line up with the row's first "
                                   "line (codes and text are repeated or left blank, pixel runs "
                                   "have the same length)");
        return std::nullopt;
      }
    }
    switch (first.kind) {
      case ArtPiece::Kind::Codes:
        if (Blank(first.text)) {
          source.Error(lines[0], "empty braces in the first line of an art row");
          return std::nullopt;
        }
        if (!BraceTokens(first.text, lines[0], source, row.tokens)) return std::nullopt;
        break;
      case ArtPiece::Kind::Text:
        if (!first.text.empty()) row.tokens.push_back({SourceToken::Kind::Text, first.text, 0, 0});
        break;
      case ArtPiece::Kind::Pixels: {
        if (first.text.size() % 2) {
          source.Error(lines[0], "a run of " + std::to_string(first.text.size()) +
                                     " pixels: a mosaic cell is two pixels wide");
          return std::nullopt;
        }
        for (size_t x = 0; x < first.text.size(); x += 2) {
          uint8_t s = 0;
          // Line k of the row fills bit 2k (left) and bit 2k + 1 (right). With "##", "#." and ".."
          // from top to bottom the cell is 1 + 2 + 4 = 7. Reading x + 1 in all three lines is in
          // range because the runs were found equally long and even above.
          for (int k = 0; k < 3; ++k) {
            if (pieces[k][p].text[x] == '#') s |= uint8_t(1 << (2 * k));
            if (pieces[k][p].text[x + 1] == '#') s |= uint8_t(2 << (2 * k));
          }
          SourceToken t;
          t.kind = SourceToken::Kind::Mosaic;
          t.sixels = s;
          row.tokens.push_back(t);
        }
        break;
      }
    }
  }
  return row;
}

// The text between a line's first '|' and its last, which must end the line.
bool RowBody(const std::string& line, int line_no, PageSource& source, std::string& body) {
  // A bar between the outer two stays part of the body: "|a|b|" gives "a|b". A lone "|" would pass
  // for both ends, so the size test stops it.
  size_t open = line.find('|');
  std::string t = Trim(line);
  if (open == std::string::npos || t.size() < 2 || t.back() != '|') {
    source.Error(line_no, "a row is written between two bars: |...|");
    return false;
  }
  size_t close = line.find_last_of('|');
  body = line.substr(open + 1, close - open - 1);
  return true;
}

}  // namespace

// The leading one bits of the first byte give the number of continuation bytes; -1 stands for a
// byte that cannot start a character. A sequence that is cut short or has a wrong continuation
// byte moves i by one, so the next call tries again at the following byte and a good character
// after the damage is not lost. The caller must keep i below s.size().
char32_t NextCodePoint(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t b = byte(i);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload of a longer sequence's first byte: 0x1F, 0x0F or 0x07. For "é", C3
  // A9, that is 3, then 3 * 64 + 0x29 = 0xE9.
  char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += size_t(extra) + 1;
  return cp;
}

// The pointer leads into `directives`, so it goes stale when that vector grows or the PageSource
// goes away.
const SourceDirective* PageSource::Find(const std::string& key) const {
  for (const auto& d : directives)
    if (d.key == key) return &d;
  return nullptr;
}

std::optional<SourceRow> ParseRow(const std::string& body, int line, PageSource& source) {
  SourceRow row;
  row.line = line;
  std::string text;
  // Text is gathered until a brace group or the end of the row, then becomes one token. It has to
  // go out before the group's tokens, or codes would land ahead of the text they follow.
  auto flush = [&] {
    if (!text.empty()) row.tokens.push_back({SourceToken::Kind::Text, text, 0, 0});
    text.clear();
  };
  for (size_t i = 0; i < body.size();) {
    if (body[i] == '{') {
      size_t close = body.find('}', i);
      if (close == std::string::npos) {
        source.Error(line, "a '{' without its '}'");
        return std::nullopt;
      }
      std::string inside = body.substr(i + 1, close - i - 1);
      if (Blank(inside)) {
        source.Error(line, "empty braces");
        return std::nullopt;
      }
      flush();
      if (!BraceTokens(inside, line, source, row.tokens)) return std::nullopt;
      i = close + 1;
    } else if (body[i] == '}') {
      source.Error(line, "a '}' without its '{'");
      return std::nullopt;
    } else {
      text.push_back(body[i++]);
    }
  }
  flush();
  return row;
}

PageSource ParsePageSource(const std::string& text, const std::string& name) {
  PageSource source;
  source.name = name;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  bool in_art = false;
  int art_start = 0;
  std::string art_body[3];
  int art_lines[3] = {0, 0, 0};
  int art_count = 0;
  while (std::getline(in, raw)) {
    ++line_no;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string t = Trim(raw);
    if (in_art) {
      if (t == "end") {
        if (art_count)
          source.Error(line_no, "an art row has three lines; this block ends after " +
                                    std::to_string(art_count) + " of them");
        in_art = false;
        // Without this reset a row cut short here would lend its lines to the next art block.
        art_count = 0;
        continue;
      }
      if (t.empty() || t[0] == '#') continue;
      std::string body;
      if (!RowBody(raw, line_no, source, body)) continue;
      // Bodies wait here until the third arrives. Blank and '#' lines between them do not count,
      // so the three need not be consecutive, and each keeps its own line number for ArtRow's
      // messages.
      art_body[art_count] = body;
      art_lines[art_count] = line_no;
      if (++art_count == 3) {
        art_count = 0;
        if (auto row = ArtRow(art_body, art_lines, source)) source.rows.push_back(std::move(*row));
      }
      continue;
    }
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '|') {
      std::string body;
      if (!RowBody(raw, line_no, source, body)) continue;
      if (auto row = ParseRow(body, line_no, source)) source.rows.push_back(std::move(*row));
      continue;
    }
    if (t == "art") {
      in_art = true;
      art_start = line_no;
      continue;
    }
    SourceDirective d;
    d.line = line_no;
    size_t sp = t.find_first_of(" \t");
    d.key = t.substr(0, sp);
    d.value = sp == std::string::npos ? "" : Trim(t.substr(sp));
    // A directive without a row may end in a comment: a '#' after a space.
    if (d.value.find('|') == std::string::npos) {
      size_t hash = d.value.find(" #");
      if (hash == std::string::npos) hash = d.value.find("\t#");
      // Trimming removed the space before a '#' that starts the value, so this case needs its own
      // test; the directive is kept with an empty value.
      if (d.value.rfind('#', 0) == 0) hash = 0;
      if (hash != std::string::npos) d.value = Trim(d.value.substr(0, hash));
    }
    if (!d.value.empty() && d.value[0] == '|') {
      std::string body;
      if (!RowBody(d.value, line_no, source, body)) continue;
      d.row = ParseRow(body, line_no, source);
      // Dropping the directive keeps the rule that a value starting with a bar comes with a parsed
      // row.
      if (!d.row) continue;
    }
    source.directives.push_back(std::move(d));
  }
  if (in_art) source.Error(art_start, "this art block has no \"end\"");
  return source;
}

// The sextant run has no characters for 21, 42 and 63, which exist as half and full blocks, so the
// numbers shift by one after each gap. U+1FB13 is 20, U+1FB14 is 21 + 1 = 22, and U+1FB28 is 41 +
// 1 + 1 = 43, which needs the two tests in this order. A space gives -1, not 0.
int SextantBits(char32_t cp) {
  if (cp == U'█') return 63;
  if (cp == U'▌') return 21;
  if (cp == U'▐') return 42;
  if (cp >= 0x1FB00 && cp <= 0x1FB3B) {
    int s = int(cp - 0x1FB00) + 1;
    if (s >= 21) ++s;
    if (s >= 42) ++s;
    return s;
  }
  return -1;
}

// Bits 0 to 4 keep their place, and bit 5 moves up to 0x40 because 0x20 is set in every mosaic
// byte. Six lit cells give 0x20 + 0x1F + 0x40 = 0x7F; bottom right alone gives 0x60.
uint8_t MosaicByte(uint8_t sixels) {
  return uint8_t(0x20 | (sixels & 0x1F) | ((sixels & 0x20) ? 0x40 : 0));
}

}  // namespace platform
