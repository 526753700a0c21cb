// Key scripts: the items of a script are fed to the BIOS keyboard on machine time. Keys go in
// at a typist's pace (one every kKeyGap of machine time, and only while the buffer has room),
// `wait` holds the script for a while, `waitfor` until a text shows on the screen, `snapshot`
// waits until the program has taken every key and then writes the screen to a file.
#include "platform/machine/keyscript.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/frontend/frontend.h"
#include "platform/frontend/frontends.h"
#include "platform/machine/clock.h"
#include "platform/machine/host_io.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

constexpr uint64_t kKeyGap = 50000;  // machine microseconds between two scripted keys
constexpr int kBufferRoom = 15;
constexpr uint64_t kLookGap = 50000;  // machine microseconds between two looks at the screen

struct Item {
  enum class Kind { Key, Wait, WaitFor, Snapshot } kind;
  uint16_t key = 0;
  uint64_t micros = 0;
  std::string file;  // the file of a snapshot, the text of a waitfor
};

// The characters of the screen as the text dump shows them (the rows before the blank line).
bool ScreenShows(const std::string& text) {
  const std::string dump = ScreenDumpText();
  const size_t end = dump.find("\n\n");
  std::string_view rows(dump.data(), end == std::string::npos ? dump.size() : end);
  size_t start = 0;
  while (start <= rows.size()) {
    size_t nl = rows.find('\n', start);
    if (nl == std::string_view::npos) nl = rows.size();
    if (rows.substr(start, nl - start).find(text) != std::string_view::npos) return true;
    start = nl + 1;
  }
  return false;
}

class ScriptSource : public EventSource {
 public:
  std::vector<Item> items;
  size_t next = 0;
  uint64_t next_time = 0;
  // A waitfor under way: its end in machine time, and where machine and real time stood when
  // it began.
  bool looking = false;
  uint64_t look_until = 0, look_machine_start = 0;
  std::chrono::steady_clock::time_point look_real_start;

  uint64_t NextDeadline() const override {
    if (next >= items.size()) return UINT64_MAX;
    const Item& it = items[next];
    if (it.kind == Item::Kind::Key && KeyBufferCount() >= kBufferRoom) return UINT64_MAX;
    if (it.kind == Item::Kind::Snapshot && KeyBufferCount() > 0) return UINT64_MAX;
    if (looking) return std::min(look_until, NowMicros() + kLookGap);
    return next_time;
  }

  // The screen a waitfor looks for is often drawn by a service behind the line, which runs in
  // real time; on the simulated clock machine time would pass it by in a few milliseconds. So
  // while a waitfor waits there, machine time is held to the pace of real time.
  void HoldToRealTime() const {
    if (!ClockIsSimulated()) return;
    const auto real = std::chrono::steady_clock::now() - look_real_start;
    const auto machine = std::chrono::microseconds(NowMicros() - look_machine_start);
    if (machine > real)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          machine - real, std::chrono::milliseconds(20)));
  }

  // True when the waitfor at the head of the script is over: its text is on the screen, or its
  // time has passed (which is reported, and the script goes on).
  bool LookedFor(const Item& it) {
    const uint64_t now = NowMicros();
    if (!looking) {
      looking = true;
      look_until = now + it.micros;
      look_machine_start = now;
      look_real_start = std::chrono::steady_clock::now();
    }
    if (ScreenShows(it.file)) {
      looking = false;
      return true;
    }
    if (now >= look_until) {
      looking = false;
      std::fprintf(stderr, "kolvane: key script: \"%s\" did not show within %g seconds\n",
                   PrintableText(it.file).c_str(), double(it.micros) / 1e6);
      return true;
    }
    HoldToRealTime();
    return false;
  }

  void Pump() override {
    while (next < items.size()) {
      uint64_t now = NowMicros();
      if (now < next_time) return;
      const Item& it = items[next];
      switch (it.kind) {
        case Item::Kind::Key:
          if (KeyBufferCount() >= kBufferRoom) return;
          PushKey(it.key);
          next_time = now + kKeyGap;
          break;
        case Item::Kind::Wait:
          next_time = now + it.micros;
          break;
        case Item::Kind::WaitFor:
          if (!LookedFor(it)) return;
          next_time = NowMicros();
          break;
        case Item::Kind::Snapshot:
          if (KeyBufferCount() > 0) return;
          WriteSnapshotFiles(it.file);
          break;
      }
      ++next;
    }
  }

  static void WriteSnapshotFiles(const std::string& file) {
    auto ends_with = [&](const char* ext) {
      size_t n = std::char_traits<char>::length(ext);
      if (file.size() < n) return false;
      std::string tail = file.substr(file.size() - n);
      for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
      return tail == ext;
    };
    if (ends_with(".txt")) {
      WriteScreenDump(file);
    } else if (ends_with(".png")) {
      WriteSnapshotPng(file);
      WriteScreenDump(file.substr(0, file.size() - 4) + ".txt");
    } else {
      WriteSnapshotPng(file + ".png");
      WriteScreenDump(file + ".txt");
    }
  }
};

ScriptSource& Script() {
  static ScriptSource s;
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Removes a trailing "# comment" (after white space) from a line that is not quoted text.
std::string StripComment(const std::string& s) {
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i] == '#' && (s[i - 1] == ' ' || s[i - 1] == '\t')) return Trim(s.substr(0, i));
  return s;
}

// A number of seconds as a person writes it: decimal digits with at most one decimal point
// ("2", "0.5", ".5"); no sign, exponent or hexadecimal.
bool IsDecimal(const std::string& s) {
  bool digit = false, point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The file part of a snapshot name without its .png or .txt ending: empty for a folder
// ("shots/", ".", "..") or a bare ending ("shots/.png").
std::string SnapshotStem(const std::string& file) {
  std::string base = file.substr(file.find_last_of('/') + 1);
  if (base == "." || base == "..") return "";
  if (base.size() >= 4) {
    std::string tail = base.substr(base.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".png" || tail == ".txt") base.resize(base.size() - 4);
  }
  return base;
}

std::vector<Item> Parse(const std::string& text, const std::string& name) {
  std::vector<Item> items;
  // A byte-order mark that an editor put at the start is no item.
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::istringstream in(bom ? text.substr(3) : text);
  std::string raw;
  int line_no = 0;
  auto fail = [&](const std::string& what) {
    throw std::runtime_error(PrintableText(name) + ":" + std::to_string(line_no) + ": " +
                             PrintableText(what));
  };
  while (std::getline(in, raw)) {
    ++line_no;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '"') {
      if (line.size() < 2 || line.back() != '"') fail("text has no closing quote: " + line);
      std::string_view body(line);
      body = body.substr(1, body.size() - 2);
      while (!body.empty()) {
        char32_t c;
        size_t used = DecodeUtf8(body, &c);
        if (used == 0) fail("text ends inside a UTF-8 character");
        int pc = c == 0xFFFD ? -1 : UnicodeToCp437(c);
        if (pc < 0) fail("text holds a character the PC keyboard cannot type");
        items.push_back({Item::Kind::Key, KeyForChar(uint8_t(pc)), 0, {}});
        body.remove_prefix(used);
      }
      continue;
    }
    std::string word = line.substr(0, line.find_first_of(" \t"));
    if (word == "waitfor") {
      // waitfor SECONDS "text", a comment allowed after the closing quote only.
      const size_t open = line.find('"'), close = line.rfind('"');
      const std::string rest = Trim(line.substr(word.size()));
      const std::string secs_text = rest.substr(0, rest.find_first_of(" \t\""));
      double secs = IsDecimal(secs_text) ? std::strtod(secs_text.c_str(), nullptr) : -1;
      if (!std::isfinite(secs) || secs <= 0 || secs > 86400)
        fail("waitfor needs a number of seconds (up to 86400) and a text: " + line);
      const std::string after = close == std::string::npos ? "" : Trim(line.substr(close + 1));
      if (open == std::string::npos || close <= open + 1 || (!after.empty() && after[0] != '#') ||
          !Trim(rest.substr(secs_text.size(), rest.find('"') - secs_text.size())).empty())
        fail("waitfor needs a text in quotes: " + line);
      items.push_back({Item::Kind::WaitFor, 0, uint64_t(std::llround(secs * 1e6)),
                       line.substr(open + 1, close - open - 1)});
      continue;
    }
    line = StripComment(line);
    word = line.substr(0, line.find_first_of(" \t"));
    std::string rest = Trim(line.substr(word.size()));
    if (word == "wait") {
      double secs = IsDecimal(rest) ? std::strtod(rest.c_str(), nullptr) : -1;
      if (!std::isfinite(secs) || secs < 0 || secs > 86400)
        fail("wait needs a number of seconds (0 to 86400): " + line);
      items.push_back({Item::Kind::Wait, 0, uint64_t(std::llround(secs * 1e6)), {}});
    } else if (word == "snapshot") {
      if (rest.empty()) fail("snapshot needs a file name");
      if (SnapshotStem(rest).empty()) fail("snapshot needs a file name, not a folder: " + rest);
      items.push_back({Item::Kind::Snapshot, 0, 0, rest});
    } else {
      if (!rest.empty()) fail("one key a line: " + line);
      auto key = KeyByName(word);
      if (!key) fail("unknown key name: " + word);
      items.push_back({Item::Kind::Key, *key, 0, {}});
    }
  }
  return items;
}

void Install(std::vector<Item> items) {
  auto& s = Script();
  s.items = std::move(items);
  s.next = 0;
  s.next_time = NowMicros();
  s.looking = false;
  AddEventSource(&s);
}

}  // namespace

void LoadKeyScript(const std::string& path) {
  std::string text, error;
  if (!ReadWholeFile(path, &text, &error))
    throw std::runtime_error("cannot read the key script " + PrintableText(path) + ": " + error);
  Install(Parse(text, path));
}

void LoadKeyScriptText(const std::string& text) {
  Install(Parse(text, "key script"));
}

bool KeyScriptExhausted() {
  // A script that ends in a wait is used up only once that wait has passed.
  return Script().next >= Script().items.size() && NowMicros() >= Script().next_time;
}

void ResetKeyScript() {
  auto& s = Script();
  RemoveEventSource(&s);
  s.items.clear();
  s.next = 0;
  s.next_time = 0;
  s.looking = false;
}

}  // namespace platform
