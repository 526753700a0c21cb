// implementation of `demo_teletel_book.h`.
#include "platform/hayes/demo_teletel_book.h"

#include <cctype>
#include <sstream>

#include "platform/video/video.h"

namespace platform {
namespace {

// On a Minitel SO and SI select mosaics and text, SS2 takes the next character from the
// supplementary set, DC2 repeats the last character, US positions the cursor, CAN clears to the
// end of the row, and DC1 and DC4 show and hide the cursor.
constexpr char ESC = 0x1B, LF = 0x0A, FF = 0x0C, SO = 0x0E, SI = 0x0F, DC1 = 0x11, DC2 = 0x12,
               DC4 = 0x14, CAN = 0x18, SS2 = 0x19, US = 0x1F;

// The mode a code belongs to. CompileRow switches the row to that mode before it sends the code;
// Any leaves the mode as it is.
enum class Scope { Any, Text, Mosaic };
// What a code does to the character size. Keep leaves it alone, High doubles the height, Wide the
// width and Big both.
enum class Size { Keep, Normal, High, Wide, Big };

// The final byte alone does not identify a code: 'Z' is underline in text and separated in
// mosaics, so the scope has to put the row in the right mode first.
struct CodeName {
  const char* name;
  char final;  // the byte after ESC
  Scope scope;
  Size size;
};
// The attributes by the names Télétel page sources use.
const CodeName kCodes[] = {
    {"black", '@', Scope::Any, Size::Keep},        {"red", 'A', Scope::Any, Size::Keep},
    {"green", 'B', Scope::Any, Size::Keep},        {"yellow", 'C', Scope::Any, Size::Keep},
    {"blue", 'D', Scope::Any, Size::Keep},         {"magenta", 'E', Scope::Any, Size::Keep},
    {"cyan", 'F', Scope::Any, Size::Keep},         {"white", 'G', Scope::Any, Size::Keep},
    {"flash", 'H', Scope::Any, Size::Keep},        {"steady", 'I', Scope::Any, Size::Keep},
    {"normal", 'L', Scope::Text, Size::Normal},    {"double", 'M', Scope::Text, Size::High},
    {"wide", 'N', Scope::Text, Size::Wide},        {"size", 'O', Scope::Text, Size::Big},
    {"bgblack", 'P', Scope::Any, Size::Keep},      {"bgred", 'Q', Scope::Any, Size::Keep},
    {"bggreen", 'R', Scope::Any, Size::Keep},      {"bgyellow", 'S', Scope::Any, Size::Keep},
    {"bgblue", 'T', Scope::Any, Size::Keep},       {"bgmagenta", 'U', Scope::Any, Size::Keep},
    {"bgcyan", 'V', Scope::Any, Size::Keep},       {"bgwhite", 'W', Scope::Any, Size::Keep},
    {"conceal", 'X', Scope::Any, Size::Keep},      {"reveal", '_', Scope::Any, Size::Keep},
    {"underline", 'Z', Scope::Text, Size::Keep},   {"nounderline", 'Y', Scope::Text, Size::Keep},
    {"separated", 'Z', Scope::Mosaic, Size::Keep}, {"contiguous", 'Y', Scope::Mosaic, Size::Keep},
    {"inverse", ']', Scope::Text, Size::Keep},     {"noinverse", '\\', Scope::Text, Size::Keep},
};

// Letters with an accent, written as SS2, the accent and the letter.
struct Accented {
  char32_t cp;
  char accent, letter;
};
// An "é" goes out as SS2, 'B', 'e': three bytes for one cell, which is why columns are counted
// apart from bytes.
const Accented kAccented[] = {
    {U'à', 'A', 'a'}, {U'â', 'C', 'a'}, {U'ä', 'H', 'a'}, {U'é', 'B', 'e'}, {U'è', 'A', 'e'},
    {U'ê', 'C', 'e'}, {U'ë', 'H', 'e'}, {U'î', 'C', 'i'}, {U'ï', 'H', 'i'}, {U'ô', 'C', 'o'},
    {U'ö', 'H', 'o'}, {U'ù', 'A', 'u'}, {U'û', 'C', 'u'}, {U'ü', 'H', 'u'}, {U'ç', 'K', 'c'}};
// Signs of the supplementary set (SS2 and one byte) and of G0 where ASCII has others.
struct Sign {
  char32_t cp;
  char g2;  // 0: the G0 byte in `g0`
  char g0;
};
// TextBytes searches this table before it looks at plain ASCII. The up arrow, for example, is the
// single byte 0x5E, the code that ASCII gives to "^".
const Sign kSigns[] = {{U'£', '#', 0},  {U'§', '\'', 0}, {U'°', '0', 0}, {U'±', '1', 0},
                       {U'÷', '8', 0},  {U'œ', 'z', 0},  {U'Œ', 'j', 0}, {U'ß', '{', 0},
                       {U'←', ',', 0},  {U'→', '.', 0},  {U'↓', '/', 0}, {U'↑', 0, 0x5E},
                       {U'—', 0, 0x60}, {U'‾', 0, 0x7E}};

// Strips spaces and tabs only. A string of nothing else gives an empty one, and the early return
// keeps npos out of the arithmetic.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The casts matter: a byte above 0x7F could be a negative char, which islower and isdigit do not
// accept.
bool ValidId(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!(std::islower(uint8_t(c)) || std::isdigit(uint8_t(c)) || c == '-')) return false;
  return true;
}

// The bytes of a character of text; empty when the set has none, with the reason in `why`.
std::string TextBytes(char32_t cp, std::string& why) {
  for (const auto& a : kAccented)
    if (a.cp == cp) return std::string{SS2, a.accent, a.letter};
  for (const auto& s : kSigns)
    if (s.cp == cp) return s.g2 ? std::string{SS2, s.g2} : std::string(1, s.g0);
  if (cp >= 0x20 && cp < 0x7F) {
    // These three codes exist on the terminal but show other signs, so they are refused with a
    // hint. The author of a page gets the sign by writing it itself, which kSigns then finds.
    if (cp == '^' || cp == '`' || cp == '~') {
      static const char* shown[] = {"↑", "—", "‾"};
      const int k = cp == '^' ? 0 : cp == '`' ? 1 : 2;
      why = std::string("'") + char(cp) + "' shows as " + shown[k] + " on a Minitel; write " +
            shown[k] + " if that is what you want";
      return "";
    }
    return std::string(1, char(cp));
  }
  why = "'" + Utf8(cp) + "' is not in the Minitel's character sets";
  return "";
}

// A row's bytes as units: a character (which REP may repeat) or anything else.
struct Unit {
  // The bytes of one unit stay together, so an accented letter or an escape pair is not split when
  // runs are counted.
  std::string bytes;
  bool character;
};

// Runs of four or more of the same one-byte character become the character and a repetition.
std::string Joined(const std::vector<Unit>& units) {
  std::string out;
  for (size_t i = 0; i < units.size();) {
    // Counts the equal units from i on. Only single-byte characters extend a run; a control unit
    // between two equal characters ends it, since it may change how the second one looks.
    size_t n = 1;
    while (units[i].character && units[i].bytes.size() == 1 && i + n < units.size() &&
           units[i + n].character && units[i + n].bytes == units[i].bytes)
      ++n;
    out += units[i].bytes;
    size_t left = n - 1;
    // A repetition costs two bytes, so a run of four shrinks to three bytes while a run of three
    // would gain nothing.
    if (n >= 4) {
      while (left > 0) {
        // The count is sent as 0x40 plus at most 63, which ends at 0x7F; a longer run takes
        // further pairs. Forty spaces become a space, DC2 and 0x67, for 39 repeats.
        const size_t k = std::min<size_t>(left, 63);
        out += std::string{DC2, char(0x40 + k)};
        left -= k;
      }
    } else {
      for (size_t k = 0; k < left; ++k) out += units[i].bytes;
    }
    i += n;
  }
  return out;
}

// The result of CompileRow. The fields hold positions counted from column 1, and double_height is
// set once a character is really written at such a size, not by the code alone.
struct CompiledRow {
  std::string bytes;
  std::vector<TeletelField> fields;
  bool double_height = false;
};

// How a field shows: its value (a masked value concealed from a space to the end of the row),
// and dots after it in a field the user types into.
void FieldUnits(const SourceToken& t, bool mosaic_mode, const FieldValues& values, bool masked,
                bool input, std::vector<Unit>& units) {
  // A field is text, so a row in mosaics has to go back first. CompileRow clears its own mosaic
  // flag after the call to match.
  if (mosaic_mode) units.push_back({std::string(1, SI), false});
  auto it = values.find(t.text);
  const std::string value = it == values.end() ? "" : it->second.substr(0, size_t(t.width));
  // On a Minitel, conceal takes effect at a space, so one is sent right after the code. It counts
  // as the first of the field's cells, which leaves width minus one for the value.
  if (masked && !input) {
    units.push_back({std::string{ESC, 'X'}, false});
    units.push_back({" ", false});
    for (int i = 0; i < t.width - 1; ++i)
      units.push_back({i < int(value.size()) ? std::string(1, value[size_t(i)]) : " ", true});
    return;
  }
  // An input field shows dots where the user is to type; a field that only shows a value is
  // padded with spaces.
  for (int i = 0; i < t.width; ++i) {
    // With width 4 and the value "ab", an input field shows "ab..", a masked input "**.." and a
    // field for display "ab" and two spaces.
    const bool typed = i < int(value.size());
    const std::string rest = input ? "." : " ";
    units.push_back({typed ? (masked ? "*" : std::string(1, value[size_t(i)])) : rest, true});
  }
}

// One row (row 0 is the service row) as the bytes that write it from column 1.
bool CompileRow(const SourceRow& row, int row_number, const FieldValues& values,
                const std::set<std::string>& masked, const std::set<std::string>& inputs,
                PageSource& source, CompiledRow& out) {
  // Mode and size start as text at normal size because the US that positions each row resets the
  // terminal to that.
  std::vector<Unit> units;
  bool mosaic = false;
  Size size = Size::Normal;
  int col = 1;
  const int last = row_number == 0 ? 39 : 40;
  auto advance = [&](int cells) {
    col += cells;
    // col is the next free column, so a row of 40 cells that is exactly full ends at 41 and
    // passes; one cell more is an error.
    if (col > last + 1) {
      source.Error(row.line, "the row is wider than the page (" + std::to_string(last) + " cells)");
      return false;
    }
    return true;
  };
  for (const SourceToken& t : row.tokens) {
    switch (t.kind) {
      case SourceToken::Kind::Code: {
        const CodeName* code = nullptr;
        for (const auto& c : kCodes)
          if (t.text == c.name) code = &c;
        if (!code) {
          source.Error(row.line, "unknown code {" + t.text + "}");
          return false;
        }
        // A code of one mode puts the row in that mode.
        if (code->scope == Scope::Mosaic && !mosaic) {
          if (row_number == 0) {
            source.Error(row.line, "the service row holds text only");
            return false;
          }
          units.push_back({std::string(1, SO), false});
          mosaic = true;
        } else if (code->scope == Scope::Text && mosaic) {
          units.push_back({std::string(1, SI), false});
          mosaic = false;
        }
        // The size is remembered for the characters that follow, where it decides how many cells
        // they take, and for the check on fields.
        if (code->size != Size::Keep) {
          if (row_number == 0 && code->size != Size::Normal) {
            source.Error(row.line, "the service row has one size of characters");
            return false;
          }
          size = code->size;
        }
        units.push_back({std::string{ESC, code->final}, false});
        break;
      }
      case SourceToken::Kind::Text:
        for (size_t i = 0; i < t.text.size();) {
          const char32_t cp = NextCodePoint(t.text, i);
          // A mosaic written directly in the text is recognised by a result of zero or more. It
          // switches the row to mosaics by itself, without a code in the source.
          const int bits = SextantBits(cp);
          if (bits >= 0) {
            if (row_number == 0) {
              source.Error(row.line, "the service row holds text only");
              return false;
            }
            if (!mosaic) units.push_back({std::string(1, SO), false});
            mosaic = true;
            units.push_back({std::string(1, char(MosaicByte(uint8_t(bits)))), true});
            if (!advance(1)) return false;
            continue;
          }
          // A character of text after mosaics brings the row back to text in the same way, so a
          // source may mix the two freely.
          std::string why;
          const std::string bytes = TextBytes(cp, why);
          if (bytes.empty()) {
            source.Error(row.line, why);
            return false;
          }
          if (mosaic) units.push_back({std::string(1, SI), false});
          mosaic = false;
          units.push_back({bytes, true});
          // A wide character takes two cells, except in column 40 where just one is left. In
          // column 39 it fills the row exactly.
          const bool wide = (size == Size::Wide || size == Size::Big) && col < 40;
          if (size == Size::High || size == Size::Big) out.double_height = true;
          if (!advance(wide ? 2 : 1)) return false;
        }
        break;
      case SourceToken::Kind::Mosaic:
        if (row_number == 0) {
          source.Error(row.line, "the service row holds text only");
          return false;
        }
        if (!mosaic) units.push_back({std::string(1, SO), false});
        mosaic = true;
        units.push_back({std::string(1, char(MosaicByte(t.sixels))), true});
        if (!advance(1)) return false;
        break;
      case SourceToken::Kind::Field: {
        // A field's place is kept as a column and a count of cells, and TeletelFieldBytes later
        // redraws it at normal size, so another size here would not match.
        if (size != Size::Normal) {
          source.Error(row.line, "a field is written at normal size");
          return false;
        }
        const bool input = inputs.count(t.text) != 0;
        // The column is taken before advance moves it, so it is where the field begins. Display
        // fields are recorded as well; LoadPage picks out the inputs.
        out.fields.push_back({t.text, row_number, col, t.width});
        FieldUnits(t, mosaic, values, masked.count(t.text) != 0, input, units);
        mosaic = false;
        if (!advance(t.width)) return false;
        break;
      }
    }
  }
  // Reached only when the whole row is good. After a failure the bytes are not set, though fields
  // may hold those found so far.
  out.bytes = Joined(units);
  return true;
}

// Row 5, column 12 gives US, 'E', 'L'. Rows count from 0, the service row, and columns from 1.
std::string Positioned(int row, int col) {
  return std::string{US, char(0x40 + row), char(0x40 + col)};
}

// CAN wipes what is left of an earlier, longer text. LF leaves the service row and puts the cursor
// back where it was on the page, so a message does not disturb a field being typed.
std::string ServiceRowBytes(const std::string& body) {
  return std::string{US, '@', 'A'} + body + CAN + LF;
}

// LoadPage stores only input fields in the page, so their names are the set CompileRow needs to
// draw them with dots or stars.
std::set<std::string> InputsOf(const TeletelPage& page) {
  std::set<std::string> s;
  for (const auto& f : page.fields) s.insert(f.name);
  return s;
}

// LoadTeletelBook passes the same object as src and errs. That works as long as reporting an error
// leaves the directives being walked here alone.
void LoadService(const PageSource& src, TeletelBook& book, PageSource& errs) {
  for (const auto& d : src.directives) {
    if (d.key == "start" || d.key == "index" || d.key == "guide" || d.key == "goodbye") {
      if (!ValidId(d.value)) {
        errs.Error(d.line, d.key + " wants a page name, not \"" + d.value + "\"");
        continue;
      }
      (d.key == "start"   ? book.start
       : d.key == "index" ? book.index
       : d.key == "guide" ? book.guide
                          : book.goodbye) = d.value;
    } else if (d.key == "service") {
      if (!d.row)
        errs.Error(d.line, "service wants a row: service |...|");
      else
        book.service = *d.row;
    } else if (d.key == "masked") {
      std::istringstream names(d.value);
      std::string n;
      while (names >> n) book.masked.insert(n);
    } else if (d.key == "message") {
      const size_t open = d.value.find('|'), close = d.value.find_last_of('|');
      const std::string name = Trim(d.value.substr(0, open));
      // The test for a missing bar comes first, so back() is not called on an empty value. The row
      // runs from the first bar to the last, and bars between them stay part of it.
      if (open == std::string::npos || close == open || d.value.back() != '|' || name.empty() ||
          name.find(' ') != std::string::npos) {
        errs.Error(d.line, "a message is: message NAME |...|");
        continue;
      }
      auto row = ParseRow(d.value.substr(open + 1, close - open - 1), d.line, errs);
      if (row) book.messages[name] = *row;
    } else {
      errs.Error(d.line, "unknown setting \"" + d.key + "\"");
    }
  }
}

void LoadPage(const PageSource& src, const std::string& file, TeletelBook& book, PageSource& errs) {
  TeletelPage p;
  p.file = file;
  std::vector<std::string> inputs;
  for (const auto& d : src.directives) {
    const std::string& v = d.value;
    // A bad name is reported and the target keeps what it had.
    auto page_name = [&](std::string& into) {
      if (ValidId(v))
        into = v;
      else
        errs.Error(d.line, d.key + " wants a page name, not \"" + v + "\"");
    };
    if (d.key == "page") {
      page_name(p.id);
    } else if (d.key == "title") {
      p.title = v;
    } else if (d.key == "service") {
      if (!d.row)
        errs.Error(d.line, "service wants a row: service |...|");
      else
        p.service = *d.row;
    } else if (d.key == "input") {
      // The order of the names is kept, as it becomes the order in which the fields are typed.
      std::istringstream names(v);
      std::string n;
      while (names >> n) inputs.push_back(n);
    } else if (d.key == "route") {
      // Without a space the whole value is the choice and the target is empty, which ValidId
      // refuses. "1 news" gives the choice "1" and the page "news".
      const std::string choice = v.substr(0, v.find(' '));
      const std::string target = Trim(v.substr(choice.size()));
      if (choice.empty() || choice.size() > 2 || !ValidId(target)) {
        errs.Error(d.line, "a route is: route CHOICE PAGE, not \"route " + v + "\"");
        continue;
      }
      p.routes[choice] = target;
    } else if (d.key == "suite") {
      page_name(p.suite);
    } else if (d.key == "retour") {
      page_name(p.retour);
    } else if (d.key == "guide") {
      page_name(p.guide);
    } else if (d.key == "envoi") {
      page_name(p.envoi);
    } else if (d.key == "switch") {
      if (v.empty()) errs.Error(d.line, "switch wants the side to switch to (prestel, ansi)");
      p.side = v;
    } else if (d.key == "logoff") {
      p.logoff = true;
    } else if (d.key == "masked") {
      // These names go into the set of the whole book, so a field of that name is masked on other
      // pages too.
      std::istringstream names(v);
      std::string n;
      while (names >> n) book.masked.insert(n);
    } else {
      errs.Error(d.line, "unknown setting \"" + d.key + "\"");
    }
  }
  // The book finds pages by their id, so a file without one cannot be stored and is left out after
  // its error.
  if (p.id.empty()) {
    errs.Error(1, "the file does not say which page it is (page NAME)");
    return;
  }
  // The error points at the 25th row, and the rows from there on are dropped before compiling.
  if (src.rows.size() > 24) errs.Error(src.rows[24].line, "a page has 24 rows");
  p.rows.assign(src.rows.begin(), src.rows.begin() + std::min<size_t>(src.rows.size(), 24));
  // The rows are compiled once here, to find what is wrong and where the fields are.
  const std::set<std::string> input_set(inputs.begin(), inputs.end());
  std::vector<TeletelField> found;
  for (size_t r = 0; r < p.rows.size(); ++r) {
    CompiledRow c;
    // Compiled without values, since a field takes its declared width whatever it holds. A bad row
    // is skipped so that the rest are still checked.
    if (!CompileRow(p.rows[r], int(r) + 1, {}, book.masked, input_set, errs, c)) continue;
    if (c.double_height && (r == 0 || !p.rows[r - 1].tokens.empty()))
      errs.Error(p.rows[r].line, r == 0 ? "no double height in row 1: the row above it is the "
                                          "service row"
                                        : "the row above a double-height row is its upper half: "
                                          "leave it empty");
    found.insert(found.end(), c.fields.begin(), c.fields.end());
  }
  // The fields follow the input settings and not their place on the page. A name that stands in
  // the rows twice gives two fields.
  for (const std::string& name : inputs) {
    bool there = false;
    for (const auto& f : found)
      if (f.name == name) {
        p.fields.push_back(f);
        there = true;
      }
    if (!there) errs.Error(1, "input " + name + ": the page has no field {" + name + ":N}");
  }
  // The Télétel side looks up the route under "choix" once the last field has been sent, so the
  // choice has to be in by then.
  if (!p.routes.empty() && (p.fields.empty() || p.fields.back().name != "choix"))
    errs.Error(1, "a page with routes takes the choice in its last input field, {choix:N}");
  if (book.pages.count(p.id)) errs.Error(1, "page " + p.id + " is there twice");
  book.pages[p.id] = std::move(p);
}

}  // namespace

// Null for an unknown name, the empty one included. The pointer goes into the book and is of no
// use once the book is gone.
const TeletelPage* TeletelBook::Page(const std::string& id) const {
  auto it = pages.find(id);
  return it == pages.end() ? nullptr : &it->second;
}

// Links between pages are checked only after all files are loaded, because a page may name one
// that comes later. A book with errors is returned all the same, so the caller has to look at its
// errors before showing pages.
TeletelBook LoadTeletelBook(const std::vector<DemoSourceFile>& files) {
  TeletelBook book;
  const std::string prefix = "teletel/";
  // The service file first: it names the masked fields the pages are compiled with.
  std::vector<const DemoSourceFile*> ordered;
  // The service file goes to the front wherever it stands in the list; the other files under the
  // prefix keep their order, and the rest are passed over.
  for (const auto& f : files)
    if (f.path == prefix + "service.txt")
      ordered.insert(ordered.begin(), &f);
    else if (f.path.rfind(prefix, 0) == 0)
      ordered.push_back(&f);
  bool have_service = false;
  for (const DemoSourceFile* f : ordered) {
    PageSource src = ParsePageSource(f->text, f->path);
    if (f->path == prefix + "service.txt") {
      have_service = true;
      LoadService(src, book, src);
    } else {
      LoadPage(src, f->path, book, src);
    }
    book.errors.insert(book.errors.end(), src.errors.begin(), src.errors.end());
  }
  const std::string svc = prefix + "service.txt";
  if (!have_service) book.errors.push_back(svc + ": missing");
  // Skipped when the service file is missing, since one error already says so and these names
  // could not have been set.
  for (const auto& [name, id] : {std::pair<const char*, const std::string&>{"start", book.start},
                                 {"index", book.index},
                                 {"guide", book.guide},
                                 {"goodbye", book.goodbye}})
    if (have_service && !book.Page(id))
      book.errors.push_back(svc + ": " + name + " " +
                            (id.empty() ? "is not set" : id + " is not a page"));
  // The service row and the messages are compiled here for their errors alone; the bytes are made
  // again when they are sent.
  PageSource check;
  check.name = svc;
  CompiledRow ignored;
  if (book.service) CompileRow(*book.service, 0, {}, book.masked, {}, check, ignored);
  for (const auto& [name, row] : book.messages) CompileRow(row, 0, {}, {}, {}, check, ignored);
  book.errors.insert(book.errors.end(), check.errors.begin(), check.errors.end());
  for (auto& entry : book.pages) {
    const TeletelPage& p = entry.second;
    PageSource page_check;
    page_check.name = p.file;
    if (p.service) CompileRow(*p.service, 0, {}, book.masked, {}, page_check, ignored);
    // An empty target means the setting is absent, which is allowed.
    auto target = [&](const std::string& what, const std::string& to) {
      if (!to.empty() && !book.Page(to))
        book.errors.push_back(p.file + ": " + what + " " + to + " is not a page");
    };
    for (const auto& [choice, to] : p.routes) target("route " + choice, to);
    target("suite", p.suite);
    target("retour", p.retour);
    target("guide", p.guide);
    target("envoi", p.envoi);
    book.errors.insert(book.errors.end(), page_check.errors.begin(), page_check.errors.end());
  }
  return book;
}

std::string TeletelPageBytes(const TeletelBook& book, const TeletelPage& page,
                             const FieldValues& values) {
  // The same rows were compiled at load time, so their errors are already in the book and need no
  // second report.
  PageSource ignored;
  // FF clears the screen and DC4 hides the cursor while the page is drawn. It is shown again below
  // only if the page has a field to type in.
  std::string out{FF, DC4};
  // A page's own service row replaces the book's; with neither, the row is not written.
  const std::optional<SourceRow>& service = page.service ? page.service : book.service;
  if (service) {
    CompiledRow c;
    CompileRow(*service, 0, values, book.masked, {}, ignored, c);
    out += ServiceRowBytes(c.bytes);
  }
  const std::set<std::string> inputs = InputsOf(page);
  for (size_t r = 0; r < page.rows.size(); ++r) {
    // The screen has just been cleared, so an empty row needs no bytes.
    if (page.rows[r].tokens.empty()) continue;
    CompiledRow c;
    if (!CompileRow(page.rows[r], int(r) + 1, values, book.masked, inputs, ignored, c)) continue;
    out += Positioned(int(r) + 1, 1) + c.bytes;
  }
  // The cursor ends behind what the first field already holds: for a field at column 10 with the
  // value "ab" that is column 12.
  if (!page.fields.empty()) {
    const TeletelField& f = page.fields.front();
    auto it = values.find(f.name);
    const int typed = it == values.end() ? 0 : std::min<int>(int(it->second.size()), f.width);
    out += Positioned(f.row, f.col + typed) + DC1;
  }
  return out;
}

// An unknown name gives no bytes at all, so the page stays as it is.
std::string TeletelMessageBytes(const TeletelBook& book, const std::string& name) {
  auto it = book.messages.find(name);
  if (it == book.messages.end()) return "";
  PageSource ignored;
  CompiledRow c;
  CompileRow(it->second, 0, {}, {}, {}, ignored, c);
  return ServiceRowBytes(c.bytes);
}

// Redraws the whole field so that deleted characters turn back into dots, then returns to the end
// of the text. Width 6 with "ab" gives "ab...." and the cursor two columns after the start. The
// max keeps the padding from going below zero when the text is longer than the field.
std::string TeletelFieldBytes(const TeletelField& field, const std::string& text, bool masked) {
  const std::string shown = masked ? std::string(text.size(), '*') : text;
  return Positioned(field.row, field.col) + shown +
         std::string(size_t(std::max<int>(field.width - int(text.size()), 0)), '.') +
         Positioned(field.row, field.col + int(text.size()));
}

}  // namespace platform
