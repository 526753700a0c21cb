// The frames of the demo host's Prestel side, compiled from the page sources under prestel/ in
// data/demo (docs/demo-host.md): each frame's 24 rows as cells (a character, or 80h + the
// letter of a serial attribute), its routes, and the service's header, navigation line and
// system messages; and the bytes that put a frame or a message on a Prestel terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/hayes/demo_service.h"
#include "platform/hayes/page_source.h"

namespace platform {

// One cell of a Prestel row: a character (below 80h) or a serial attribute (80h + the byte
// that follows ESC).
using PrestelCells = std::vector<uint8_t>;

struct PrestelFrame {
  std::string id;  // page number and frame letter: "0a", "200b"
  std::string title;
  std::string file;
  int columns = 40;
  bool header = true;      // row 1 is the service's header row
  bool footer = true;      // row 24 is the service's navigation line, unless the frame fills it
  std::string routes[10];  // choice digit -> frame id ("" none)
  std::string next;        // where # goes ("" the next frame letter of the page, if any)
  enum class Action { None, Enquiry, LogOff, Switch } action = Action::None;
  std::string side;       // Switch: the side the terminal is switched to
  int answer_row = 0;     // Enquiry: the first row of the answer
  PrestelCells rows[25];  // rows 1..24 of the body (header and footer not included)
  // Bytes sent after the rows (a telesoftware frame); `first_tail`, when set, instead the
  // first time the frame is sent in a call.
  std::string tail, first_tail;
};

struct PrestelBook {
  std::map<std::string, PrestelFrame> frames;
  std::string start;  // the frame a call begins with
  std::string index;  // *0# and a return from another side
  // Rows of the service with fields in them: "header", "header80", "footer", "footer80", and
  // the system messages "message NAME".
  std::map<std::string, SourceRow> rows;
  std::vector<std::string> errors;
  std::string source_name = "prestel/service.txt";

  const PrestelFrame* Frame(const std::string& id) const;
  // The frame # goes to from `f`, or nullptr.
  const PrestelFrame* NextOf(const PrestelFrame& f) const;
};

// Compiles the files under prestel/. Whatever does not compile is listed in `errors`.
PrestelBook LoadPrestelBook(const std::vector<DemoSourceFile>& files);

// A frame id as keyed: "12" is frame "12a"; empty when it is not digits and a letter.
std::string FrameId(const std::string& keyed);

// The value of a field of a service row (the row's name, the field's name, its width).
using FieldValue = std::function<std::string(const std::string& field, int width)>;

// A source row as Prestel cells; false (with the reason in `source`) when it does not compile.
bool CompileRow(const SourceRow& row, int columns, const FieldValue& fields, PrestelCells& out,
                PageSource& source);

// The bytes that show a frame on a terminal whose page is `columns_now` wide; `first_time`: the
// frame has not been sent in this call yet.
std::string FrameBytes(const PrestelBook& book, const PrestelFrame& frame, int columns_now,
                       bool first_time = false);

// Cells of a service row (header, footer, message) with its fields filled.
PrestelCells ServiceRow(const PrestelBook& book, const std::string& name, int columns,
                        const FieldValue& fields);
// The bytes that write cells over row `row` of the page (40 or 80 columns), the rest of the
// row erased; the cursor ends after the last cell that is not a trailing space.
std::string RowBytes(const PrestelCells& cells, int row, int columns);

}  // namespace platform
