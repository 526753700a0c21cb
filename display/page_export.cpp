// implementation of `page_export.h`.
#include "display/page_export.h"

#include <algorithm>

#include "core/config.h"
#include "display/status_row.h"
#include "display/teletel_cells.h"
#include "platform/dos/dos.h"
#include "toolkit/keys.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/terminal_state.h"

namespace display {

PageExportState page_export;

namespace {

using videotex::page;

constexpr int kMessagePrompt = 119, kMessageDiskFull = 74;

// A number outside the table, as when fewer messages were loaded, gives the static empty string,
// so the returned reference stays valid either way.
const std::string& Message(int n) {
  static const std::string empty;
  auto& t = core::support.MessageTable;
  return (n >= 0 && size_t(n) < t.size()) ? t[size_t(n)] : empty;
}

// An empty folder stays empty and "C:" stays "C:", so the file name then refers to the current
// directory instead of the root. "C:\DL" becomes "C:\DL\".
std::string WithBackslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
  return dir;
}

// The existing contents of a file, or false when it exists and cannot be read.
bool ReadWhole(const std::string& path, std::string& out) {
  out.clear();
  // A missing file counts as read with no contents, which lets the first export create it.
  if (!platform::dos::Exists(path)) return true;
  const platform::dos::Handle h = platform::dos::Open(path, platform::dos::Mode::Read);
  if (h < 0) return false;
  const long size = platform::dos::Size(h);
  bool ok = size >= 0;
  if (ok) {
    out.resize(size_t(size));
    // A read that returns fewer bytes than the size counts as a failure; otherwise the rewritten
    // file would lose part of the old text.
    ok = platform::dos::Read(h, out.data(), uint32_t(size)) == size;
  }
  // Close stands on the left of the && so that the handle is released even after a failed read.
  return platform::dos::Close(h) == 0 && ok;
}

}  // namespace

void TranslateForExport(uint8_t& ch) {
  static constexpr uint8_t kTable[][2] = {
      {1, 133}, {2, 131},  {3, 132},  {4, 130},  {5, 138},  {6, 136},  {7, 137},  {8, 140},
      {9, 139}, {10, 148}, {11, 147}, {12, 151}, {13, 150}, {14, 129}, {15, 135}, {16, 111},
      {17, 79}, {18, 225}, {19, 248}, {20, 241}, {22, 246}, {23, 156}, {94, 24}};
  for (const auto& t : kTable)
    if (t[0] == ch) {
      ch = t[1];
      return;
    }
}

// Builds the text in memory without touching the screen or the pen. The Télétel test looks at the
// stored code, so translated codes above 127 are kept there. The other branch tests the translated
// code: a stored 1 becomes 133 and is written as a space, while 16 becomes 111 and stays. In that
// branch a mosaic cell keeps only codes 64 to 90.
std::string PageText() {
  const bool teletel = videotex::terminal.TeletelDialect;
  const int cols = std::clamp<int>(page.ColumnCount, 1, 80);
  std::string out;
  // Each row takes its columns plus CR LF: 40 columns give 24 * 42 = 1008 bytes.
  out.reserve(24 * (cols + 2));
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= cols; ++c) {
      uint8_t ch = page.Char(c, r);
      const uint16_t a = page.Attr(c, r);
      const uint8_t stored = ch;
      TranslateForExport(ch);
      bool space;
      if (teletel)
        space = (a & tattr::kMosaic) || stored == 0;
      else
        space = ch < 1 || ch > 127 ||
                ((a & videotex::prestel_attr::kMosaic) && !(ch >= 64 && ch <= 90));
      out += space ? ' ' : char(ch);
    }
    out += "\r\n";
  }
  return out;
}

ExportResult AppendPageText(const std::string& dos_path) {
  std::string text;
  if (!ReadWhole(dos_path, text)) return ExportResult::kCannotOpen;
  text += PageText();
  // PAGE.ASC is written as PAGE.AS$ in the same folder, so putting it in place is a mere rename.
  const size_t dot = dos_path.rfind('.');
  const std::string temp = (dot == std::string::npos ? dos_path : dos_path.substr(0, dot)) + ".AS$";
  const platform::dos::Handle h = platform::dos::Create(temp);
  if (h < 0) return ExportResult::kCannotOpen;
  const long written = platform::dos::Write(h, text.data(), uint32_t(text.size()));
  const int closed = platform::dos::Close(h);
  // The tests run from left to right, so the rename is tried only after a full write and a good
  // close. On any failure the temporary file is erased.
  if (written != long(text.size()) || closed != 0 || platform::dos::Rename(temp, dos_path) != 0) {
    platform::dos::Erase(temp);
    return ExportResult::kWriteFailed;
  }
  return ExportResult::kDone;
}

namespace {

// Adds the page to FILE in the download folder: a failure is heard, a failed write also said.
void SaveAs(const std::string& file) {
  switch (AppendPageText(WithBackslash(core::config.DownloadDirectory) + file)) {
    case ExportResult::kDone:
      break;
    case ExportResult::kCannotOpen:
      toolkit::Beep();
      break;
    case ExportResult::kWriteFailed: {
      // The file is as it was before; say why nothing was added, until a key or 2 seconds.
      toolkit::Beep();
      ShowStatusMessage(file + ": " + Message(kMessageDiskFull), videotex::PaletteColour(1));
      toolkit::KeyCode ignored = 0;
      toolkit::ReadKeyTimeout(ignored, 2.0, nullptr, 0);
      break;
    }
  }
}

}  // namespace

void ExportPageText() {
  const uint8_t green = videotex::PaletteColour(2), black = videotex::PaletteColour(0);
  const std::string& prompt = Message(kMessagePrompt);
  ShowStatusMessage(prompt, green);
  // This is a reference to the kept state, so whatever the editor stores here is offered again at
  // the next export.
  std::string& name = page_export.ExportName;
  if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  CharSet allowed = CharRange('0', '9') | CharRange('A', 'Z') | CharRange('a', 'z');
  allowed.set('_');
  KeySet end_keys;
  end_keys.set(13);
  end_keys.set(27);
  toolkit::KeyCode key = 0;
  // The editor draws its first character one cell after the given column. A prompt of 10
  // characters gives column 12, so the name starts in column 13 and two cells separate them. Eight
  // characters is the DOS limit for a name.
  EditStatusField(int(prompt.size()) + 2, 25, 8, name, green, black, allowed, end_keys, key);
  name = toolkit::UpperCase(name);
  if (!name.empty() && key != 27) SaveAs(name + ".ASC");
  // The row is cleared after Esc and after an empty name too. It must come before the service row
  // is redrawn, or it would wipe those characters again.
  ClearStatusRow();
  // The status row is also the Télétel service row: its characters come back.
  if (videotex::terminal.TeletelDialect) RedrawServiceRow();
}

}  // namespace display
