// The pages of the demo host's Télétel side, compiled from the page sources under teletel/ in
// data/demo (docs/demo-host.md): each page's rows as the bytes a Minitel service sends (US
// positioning, G0 text with the accents through SS2, G1 mosaics by SO/SI, attributes, runs
// shortened with REP), its service row, its input fields, the pages its keys lead to, and the
// service's messages, written in the service row.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hayes/demo_service.h"
#include "platform/hayes/page_source.h"

namespace platform {

struct TeletelField {
  std::string name;
  int row = 0, col = 0, width = 0;
};

struct TeletelPage {
  std::string id;  // the name the page is reached by: "sommaire"
  std::string title;
  std::string file;
  std::optional<SourceRow> service;           // row 0 of this page (else the service's)
  std::vector<SourceRow> rows;                // rows 1..24 (an empty row has no tokens)
  std::vector<TeletelField> fields;           // input fields, in the order Envoi goes through them
  std::map<std::string, std::string> routes;  // a choice typed in field "choix" -> page
  std::string suite, retour, guide, envoi;    // where the keys lead ("" the service's way)
  std::string side;                           // switch: choosing the page switches to SIDE
  bool logoff = false;                        // the host clears the line once it is sent
};

struct TeletelBook {
  std::map<std::string, TeletelPage> pages;
  std::string start, index, guide, goodbye;   // the pages the service itself leads to
  std::optional<SourceRow> service;           // row 0 of a page that has none of its own
  std::map<std::string, SourceRow> messages;  // written in the service row
  std::set<std::string> masked;               // fields whose characters are not shown
  std::vector<std::string> errors;

  const TeletelPage* Page(const std::string& id) const;
};

// Compiles the files under teletel/. Whatever does not compile is listed in `errors`.
TeletelBook LoadTeletelBook(const std::vector<DemoSourceFile>& files);

// What the user has typed into the fields so far, by field name.
using FieldValues = std::map<std::string, std::string>;

// The bytes that show a page on a Minitel: a cleared page, its service row, its rows, and the
// cursor on at its first field. A field shows its value (a masked one in a concealed zone),
// or dots where the user is to type.
std::string TeletelPageBytes(const TeletelBook& book, const TeletelPage& page,
                             const FieldValues& values);
// A message of the service written in the service row; the cursor goes back to the page.
std::string TeletelMessageBytes(const TeletelBook& book, const std::string& name);
// The bytes of a field with `text` typed so far (dots after it), the cursor after the text.
std::string TeletelFieldBytes(const TeletelField& field, const std::string& text, bool masked);

}  // namespace platform
