/*
 * Turns page sources into rows of Prestel cells, joins them into a book of linked frames, and
 * turns cells into the bytes a terminal paints from. LoadPrestelBook hands the service file to
 * LoadService and the other prestel/ files to LoadFrame, and runs CheckBook last because a link
 * may name a frame from a file read later. Frame rows are compiled once, at load; service rows
 * stay as tokens and pass through CompileRow again in ServiceRow, when their field values are
 * known. Mistakes are gathered in the book's errors and do not stop the load.
 */
#include "platform/hayes/demo_prestel_book.h"

#include <algorithm>
#include <cctype>

#include "platform/hayes/demo_telesoftware.h"

namespace platform {
namespace {

constexpr char ESC = 0x1B, LF = 0x0A, VT = 0x0B, FF = 0x0C, CR = 0x0D, DC4 = 0x14, CAN = 0x18,
               RS = 0x1E;

// The letter is the byte sent after ESC. A cell stores it with the top bit set, so "red" ('A',
// 41h) is cell C1h and goes out as ESC 41h.
struct CodeName {
  const char* name;
  char letter;
};
// The serial attributes by the names page sources use.
const CodeName kCodes[] = {
    {"red", 'A'},       {"green", 'B'},    {"yellow", 'C'}, {"blue", 'D'},    {"magenta", 'E'},
    {"cyan", 'F'},      {"white", 'G'},    {"flash", 'H'},  {"steady", 'I'},  {"normal", 'L'},
    {"double", 'M'},    {"mred", 'Q'},     {"mgreen", 'R'}, {"myellow", 'S'}, {"mblue", 'T'},
    {"mmagenta", 'U'},  {"mcyan", 'V'},    {"mwhite", 'W'}, {"conceal", 'X'}, {"contiguous", 'Y'},
    {"separated", 'Z'}, {"blackbg", '\\'}, {"newbg", ']'},  {"hold", '^'},    {"release", '_'},
};

// The Prestel signs that stand where ASCII has other characters.
struct Sign {
  char32_t cp;
  uint8_t code;
};
// '#' is listed although it is ASCII, because its code here is 5Fh; 23h is the pound sign.
const Sign kSigns[] = {{U'£', 0x23}, {U'←', 0x5B}, {U'½', 0x5C}, {U'→', 0x5D},
                       {U'↑', 0x5E}, {U'#', 0x5F}, {U'—', 0x60}, {U'¼', 0x7B},
                       {U'‖', 0x7C}, {U'¾', 0x7D}, {U'÷', 0x7E}, {U'■', 0x7F}};

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s.push_back(char(cp));
  } else if (cp < 0x800) {
    // The lead byte takes the bits above the low six: '£' (A3h) gives C2h A3h.
    s.push_back(char(0xC0 | (cp >> 6)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(char(0xE0 | (cp >> 12)));
    s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(char(0xF0 | (cp >> 18)));
    s.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(char(0x80 | (cp & 0x3F)));
  }
  return s;
}

// The Prestel code of a character as a page source writes it; -1 when the set has none, with
// a hint in `why`.
int PrestelCode(char32_t cp, std::string& why) {
  // The signs are searched first, so '#' gives 5Fh before the ASCII range below can pass it
  // through as 23h.
  for (const auto& s : kSigns)
    if (s.cp == cp) return s.code;
  if (cp >= 0x20 && cp < 0x7F) {
    if (std::string("[\\]^_`{|}~").find(char(cp)) != std::string::npos) {
      // These codes show as Prestel signs, not as the ASCII character.
      static const char* shown[] = {"←", "½", "→", "↑", "#", "—", "¼", "‖", "¾", "÷"};
      // The position in this string picks the sign from `shown`, so '[' at 0 is reported as '←'.
      // Both copies of the string and the list must keep the same order.
      size_t k = std::string("[\\]^_`{|}~").find(char(cp));
      why = std::string("'") + char(cp) + "' shows as " + shown[k] +
            " on a Prestel screen; write " + shown[k] + " if that is what you want";
      return -1;
    }
    return int(cp);
  }
  why = "'" + Utf8(cp) + "' is not in the Prestel character set";
  return -1;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  // A string of nothing but blanks has no first character; returning here keeps npos out of the
  // length sum below.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Attribute cells have the top bit set, so trimming stops at them and a row holding just a colour
// code does not become empty.
void TrimTrailingSpaces(PrestelCells& c) {
  while (!c.empty() && c.back() == 0x20) c.pop_back();
}

bool HasCode(const PrestelCells& row, char letter) {
  return std::find(row.begin(), row.end(), uint8_t(0x80 | letter)) != row.end();
}

// Fields of the service rows filled with blanks, for checking them at load time.
std::string BlankField(const std::string&, int width) {
  // The blanks take up the field's whole width, so the row is measured at the length it will have
  // when sent.
  return std::string(size_t(width), ' ');
}

// A setting with a mistake is reported and skipped, leaving the earlier value; a repeated one
// overwrites it. Errors go to `errs` because `src` is const here.
void LoadService(const PageSource& src, PrestelBook& book, PageSource& errs) {
  for (const auto& d : src.directives) {
    if (d.key == "start" || d.key == "index") {
      std::string id = FrameId(d.value);
      if (id.empty()) {
        errs.Error(d.line, d.key + " wants a frame (digits and a letter), not \"" + d.value + "\"");
        continue;
      }
      (d.key == "start" ? book.start : book.index) = id;
    } else if (d.key == "header" || d.key == "header80" || d.key == "footer" ||
               d.key == "footer80") {
      if (!d.row) {
        errs.Error(d.line, d.key + " wants a row: " + d.key + " |...|");
        continue;
      }
      book.rows[d.key] = *d.row;
    } else if (d.key == "message") {
      // The row of a "message NAME |...|" line is the part after the name.
      size_t open = d.value.find('|'), close = d.value.find_last_of('|');
      std::string name = Trim(d.value.substr(0, open));
      // The npos test comes first because it also covers an empty value, on which back() must not
      // be called. Equal positions mean a single bar.
      if (open == std::string::npos || close == open || d.value.back() != '|' || name.empty() ||
          name.find(' ') != std::string::npos) {
        errs.Error(d.line, "a message is: message NAME |...|");
        continue;
      }
      std::string body = d.value.substr(open + 1, close - open - 1);
      auto row = ParseRow(body, d.line, errs);
      if (row) book.rows["message " + name] = *row;
    } else {
      errs.Error(d.line, "unknown setting \"" + d.key + "\"");
    }
  }
}

// Reads the settings first, in whatever order they come, since the header and footer decide where
// the rows go. Only a missing id or one already taken keeps the frame out of the book; with other
// errors it is still stored.
void LoadFrame(const PageSource& src, const std::string& file, PrestelBook& book,
               PageSource& errs) {
  PrestelFrame f;
  f.file = file;
  int frame_line = 0;
  for (const auto& d : src.directives) {
    const std::string& v = d.value;
    if (d.key == "frame") {
      f.id = FrameId(v);
      frame_line = d.line;
      // FrameId turns "12" into "12a", so comparing with the written text makes the file spell out
      // the letter. The completed id is kept and the frame still loads under it.
      if (f.id.empty() || f.id != v)
        errs.Error(d.line,
                   "a frame is named by its page number and letter (\"12a\"), not \"" + v + "\"");
    } else if (d.key == "title") {
      f.title = v;
    } else if (d.key == "route") {
      // For "1 12" the digit is "1" and the trimmed rest becomes "12a". Without a space the whole
      // value counts as the digit and the target is empty, which the test below refuses.
      std::string digit = v.substr(0, v.find(' '));
      std::string target = FrameId(Trim(v.substr(digit.size())));
      if (digit.size() != 1 || !std::isdigit(uint8_t(digit[0])) || target.empty()) {
        errs.Error(d.line, "a route is: route DIGIT FRAME, not \"route " + v + "\"");
        continue;
      }
      f.routes[digit[0] - '0'] = target;
    } else if (d.key == "next") {
      f.next = FrameId(v);
      if (f.next.empty()) errs.Error(d.line, "next wants a frame, not \"" + v + "\"");
    } else if (d.key == "columns") {
      if (v == "40" || v == "80")
        f.columns = v == "80" ? 80 : 40;
      else
        errs.Error(d.line, "columns is 40 or 80");
    } else if (d.key == "header" || d.key == "footer") {
      if (v != "on" && v != "off") {
        errs.Error(d.line, d.key + " is on or off");
        continue;
      }
      (d.key == "header" ? f.header : f.footer) = v == "on";
    } else if (d.key == "enquiry") {
      f.action = PrestelFrame::Action::Enquiry;
      // atoi gives 0 for text that does not begin with a number, and the range test then reports
      // it.
      f.answer_row = std::atoi(v.c_str());
      if (f.answer_row < 1 || f.answer_row > 21)
        errs.Error(d.line, "enquiry wants the row (1 to 21) its answer is written from");
    } else if (d.key == "logoff") {
      f.action = PrestelFrame::Action::LogOff;
    } else if (d.key == "switch") {
      f.action = PrestelFrame::Action::Switch;
      f.side = v;
      if (v.empty()) errs.Error(d.line, "switch wants the side to switch to (teletel, ansi)");
    } else {
      errs.Error(d.line, "unknown setting \"" + d.key + "\"");
    }
  }
  if (f.id.empty()) {
    errs.Error(1, "the file does not say which frame it is (frame 12a)");
    return;
  }
  // The file read first keeps the id, so the outcome follows the order of the files.
  if (book.frames.count(f.id)) {
    errs.Error(frame_line, "frame " + f.id + " is also in " + book.frames[f.id].file);
    return;
  }
  int first = f.header ? 2 : 1;
  int last_free = 24;
  // With a header the rows begin at 2 and 23 of them fit (24 - 2 + 1); the error is placed on
  // rows[23], the first that does not. Without a header 24 fit.
  if (int(src.rows.size()) > last_free - first + 1) {
    errs.Error(src.rows[size_t(last_free - first + 1)].line,
               "a frame has rows " + std::to_string(first) + " to 24; this one is too many");
  }
  // The limit of 24 holds even after the error above, so surplus rows are dropped and `f.rows` is
  // not indexed past its end.
  for (size_t i = 0; i < src.rows.size() && first + int(i) <= 24; ++i) {
    int r = first + int(i);
    // Passing no field function makes CompileRow refuse fields in a frame's own rows.
    CompileRow(src.rows[i], f.columns, nullptr, f.rows[r], errs);
    // A blank row becomes empty here, which the double-height check below and the footer test in
    // FrameBytes depend on.
    TrimTrailingSpaces(f.rows[r]);
  }
  // With a header, 23 source rows give 2 + 23 = 25 and reach row 24; 22 give 24, end at row 23 and
  // leave the footer on. A blank source row at 24 counts as well.
  if (first + int(src.rows.size()) > 24) f.footer = false;  // the frame writes row 24 itself
  // A double-height row shows its lower half in the row below, which must stay empty.
  for (int r = 1; r <= 24; ++r) {
    if (!HasCode(f.rows[r], 'M')) continue;
    int line = src.rows[size_t(r - first)].line;
    // With the footer on, row 24 will hold the service's text, so row 23 has no free row below it
    // either.
    if (r == 24 || (r == 23 && f.footer)) {
      errs.Error(line, "double height on the last row has no row below it for its lower half");
    } else if (r < 24 && !f.rows[r + 1].empty()) {
      errs.Error(line, "the row after a double-height row shows its lower half; leave it empty");
    }
  }
  book.frames[f.id] = std::move(f);
}

// Broken links are reported under the frame's own file, so they go straight to `book.errors`; the
// other findings go through `errs`, which carries the service file's name.
void CheckBook(PrestelBook& book, PageSource& errs) {
  auto frame_exists = [&](const std::string& id) { return book.frames.count(id) > 0; };
  if (book.start.empty() || !frame_exists(book.start))
    errs.Error(0, "the start frame \"" + book.start + "\" is not there");
  if (book.index.empty() || !frame_exists(book.index))
    errs.Error(0, "the index frame \"" + book.index + "\" is not there");
  for (const auto& [id, f] : book.frames) {
    for (int d = 0; d < 10; ++d)
      if (!f.routes[d].empty() && !frame_exists(f.routes[d]))
        book.errors.push_back(f.file + ": route " + std::to_string(d) + " goes to frame " +
                              f.routes[d] + ", which is not there");
    if (!f.next.empty() && !frame_exists(f.next))
      book.errors.push_back(f.file + ": next goes to frame " + f.next + ", which is not there");
  }
  // count looks a row up without creating it. operator[] would insert an empty row, which the
  // compile loop below would then visit.
  for (const char* name : {"header", "header80", "footer", "footer80"})
    if (!book.rows.count(name)) errs.Error(0, std::string("the service has no ") + name + " row");
  for (const char* m :
       {"entry", "not-found", "no-route", "no-next", "no-back", "enquiry-wait", "enquiry-none",
        "selector-a", "selector-b", "selector-ansi", "selector-other"})
    if (!book.rows.count(std::string("message ") + m))
      errs.Error(0, std::string("the service has no message ") + m);
  // Every service row compiles with its fields filled.
  for (const auto& [name, row] : book.rows) {
    PrestelCells cells;
    // A name containing "80", such as "footer80", is measured against 80 cells, other names
    // against 40.
    int columns = name.find("80") != std::string::npos ? 80 : 40;
    // The cells are thrown away; this call is made for the errors it reports.
    CompileRow(row, columns, BlankField, cells, errs);
  }
  if (book.rows.count("message entry")) {
    const auto& t = book.rows["message entry"].tokens;
    // RowBytes trims trailing spaces and leaves the cursor after the last cell written. With the
    // field last, that is right behind what has been filled in; text after it would push the
    // cursor further on.
    if (t.empty() || t.back().kind != SourceToken::Kind::Field || t.back().text != "entry")
      errs.Error(book.rows["message entry"].line, "the entry message ends with its {entry:N}");
  }
}

}  // namespace

std::string FrameId(const std::string& keyed) {
  std::string id = keyed;
  // A bare page number means its first frame: "12" becomes "12a", while "200b" is left as it is.
  if (!id.empty() && std::isdigit(uint8_t(id.back()))) id += 'a';
  // The length allows one to ten digits plus the letter. A lone letter or an empty string is too
  // short, and eleven digits are too long once 'a' is added.
  if (id.size() < 2 || id.size() > 11) return "";
  for (size_t i = 0; i + 1 < id.size(); ++i)
    if (!std::isdigit(uint8_t(id[i]))) return "";
  if (id.back() < 'a' || id.back() > 'z') return "";
  return id;
}

const PrestelFrame* PrestelBook::Frame(const std::string& id) const {
  auto it = frames.find(id);
  // The pointer refers to the book's own map entry, so it holds as long as the book lives and that
  // frame is not removed.
  return it == frames.end() ? nullptr : &it->second;
}

const PrestelFrame* PrestelBook::NextOf(const PrestelFrame& f) const {
  // An explicit next wins even when its frame is missing: the result is then nullptr, and the
  // following letter is not tried.
  if (!f.next.empty()) return Frame(f.next);
  // Past 'z' the increment would give a character that is no frame letter. Otherwise "12a" leads
  // to "12b", or to nullptr if the page has no such frame.
  if (f.id.back() == 'z') return nullptr;
  std::string id = f.id;
  ++id.back();
  return Frame(id);
}

// Compiling goes on after an error so that one pass reports all of a row's mistakes; `out` then
// holds what could be compiled. `mosaic` follows the mode from left to right, as the terminal
// will, and starts in text mode on each row.
bool CompileRow(const SourceRow& row, int columns, const FieldValue& fields, PrestelCells& out,
                PageSource& source) {
  out.clear();
  bool mosaic = false;
  bool ok = true;
  auto put_char = [&](char32_t cp) {
    int bits = SextantBits(cp);
    if (bits >= 0) {
      if (!mosaic) {
        source.Error(row.line, "a mosaic at column " + std::to_string(out.size() + 1) +
                                   " of a row in text mode: start mosaics with a mosaic colour "
                                   "such as {mred}");
        ok = false;
      }
      // The cell is added even after the error, which keeps the column numbers in later messages
      // right.
      out.push_back(MosaicByte(uint8_t(bits)));
      return;
    }
    std::string why;
    int code = PrestelCode(cp, why);
    if (code < 0) {
      source.Error(row.line, why);
      ok = false;
      return;
    }
    // In mosaic mode codes 40h to 5Fh still show as characters and a space is blank either way. So
    // 'A' (41h) passes, but 'a' (61h) and '1' (31h) are reported.
    if (mosaic && code != 0x20 && (code < 0x40 || code > 0x5F)) {
      source.Error(row.line, "'" + Utf8(cp) + "' at column " + std::to_string(out.size() + 1) +
                                 " shows as a mosaic: the row is in mosaic mode there (capital "
                                 "letters show through; change to a text colour for the rest)");
      ok = false;
    }
    out.push_back(uint8_t(code));
  };
  for (const auto& t : row.tokens) {
    switch (t.kind) {
      case SourceToken::Kind::Text:
        for (size_t i = 0; i < t.text.size();) put_char(NextCodePoint(t.text, i));
        break;
      case SourceToken::Kind::Code: {
        const CodeName* c = nullptr;
        for (const auto& k : kCodes)
          if (t.text == k.name) c = &k;
        if (!c) {
          source.Error(row.line, "unknown code {" + t.text + "}");
          ok = false;
          break;
        }
        // Text colours end mosaic mode and mosaic colours start it; the other attributes, such as
        // flash or hold, leave it alone. The attribute takes up a cell of its own.
        if (c->letter >= 'A' && c->letter <= 'G') mosaic = false;
        if (c->letter >= 'Q' && c->letter <= 'W') mosaic = true;
        out.push_back(uint8_t(0x80 | c->letter));
        break;
      }
      case SourceToken::Kind::Field: {
        // An empty std::function tests false; that is how LoadFrame's nullptr arrives here.
        if (!fields) {
          source.Error(row.line, "{" + t.text + ":" + std::to_string(t.width) +
                                     "} is a field of the service's rows, not of a frame");
          ok = false;
          break;
        }
        std::string v = fields(t.text, t.width);
        // Padded or cut to its width, in characters.
        std::vector<char32_t> cps;
        for (size_t i = 0; i < v.size();) cps.push_back(NextCodePoint(v, i));
        // Width counts code points, not UTF-8 bytes: "£5" is three bytes but two characters, so a
        // width of 4 adds two spaces. A longer value is cut.
        cps.resize(size_t(t.width), U' ');
        for (char32_t cp : cps) put_char(cp);
        break;
      }
      case SourceToken::Kind::Mosaic:
        // A mosaic with no sixels set is written as a plain space, which needs no mosaic mode.
        if (t.sixels && !mosaic) {
          source.Error(row.line, "a mosaic at column " + std::to_string(out.size() + 1) +
                                     " of a row in text mode: start mosaics with a mosaic colour "
                                     "such as {mred}");
          ok = false;
        }
        out.push_back(t.sixels ? MosaicByte(t.sixels) : uint8_t(0x20));
        break;
    }
  }
  // Attributes count as cells, so {red} and 40 letters make 41 and are one too many for 40
  // columns. Cutting the row keeps callers within the page width.
  if (int(out.size()) > columns) {
    source.Error(row.line, "the row has " + std::to_string(out.size()) + " cells; a page has " +
                               std::to_string(columns));
    out.resize(size_t(columns));
    ok = false;
  }
  return ok;
}

PrestelBook LoadPrestelBook(const std::vector<DemoSourceFile>& files) {
  PrestelBook book;
  bool have_service = false;
  for (const auto& file : files) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (file.path.rfind("prestel/", 0) != 0) continue;
    PageSource src = ParsePageSource(file.text, file.path);
    PageSource errs;
    errs.name = file.path;
    if (file.path == book.source_name) {
      have_service = true;
      LoadService(src, book, errs);
    } else {
      LoadFrame(src, file.path, book, errs);
    }
    // The parser's errors come before the compiler's; both lists belong to this one file.
    book.errors.insert(book.errors.end(), src.errors.begin(), src.errors.end());
    book.errors.insert(book.errors.end(), errs.errors.begin(), errs.errors.end());
  }
  PageSource errs;
  errs.name = book.source_name;
  if (!have_service) errs.Error(0, "the Prestel side has no service file");
  // This comes before CheckBook so that the links are checked against the book as this call leaves
  // it.
  AddTelesoftwareDownload(files, book);
  CheckBook(book, errs);
  book.errors.insert(book.errors.end(), errs.errors.begin(), errs.errors.end());
  return book;
}

PrestelCells ServiceRow(const PrestelBook& book, const std::string& name, int columns,
                        const FieldValue& fields) {
  PrestelCells cells;
  auto it = book.rows.find(name);
  // A missing row gives no cells, which FrameBytes treats as a blank row.
  if (it == book.rows.end()) return cells;
  // Errors are dropped here because CheckBook has compiled the row with blank fields. A character
  // in a field value that the set lacks is left out of the cells.
  PageSource ignored;
  CompileRow(it->second, columns, fields, cells, ignored);
  return cells;
}

std::string RowBytes(const PrestelCells& cells_in, int row, int columns) {
  PrestelCells cells = cells_in;
  TrimTrailingSpaces(cells);
  std::string out(1, RS);  // home
  if (row == 24)
    out += VT;  // up from row 1 is row 24
  else
    out += std::string(size_t(row - 1), LF);
  for (uint8_t c : cells) {
    if (c & 0x80) out += ESC;
    out += char(c & 0x7F);
  }
  // After a full row the cursor has already wrapped to the next one, and CAN would erase that
  // instead.
  if (int(cells.size()) < columns) out += CAN;
  return out;
}

std::string FrameBytes(const PrestelBook& book, const PrestelFrame& f, int columns_now,
                       bool first_time) {
  std::string out(1, DC4);  // no cursor while the frame paints
  // Blank rows are skipped below, not erased, so the painting counts on a clear page with the
  // cursor at home whichever branch is taken. ESC 6 is sent for an 80-column frame even when the
  // page is already that wide.
  if (f.columns == 80)
    out += std::string{ESC, '6'};
  else if (columns_now == 80)
    out += std::string{ESC, '7'};
  else
    out += FF;
  // The rows are copied so that the header and footer can be put in without changing the book's
  // frame.
  PrestelCells rows[25];
  for (int r = 1; r <= 24; ++r) rows[r] = f.rows[r];
  auto fill = [&](const std::string& field, int width) -> std::string {
    if (field != "frame") return "";
    // The id is cut to the width first, so the subtraction below cannot wrap. "12a" in a width of
    // 5 becomes two spaces and "12a".
    std::string id = f.id.substr(0, size_t(width));
    return std::string(size_t(width) - id.size(), ' ') + id;
  };
  const char* suffix = f.columns == 80 ? "80" : "";
  if (f.header) rows[1] = ServiceRow(book, std::string("header") + suffix, f.columns, fill);
  if (f.footer && rows[24].empty())
    rows[24] = ServiceRow(book, std::string("footer") + suffix, f.columns, fill);
  // Counts the empty rows since the last painted one. If row 1 is short and row 2 empty, CR LF
  // leaves the cursor on row 2 and one more LF reaches row 3.
  int blank = 0;
  for (int r = 1; r <= 24; ++r) {
    PrestelCells& cells = rows[r];
    TrimTrailingSpaces(cells);
    if (cells.empty()) {
      ++blank;
      continue;
    }
    // The cursor is at column 1 of the first blank row: go down to this one.
    if (r == 24 && blank > 2)
      out += std::string{RS, VT};
    else
      out += std::string(size_t(blank), LF);
    blank = 0;
    for (uint8_t c : cells) {
      if (c & 0x80) out += ESC;
      out += char(c & 0x7F);
    }
    // A full row wraps to the next by itself; the last row leaves the cursor where it ends.
    if (int(cells.size()) < f.columns && r < 24) out += std::string{CR, LF};
  }
  return out + (first_time && !f.first_tail.empty() ? f.first_tail : f.tail);
}

}  // namespace platform
