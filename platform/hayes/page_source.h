// The page-source format of the demo host's pages (docs/demo-host.md): directives, rows of text
// between bars with named control codes in braces, and art blocks that draw mosaic rows as
// pixels, three lines a row. This layer knows no dialect: it yields tokens (text, code names,
// fields, mosaic cells), and each side of the demo host turns them into its own bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SourceToken {
  enum class Kind { Text, Code, Field, Mosaic };
  Kind kind = Kind::Text;
  std::string text;    // Text: the characters (UTF-8); Code: one code name; Field: its name
  int width = 0;       // Field: the cells it fills
  uint8_t sixels = 0;  // Mosaic: bit 0 top left, 1 top right, 2 middle left, 3 middle right,
                       // 4 bottom left, 5 bottom right
  bool operator==(const SourceToken&) const = default;
};

struct SourceRow {
  int line = 0;  // where it starts in the file
  std::vector<SourceToken> tokens;
};

struct SourceDirective {
  int line = 0;
  std::string key;
  std::string value;             // the words after the key, spaces trimmed
  std::optional<SourceRow> row;  // when the value is a row (|...|)
};

struct PageSource {
  std::string name;  // the file, for messages
  std::vector<SourceDirective> directives;
  std::vector<SourceRow> rows;
  std::vector<std::string> errors;  // "NAME:LINE: what is wrong"

  // The first directive with that key, or nullptr.
  const SourceDirective* Find(const std::string& key) const;
  void Error(int line, const std::string& what) {
    errors.push_back(name + ":" + std::to_string(line) + ": " + what);
  }
};

// Reads one source file. Everything that does not parse is listed in `errors`; what did parse
// is kept.
PageSource ParsePageSource(const std::string& text, const std::string& name);

// Parses the text between the bars of a row (a row line, or a directive's row value).
std::optional<SourceRow> ParseRow(const std::string& body, int line, PageSource& source);

// The next UTF-8 character of `s` at `i` (advanced past it); U+FFFD for a malformed sequence.
char32_t NextCodePoint(const std::string& s, size_t& i);

// The six cells of a Unicode block mosaic (the sextants U+1FB00 to U+1FB3B, full block, half
// blocks) as SourceToken sixels; -1 for any other character.
int SextantBits(char32_t cp);
// The mosaic character of six cells, as Prestel and Télétel both code it (20h-3Fh, 60h-7Fh).
uint8_t MosaicByte(uint8_t sixels);

}  // namespace platform
