// The ESC/P reader: the print head's position on continuous paper, moved by the control codes
// and commands, and the dots of bit images and characters put where the head is.
#include "platform/dos/printout_escp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

// Plays an ESC/P job the way a printer would and collects the sheets it marks. ReadEscP builds a
// Reader for one job; its Run loop hands escape sequences to Escape and other bytes to Byte, and
// both move the head (x_, y_, in inches) or change settings that later bytes depend on. Paper is
// made by Sheet when first needed and goes to the result through NewSheet or at the end of Run.
// Each command has to consume exactly its own parameters, or the leftovers would be printed as
// text. Positions become pixels only in Px and Py.
constexpr uint8_t kEsc = 0x1B;
// The left offset of 0.25, the 8 inches of travel and 0.25 at the right make up the 8.5 inches.
constexpr double kPaperWidth = 8.5, kSheetLength = 11.0;
constexpr double kHeadLeft = 0.25;  // column 0 of the head, from the paper's left edge
constexpr double kLineWidth = 8.0;  // the head's travel: 80 columns at 10 characters an inch
// Bounds memory at one byte a pixel: an 11 inch sheet at 180 dpi is 1530 x 1980, about 3 MB. The
// message in NewSheet names this number too.
constexpr size_t kMaxSheets = 16;   // sheets kept for the preview

// A bit-image density: columns per inch, pins, their pitch, bytes per column.
struct Density {
  int code;  // ESC * m
  double columns_per_inch;
  int pins;
  double pins_per_inch;
  // Equals pins / 8 in every row of the table; BitImage looks for pin p in byte p / 8 of its
  // column.
  int bytes;
};
// Code 0 has to stay in the table: BitImage and NinePins fall back on it without a further null
// check.
constexpr Density kDensities[] = {
    {0, 60, 8, 72, 1},     {1, 120, 8, 72, 1},    {2, 120, 8, 72, 1},   {3, 240, 8, 72, 1},
    {4, 80, 8, 72, 1},     {5, 72, 8, 72, 1},     {6, 90, 8, 72, 1},    {7, 144, 8, 72, 1},
    {32, 60, 24, 180, 3},  {33, 120, 24, 180, 3}, {38, 90, 24, 180, 3}, {39, 180, 24, 180, 3},
    {40, 360, 24, 180, 3},
};
const Density* FindDensity(int code) {
  for (const Density& d : kDensities)
    if (d.code == code) return &d;
  return nullptr;
}

// Parameters of the commands read over: how many bytes follow the command letter.
int FixedParameters(uint8_t c) {
  // Letters that Escape handles itself return before this is asked. An unlisted letter counts as
  // having no parameters, so what follows it is read as ordinary bytes.
  switch (c) {
    case '3':
    case 'A':
    case 'J':
    case 'j':
    case '+':
    case 'l':
    case 'Q':
    case '-':
    case 'W':
    case 'x':
    case 'k':
    case 't':
    case 'R':
    case 'U':
    case 'N':
    case 'S':
    case '!':
    case 'a':
    case 'p':
    case 'i':
    case 'm':
    case 's':
    case 'r':
    case 'I':
    case 'w':
    case 'q':
    case '/':
    case '%':
    case 0x19:
    case 'h':
    case 'n':
      return 1;
    case '$':
    case '\\':
    case '?':
    case 'f':
    case 'e':
    case 'c':
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
      return 2;
    case ':':
    case 'X':
    case '*':
    case '^':
      return 3;
    default:
      return 0;
  }
}

class Reader {
 public:
  // Reset also fills the tab stops, which have no initial value of their own.
  Reader(std::string_view job, int dpi) : job_(job), dpi_(dpi) { Reset(); }

  EscPReading Run() {
    while (pos_ < job_.size()) {
      const uint8_t c = uint8_t(job_[pos_++]);
      if (c == kEsc)
        Escape();
      else
        Byte(c);
    }
    // A job that ends with a form feed has no sheet started here, so no empty page is added.
    if (started_ && out_.pages.size() < kMaxSheets) {
      // The paper is torn off below the last line printed.
      const double bottom = std::max(lowest_mark_, 0.0) + 1.0 / 6;
      // One inch-sixth of white stays below the last mark. A single text line at 150 dpi ends at
      // 8/72 inch, so (0.111 + 0.167) x 150 gives 42 rows. Sheets ended by NewSheet keep their
      // full length.
      sheet_.CutBelow(int(std::ceil(bottom * dpi_)));
      out_.pages.push_back(std::move(sheet_));
    }
    // The result is moved out, so a Reader can run only once.
    return std::move(out_);
  }

 private:
  // Returns the settings to their power-on values. The sheet and y_ are left alone, so ESC @ in
  // the middle of a page goes on at the same height.
  void Reset() {
    spacing_ = 36.0 / 216;  // 1/6 inch
    pitch_ = 10;
    condensed_ = false;
    double_width_ = false;
    one_line_wide_ = false;
    left_margin_ = 0;
    right_margin_ = kLineWidth;
    sheet_length_ = kSheetLength;
    klyz_[0] = 0;
    klyz_[1] = 1;
    klyz_[2] = 2;
    klyz_[3] = 3;
    x_ = left_margin_;
    tabs_.clear();
    for (int column = 8; column < 256; column += 8) tabs_.push_back(column);
  }

  // The sheet in the printer; past the last sheet kept, a sheet of one dot that takes the ink.
  PaperPage& Sheet() {
    // Making the sheet late lets an ESC C ahead of the first mark decide its length.
    if (!started_) {
      const bool kept = out_.pages.size() < kMaxSheets;
      sheet_ = kept ? PaperPage(int(std::lround(kPaperWidth * dpi_)),
                                int(std::lround(sheet_length_ * dpi_)), dpi_)
                    : PaperPage(1, 1, dpi_);
      started_ = true;
      lowest_mark_ = 0;
    }
    return sheet_;
  }

  void NewSheet() {
    // A form feed on untouched paper still gives a blank page, so the sheet is made first if need
    // be.
    Sheet();
    if (out_.pages.size() < kMaxSheets)
      out_.pages.push_back(std::move(sheet_));
    else
      out_.unsupported.insert("sheets after the 16th");
    // sheet_ may have been moved from by now; this flag makes Sheet build a new one before it is
    // drawn on. y_ is left to the caller.
    started_ = false;
  }

  // The right edge of one column and the left edge of the next round alike, so adjacent dots
  // neither overlap nor leave gaps. Column 0 at 180 dpi lands on pixel 45.
  int Px(double inches_x) const { return int(std::floor((kHeadLeft + inches_x) * dpi_ + 0.5)); }
  int Py(double inches_y) const { return int(std::floor(inches_y * dpi_ + 0.5)); }

  void Feed(double inches) {
    y_ += inches;
    // The rest of the feed carries over: from 10.9 inches, a feed of 0.2 on an 11 inch sheet ends
    // at 0.1 on the next. ESC C keeps the length at 1/6 inch or more, so the loop ends.
    while (y_ >= sheet_length_) {  // over the perforation onto the next sheet
      y_ -= sheet_length_;
      NewSheet();
    }
    // A reverse feed stops at the top of the current sheet; finished sheets are not reopened.
    if (y_ < 0) y_ = 0;
  }

  double CharacterWidth() const {
    // Condensed print at 17.14 characters an inch puts 137 on the 8 inch line. The two wide flags
    // do not add up: either or both double the width once.
    double cpi = condensed_ ? (pitch_ == 12 ? 20 : 17.14) : pitch_;
    double w = 1.0 / cpi;
    if (double_width_ || one_line_wide_) w *= 2;
    return w;
  }

  void Byte(uint8_t c) {
    switch (c) {
      case '\r':
        x_ = left_margin_;
        return;
      case '\n':
      case 0x0B:
        ++out_.line_feeds;
        // A line feed also returns the head to the left margin, and ends the wide print that SO
        // began.
        x_ = left_margin_;
        one_line_wide_ = false;
        Feed(spacing_);
        return;
      case '\f':
        x_ = left_margin_;
        NewSheet();
        y_ = 0;
        return;
      case '\b':
        // The head moves back by the width in force now, so the next character overprints the
        // previous one.
        x_ = std::max(left_margin_, x_ - CharacterWidth());
        return;
      case '\t':  // to the next tab stop, if there is one
        for (int column : tabs_) {
          // Stops are columns of the current character width, so they shift with pitch and
          // condensed print. The tolerance keeps a head already on a stop from finding that same
          // stop again.
          const double at = left_margin_ + column * CharacterWidth();
          if (at > x_ + 1e-9) {
            x_ = at;
            break;
          }
        }
        return;
      case 0x0E:
        one_line_wide_ = true;
        return;
      case 0x14:
        one_line_wide_ = false;
        return;
      case 0x0F:
        condensed_ = true;
        return;
      case 0x12:
        condensed_ = false;
        return;
      default:
        break;
    }
    if (c < 32 || c == 0x7F) return;
    const double w = CharacterWidth();
    // The tolerance absorbs rounding in the summed widths, so that 80 characters of 1/10 inch fit
    // on the 8 inch line.
    if (x_ + w > right_margin_ + 1e-9) {  // the line is full: the printer goes on below
      x_ = left_margin_;
      Feed(spacing_);
    }
    // Has to come after the wrap above, since that Feed may have ended the sheet.
    PaperPage& s = Sheet();
    // Spaces advance the head and are counted, but leave no mark, so they do not lengthen the last
    // sheet.
    if (c != ' ') {
      s.InkGlyph(c, 8, Px(x_), Py(y_), Px(x_ + w), Py(y_ + 8.0 / 72));
      lowest_mark_ = std::max(lowest_mark_, y_ + 8.0 / 72);
    }
    ++out_.text_characters;
    x_ += w;
  }

  // Past the end of the job this yields 0, so a command cut short finishes with zero parameters.
  uint8_t Next() { return pos_ < job_.size() ? uint8_t(job_[pos_++]) : 0; }
  int Word() {
    // The low byte comes first: E0h 01h is 480. A statement of its own fixes the order of the two
    // reads, which a single expression would not.
    const int lo = Next();
    return lo | (Next() << 8);
  }

  void Escape() {
    if (pos_ >= job_.size()) return;
    const uint8_t c = Next();
    switch (c) {
      case '@':
        Reset();
        return;
      case '0':
        return SetSpacing(27.0 / 216);
      case '1':
        return SetSpacing(21.0 / 216);
      case '2':
        return SetSpacing(36.0 / 216);
      case '3':
        // ESC 3 with 24 gives 1/9 inch, the height of eight pins at 72 to the inch, so rows of
        // 8-pin graphics join up.
        return SetSpacing(Next() / 216.0);
      case 'A':
        return SetSpacing(Next() / 72.0);
      case '+':
        return SetSpacing(Next() / 360.0);
      case 'J':
        ++out_.line_feeds;
        // A single feed at the current column; the stored line spacing stays as it was.
        Feed(Next() / 216.0);
        return;
      case 'j':
        Feed(-Next() / 216.0);
        return;
      case 'K':
      case 'L':
      case 'Y':
      case 'Z': {
        // Indexes klyz_, which holds the density code that each of the four letters stands for at
        // the moment.
        const int which = c == 'K' ? 0 : c == 'L' ? 1 : c == 'Y' ? 2 : 3;
        const int n = Word();
        return BitImage(std::string(1, char(c)), FindDensity(klyz_[which]), n);
      }
      case '*': {
        const int m = Next();
        const int n = Word();
        const Density* d = FindDensity(m);
        if (!d) {
          out_.unsupported.insert("ESC * " + std::to_string(m));
          pos_ = std::min(job_.size(), pos_ + size_t(n));  // one byte a column, as a guess
          return;
        }
        return BitImage("* " + std::to_string(m), d, n);
      }
      case '^': {  // nine pins: two bytes a column, the ninth pin in bit 7 of the second
        const int m = Next();
        const int n = Word();
        // The mask leaves 0 to 7, all of them in the table.
        return NinePins(FindDensity(m & 7), n);
      }
      case '?': {
        // The new code is not checked here; one missing from the table makes BitImage use density
        // 0.
        const uint8_t k = Next();
        const uint8_t m = Next();
        if (k == 'K') klyz_[0] = m;
        if (k == 'L') klyz_[1] = m;
        if (k == 'Y') klyz_[2] = m;
        if (k == 'Z') klyz_[3] = m;
        return;
      }
      case '$':
        x_ = std::min(left_margin_ + Word() / 60.0, kLineWidth);
        return;
      case '\\': {
        // The distance is signed: FFF4h is -12, which moves the head 0.1 inch to the left. ESC l
        // keeps the left margin within the line width, as the clamp requires.
        const int16_t d = int16_t(Word());
        x_ = std::clamp(x_ + d / 120.0, left_margin_, kLineWidth);
        return;
      }
      case 'l':
        // Margins are turned into inches at the pitch in force now, so a later change of pitch
        // does not move them.
        left_margin_ = std::min(kLineWidth, Next() / double(pitch_));
        x_ = std::max(x_, left_margin_);
        return;
      case 'Q': {
        const int n = Next();
        right_margin_ = n > 0 ? std::min(kLineWidth, n / double(pitch_)) : kLineWidth;
        return;
      }
      case 'P':
        pitch_ = 10;
        return;
      case 'M':
        pitch_ = 12;
        return;
      case 'g':
        pitch_ = 15;
        return;
      case 0x0F:
        condensed_ = true;
        return;
      case 0x0E:
        one_line_wide_ = true;
        return;
      case 'W':
        // Testing the low bit accepts both the byte 1 and the digit '1' as on, and 0 and '0' as
        // off.
        double_width_ = (Next() & 1) != 0;
        return;
      case '!': {
        // One byte sets several styles at once: 33 is bits 1 and 32, so 12 characters an inch at
        // double width. Bits that change no width or pitch are ignored.
        const uint8_t m = Next();
        pitch_ = m & 1 ? 12 : 10;
        condensed_ = (m & 4) != 0;
        double_width_ = (m & 32) != 0;
        return;
      }
      case 'C': {
        const uint8_t n = Next();
        if (n == 0)
          sheet_length_ = std::clamp(double(Next()), 1.0, 22.0);
        else
          sheet_length_ = std::clamp(n * spacing_, 1.0 / 6, 22.0);
        if (!started_ || sheet_.height < int(std::lround(sheet_length_ * dpi_))) {
          // The width test leaves out the one-dot sheet used past the limit. A shorter length does
          // not cut the sheet already in the printer.
          if (started_ && sheet_.width > 1) {  // a longer sheet: grow the one in the printer
            PaperPage longer(sheet_.width, int(std::lround(sheet_length_ * dpi_)), dpi_);
            // Both sheets have the same width, so the old rows land at the top unchanged and the
            // added ones stay white.
            std::copy(sheet_.grey.begin(), sheet_.grey.end(), longer.grey.begin());
            sheet_ = std::move(longer);
          }
        }
        return;
      }
      case 'D': {  // horizontal tab stops in columns, ascending, a list ended by 0
        tabs_.clear();
        for (int last = 0; pos_ < job_.size();) {
          const int column = Next();
          // A zero or a column that does not ascend ends the list, and that byte is consumed too.
          // ESC D 0 leaves no stops at all.
          if (column == 0 || column <= last) break;
          tabs_.push_back(column);
          last = column;
        }
        return;
      }
      case 'B':  // vertical tab stops: read over
        while (pos_ < job_.size() && Next() != 0) {
        }
        return;
      case '(': {  // the extended commands: a letter, a length, that many bytes
        Next();
        const int n = Word();
        out_.unsupported.insert("ESC (");
        pos_ = std::min(job_.size(), pos_ + size_t(n));
        return;
      }
      case '&': {  // user characters: 0, first, last, then for each a size byte and the data
        Next();
        const int first = Next(), last = Next();
        for (int ch = first; ch <= last && pos_ < job_.size(); ++ch) {
          const int a0 = Next();
          const int a1 = Next();
          (void)a0;
          pos_ = std::min(job_.size(), pos_ + size_t(std::max(0, a1)) * 3);
        }
        out_.unsupported.insert("ESC &");
        return;
      }
      default:
        break;
    }
    // Styles and settings that move nothing: read over with their parameters.
    const int params = FixedParameters(c);
    for (int i = 0; i < params; ++i) Next();
    // The parameters are already consumed; this switch only decides whether the letter is reported
    // as read over.
    switch (c) {
      case 'E':
      case 'F':
      case 'G':
      case 'H':
      case '4':
      case '5':
      case '-':
      case 'x':
      case 'k':
      case 't':
      case 'R':
      case 'U':
      case '<':
      case 'N':
      case 'O':
      case '8':
      case '9':
      case 'S':
      case 'T':
      case 'p':
      case 'a':
      case '6':
      case '7':
      case 'I':
      case 'w':
      case 'q':
      case 'r':
      case 'm':
      case 's':
      case 'i':
      case 0x19:
      case '%':
      case ':':
      case 'X':
      case 'c':
      case '/':
      case 'h':
      case 'n':
      case 'f':
      case 'e':
        return;
      default:
        out_.unsupported.insert(
            "ESC " + (c >= 32 && c < 127 ? std::string(1, char(c)) : std::to_string(int(c))));
    }
  }

  void SetSpacing(double inches) {
    // The exact distance drives the head. The set is only for the summary, in 1/216 inch: ESC A 8
    // is listed as 24.
    spacing_ = inches;
    out_.line_spacings.insert(int(std::lround(inches * 216)));
  }

  // The columns of one pass of the head, from its position on; columns past the right margin
  // are not printed.
  void BitImage(const std::string& command, const Density* d, int columns) {
    if (!d) d = FindDensity(0);
    const size_t bytes = size_t(columns) * size_t(d->bytes);
    // A job cut short supplies fewer bytes than announced; the loop then draws whole columns only.
    const size_t available = std::min(bytes, job_.size() - pos_);
    const auto* data = reinterpret_cast<const uint8_t*>(job_.data() + pos_);
    // All the data is passed at once, so columns beyond the margin are not read as text
    // afterwards.
    pos_ += available;
    ++out_.bit_image_lines;
    ++out_.bit_image_columns[columns];
    char mode[64];
    std::snprintf(mode, sizeof mode, "%s %gx%g dpi", command.c_str(), d->columns_per_inch,
                  d->pins_per_inch);
    ++out_.bit_image_modes[mode];
    PaperPage& s = Sheet();
    for (int col = 0; col < columns && size_t(col + 1) * d->bytes <= available; ++col) {
      const double left = x_ + col / d->columns_per_inch;
      if (left + 1 / d->columns_per_inch > right_margin_ + 1e-9) break;
      // Dots are at least one pixel wide: at 240 columns an inch on 150 dpi a column is only 0.625
      // pixel and could vanish.
      const int x0 = Px(left), x1 = std::max(x0 + 1, Px(left + 1 / d->columns_per_inch));
      for (int pin = 0; pin < d->pins; ++pin) {
        // Bit 7 of the first byte is the top pin. Pin 10 is in the second byte under mask 20h.
        const uint8_t b = data[size_t(col) * d->bytes + size_t(pin / 8)];
        if (!(b & (0x80 >> (pin % 8)))) continue;
        const double top = y_ + pin / d->pins_per_inch;
        s.Ink(x0, Py(top), x1, std::max(Py(top) + 1, Py(top + 1 / d->pins_per_inch)));
        lowest_mark_ = std::max(lowest_mark_, top + 1 / d->pins_per_inch);
      }
    }
    // The head moves by the announced columns, even those not drawn, and stops at the line's end:
    // 480 columns at 60 an inch take the full 8 inches.
    x_ = std::min(x_ + columns / d->columns_per_inch, kLineWidth);
  }

  void NinePins(const Density* d, int columns) {
    if (!d) d = FindDensity(0);
    const size_t available = std::min(size_t(columns) * 2, job_.size() - pos_);
    const auto* data = reinterpret_cast<const uint8_t*>(job_.data() + pos_);
    pos_ += available;
    ++out_.bit_image_lines;
    ++out_.bit_image_columns[columns];
    ++out_.bit_image_modes["^ nine pins"];
    PaperPage& s = Sheet();
    for (int col = 0; col < columns && size_t(col + 1) * 2 <= available; ++col) {
      const double left = x_ + col / d->columns_per_inch;
      if (left + 1 / d->columns_per_inch > right_margin_ + 1e-9) break;
      const int x0 = Px(left), x1 = std::max(x0 + 1, Px(left + 1 / d->columns_per_inch));
      // Nine bits with the top pin highest: bytes 80h 80h give 101h, the first and the ninth pin.
      const unsigned bits = unsigned(data[size_t(col) * 2]) << 1 | data[size_t(col) * 2 + 1] >> 7;
      for (int pin = 0; pin < 9; ++pin) {
        if (!(bits & (0x100u >> pin))) continue;
        const double top = y_ + pin / 72.0;
        s.Ink(x0, Py(top), x1, std::max(Py(top) + 1, Py(top + 1 / 72.0)));
        lowest_mark_ = std::max(lowest_mark_, top + 1 / 72.0);
      }
    }
    x_ = std::min(x_ + columns / d->columns_per_inch, kLineWidth);
  }

  // A view only: the caller's bytes must stay in place until Run returns.
  std::string_view job_;
  size_t pos_ = 0;
  int dpi_;
  EscPReading out_;

  PaperPage sheet_;
  bool started_ = false;
  // Lower edge of the lowest ink on the current sheet, in inches; Run cuts the last sheet by it.
  double lowest_mark_ = 0;
  double x_ = 0, y_ = 0;  // the head, in inches from column 0 and the sheet's top
  double spacing_ = 36.0 / 216;
  int pitch_ = 10;
  bool condensed_ = false, double_width_ = false, one_line_wide_ = false;
  double left_margin_ = 0, right_margin_ = kLineWidth, sheet_length_ = kSheetLength;
  int klyz_[4] = {0, 1, 2, 3};
  std::vector<int> tabs_;  // columns of the tab stops
};

}  // namespace

EscPReading ReadEscP(std::string_view job, int dpi) {
  // The limits keep sheets usable and bounded: 306 pixels wide at 36 dpi, 6120 at 720.
  return Reader(job, std::clamp(dpi, 36, 720)).Run();
}

std::string EscPReading::Summary() const {
  std::string s = PagesText(pages, "sheet");
  s += "; bit images: " + std::to_string(bit_image_lines) + " lines" +
       SizesText(bit_image_columns, "columns");
  // The keys hold the command without its "ESC ", so "K 60x72 dpi" seen three times reads ", ESC K
  // 60x72 dpi: 3".
  for (const auto& [mode, count] : bit_image_modes)
    s += ", ESC " + mode + ": " + std::to_string(count);
  s += "; line feeds: " + std::to_string(line_feeds);
  if (!line_spacings.empty()) {
    s += "; line spacing";
    for (int l : line_spacings) s += " " + std::to_string(l) + "/216";
  }
  return s + TextAndReadOverText(text_characters, unsupported);
}

}  // namespace platform
