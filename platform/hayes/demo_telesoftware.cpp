/*
 * Reads a small settings file, cuts a data file into blocks and puts one viewdata frame for each
 * block into the book, behind an intro frame that is already there. ReadDescription fills a
 * Description, and AddTelesoftwareDownload checks it against the sources and the book before it
 * changes the intro. Errors collect in a local PageSource beside those of the parse, and finish
 * copies both lists to the book when the function leaves. The status rows are compiled once as a
 * trial, so the loop that builds the frames can ignore their errors.
 */
#include "platform/hayes/demo_telesoftware.h"

#include <cstdlib>

#include "platform/hayes/page_source.h"
#include "platform/hayes/telesoftware_frames.h"

namespace platform {
namespace {

namespace ts = telesoftware;

constexpr char ESC = 0x1B, VT = 0x0B, LF = 0x0A, CR = 0x0D, CAN = 0x18, RS = 0x1E;
// A data frame's telesoftware bytes fill rows 2 to 23 at most (ESC ">" and ESC "?" take a
// cell each).
constexpr size_t kDataCells = 22 * 40;
// Bounds both the block and the damage setting, which share one branch in ReadDescription.
constexpr int kMaxBlock = 1024;

// The two row pointers point into the directives of the parsed source, so that PageSource must
// outlive this and its directives must not change meanwhile.
struct Description {
  std::string intro, done, stopped, file, data, title;
  int block = 256;
  // Blocks are numbered from 1, so 0 matches none and no damaged copy is made.
  int damage = 0;
  std::string repeat = "*00", error = "*00", next = "_";
  const SourceRow* status = nullptr;
  const SourceRow* last = nullptr;
};

// The first file whose path is exactly equal wins. The pointer goes into the list the caller
// holds; null means no such file.
const std::string* SourceText(const std::vector<DemoSourceFile>& files, const std::string& path) {
  for (const auto& f : files)
    if (f.path == path) return &f.text;
  return nullptr;
}

// Carries on after a bad setting so that one run lists as many errors as possible. The result is
// false if the parse or this pass found anything. When a key is repeated the later value replaces
// the earlier.
bool ReadDescription(const PageSource& src, Description& d, PageSource& errs) {
  for (const auto& dir : src.directives) {
    const std::string& v = dir.value;
    auto frame = [&](std::string& out) {
      // A value that is no frame empties the target even if an earlier line had set it, so the
      // check for missing settings below reports it too.
      out = FrameId(v);
      if (out.empty()) errs.Error(dir.line, dir.key + " wants a frame, not \"" + v + "\"");
    };
    if (dir.key == "intro") {
      frame(d.intro);
    } else if (dir.key == "done") {
      frame(d.done);
    } else if (dir.key == "stopped") {
      frame(d.stopped);
    } else if (dir.key == "file") {
      d.file = v;
    } else if (dir.key == "data") {
      d.data = v;
    } else if (dir.key == "title") {
      d.title = v;
    } else if (dir.key == "block" || dir.key == "damage") {
      const int n = std::atoi(v.c_str());
      const int low = dir.key == "block" ? 1 : 0;
      // Turning the number back into text catches what atoi lets through: "12x" and "012" both
      // read as 12, but neither equals "12".
      if (n < low || n > kMaxBlock || std::to_string(n) != v) {
        errs.Error(dir.line, dir.key + " wants a number from " + std::to_string(low) + " to " +
                                 std::to_string(kMaxBlock));
        continue;
      }
      (dir.key == "block" ? d.block : d.damage) = n;
    } else if (dir.key == "reply-repeat" || dir.key == "reply-error" || dir.key == "reply-next") {
      // This is only a first limit in bytes; AddTelesoftwareDownload later holds the three replies
      // and the file name, framed together, to one row.
      if (v.empty() || v.size() > 80) {
        errs.Error(dir.line, dir.key + " wants the keys the terminal sends (1 to 80 of them)");
        continue;
      }
      (dir.key == "reply-repeat" ? d.repeat : dir.key == "reply-error" ? d.error : d.next) = v;
    } else if (dir.key == "status" || dir.key == "last") {
      if (!dir.row) {
        errs.Error(dir.line, dir.key + " wants a row: " + dir.key + " |...|");
        continue;
      }
      (dir.key == "status" ? d.status : d.last) = &*dir.row;
    } else {
      errs.Error(dir.line, "unknown setting \"" + dir.key + "\"");
    }
  }
  bool ok = src.errors.empty();
  // These five settings are required. The others have defaults or may stay unset.
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"intro", &d.intro},
                                   {"done", &d.done},
                                   {"stopped", &d.stopped},
                                   {"file", &d.file},
                                   {"data", &d.data}}) {
    if (value->empty()) {
      errs.Error(0, std::string("the download has no ") + key);
      ok = false;
    }
  }
  return ok && errs.errors.empty();
}

// The fields of a data frame's bottom row: its block, and how many there are.
FieldValue Fields(int block, int total) {
  // Numbers are set to the right: block 7 in a field of width 3 gives two spaces and "7". A number
  // wider than the field comes back whole, and an unknown field name gives spaces.
  return [block, total](const std::string& field, int width) -> std::string {
    const std::string v = field == "block"    ? std::to_string(block)
                          : field == "blocks" ? std::to_string(total)
                                              : "";
    return v.size() < size_t(width) ? std::string(size_t(width) - v.size(), ' ') + v : v;
  };
}

}  // namespace

void AddTelesoftwareDownload(const std::vector<DemoSourceFile>& files, PrestelBook& book) {
  const std::string* text = SourceText(files, kTelesoftwareDescription);
  if (!text) return;
  PageSource src = ParsePageSource(*text, kTelesoftwareDescription);
  PageSource errs;
  errs.name = kTelesoftwareDescription;
  Description d;
  // Parse errors go in ahead of the ones found here. A return after this point has to go through
  // finish, or its errors are lost.
  auto finish = [&] {
    book.errors.insert(book.errors.end(), src.errors.begin(), src.errors.end());
    book.errors.insert(book.errors.end(), errs.errors.begin(), errs.errors.end());
  };
  if (!ReadDescription(src, d, errs)) return finish();
  const std::string* data = SourceText(files, d.data);
  // The count comes first because the index operator would add an empty frame under a missing id.
  PrestelFrame* intro = book.frames.count(d.intro) ? &book.frames[d.intro] : nullptr;
  if (!data) errs.Error(0, "the file to send, " + d.data + ", is not among the page sources");
  if (!intro) errs.Error(0, "the intro frame " + d.intro + " is not there");
  for (const std::string* id : {&d.done, &d.stopped})
    if (!book.frames.count(*id)) errs.Error(0, "the frame " + *id + " is not there");
  // The pointers data and intro are followed from here on, so a null one must have led to this
  // return.
  if (!errs.errors.empty()) return finish();

  // One block a data frame, the data frames the letters after the intro's.
  std::vector<std::string> blocks;
  // 600 bytes with a block of 256 give pieces of 256, 256 and 88. The block size is at least 1, so
  // the loop moves on.
  for (size_t at = 0; at < data->size(); at += size_t(d.block))
    blocks.push_back(data->substr(at, size_t(d.block)));
  // An empty file still needs one frame to carry the header, so it counts as one empty block.
  if (blocks.empty()) blocks.push_back("");
  const std::string page = d.intro.substr(0, d.intro.size() - 1);
  const int first_letter = d.intro.back() + 1;
  // With an intro ending in "a" the data frames run from "b" to "z", 25 at most. The header takes
  // the count as eight bits, hence the second limit.
  if (first_letter + int(blocks.size()) - 1 > 'z' || blocks.size() > 255) {
    errs.Error(0, "the file needs " + std::to_string(blocks.size()) +
                      " data frames; make the block larger or the file smaller");
    return finish();
  }

  // The intro frame carries the information and reply-codes frame, concealed on row 23.
  const std::string start =
      ts::Framed(ts::InformationFrame(d.file, "") + ts::ReplyCodesFrame(d.repeat, d.error, d.next));
  if (!intro->rows[23].empty() || !intro->footer) {
    errs.Error(0,
               "the intro frame " + d.intro + " leaves row 23 empty and keeps its navigation row");
    return finish();
  }
  if (start.size() > 38) {
    errs.Error(0, "the replies are too long for the row the intro frame hides them in");
    return finish();
  }
  // RS homes the cursor, the two VTs move it up past the top to row 24 and then row 23, and ESC X
  // conceals what follows.
  intro->tail = std::string{RS, VT, VT, ESC, 'X'} + start;
  intro->next = page + char(first_letter);

  const int total = int(blocks.size());
  // The trial uses the total as block number, since no block number has more digits.
  for (const SourceRow* row : {d.status, d.last}) {
    PrestelCells cells;
    if (row) CompileRow(*row, 40, Fields(total, total), cells, errs);
  }
  if (!errs.errors.empty()) return finish();
  for (int k = 1; k <= total; ++k) {
    PrestelFrame f;
    f.id = page + char(first_letter + k - 1);
    f.title = "telesoftware block " + std::to_string(k);
    f.file = kTelesoftwareDescription;
    f.footer = false;
    f.routes[0] = d.stopped;
    if (k == total) f.next = d.done;
    // The last block takes its own row if there is one and otherwise the status row; with neither,
    // the bottom row stays empty.
    const SourceRow* row = k == total && d.last ? d.last : d.status;
    PageSource ignored;  // the rows were checked above
    if (row) CompileRow(*row, 40, Fields(k, total), f.rows[24], ignored);

    // Built by a function because the damaged block is needed twice, once with a wrong check and
    // once right. The header travels in front of block 1 in the same frame.
    auto frame_bytes = [&](bool damaged) {
      std::string frame;
      if (k == 1) {
        ts::HeaderFields h;
        h.title = d.title;
        h.name = d.file;
        h.blocks = uint8_t(total);
        frame += ts::HeaderFrame(h);
      }
      ts::BlockFaults faults;
      faults.data_check = damaged;
      frame += ts::BlockFrame(k, blocks[size_t(k - 1)], faults);
      // After the last block: the replies again (the terminal empties them before it reads
      // them), with no reply for the next frame, so the page stays while the file is closed.
      if (k == total) frame += ts::ReplyCodesFrame(d.repeat, d.error, "");
      return ts::Framed(frame);
    };
    const std::string framed = frame_bytes(false);
    // The two escape pairs are four bytes but two cells, so 882 bytes still fit the 880 cells.
    if (framed.size() - 2 > kDataCells) {
      errs.Error(0, "block " + std::to_string(k) + " takes " + std::to_string(framed.size()) +
                        " bytes, more than a frame has room for: make the block smaller");
      return finish();
    }
    // From row 2; afterwards the row the frame ended in is cleared.
    const std::string home{RS, LF};
    const std::string after{CR, CAN};
    f.tail = home + framed + after;
    // The good bytes stay in tail and the bad copy goes beside them. A damage number above the
    // total matches no block.
    if (k == d.damage) f.first_tail = home + frame_bytes(true) + after;
    if (book.frames.count(f.id)) {
      errs.Error(0, "the data frame " + f.id + " is also in " + book.frames[f.id].file);
      return finish();
    }
    // The move happens in the assignment itself, after the key has been looked up, so f.id is
    // still whole here.
    book.frames[f.id] = std::move(f);
  }
  finish();
}

}  // namespace platform
