// The real kolvane binary as the whole-program tests run it: a scratch folder for each test with
// a fresh home, the program headless on the simulated clock with a key script (optionally after
// shell text such as "ulimit -f 8;"), its exit code, standard error and the screens it dumped,
// the directory filled through the program's own code, golden files, and a real terminal
// (tmux) for the tty front end.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/startup.h"
#include "directory/directory_files.h"
#include "platform/machine/machine.h"
#include "tests/golden.h"
#include "tests/headless_options.h"

namespace e2e {

namespace fs = std::filesystem;

using kolvane_test::ReadFile;
inline std::string ReadAll(const fs::path& p) {
  return ReadFile(p);
}

// The standard output of a shell command line.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// ---- golden files ----

using kolvane_test::UpdatingGolden;

// The text `made`, or the file `made`, compared with the golden file NAME of the test's folder.
inline void ExpectGolden(const std::string& name, const std::string& made) {
  kolvane_test::ExpectGoldenFile(fs::path(KOLVANE_GOLDEN_DIR) / name, made);
}
inline void ExpectSameAsGolden(const fs::path& made, const std::string& name) {
  ExpectGolden(name, ReadFile(made));
}

// ---- text screens ----

// The lines of a text, trailing blanks cut; with `count`, exactly that many (blank ones added).
inline std::vector<std::string> TextRows(const std::string& text, size_t count = 0) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; (count == 0 || rows.size() < count) && std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  while (rows.size() < count) rows.emplace_back();
  return rows;
}

// A UTF-8 line with the characters of columns `from` to `to` (counted from 1) as '#': the
// header's clocks change from run to run.
inline std::string MaskColumns(const std::string& line, int from, int to) {
  std::string out;
  int col = 1;
  for (size_t i = 0; i < line.size(); ++col) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    out += (col >= from && col <= to) ? std::string("#") : line.substr(i, len);
    i += len;
  }
  return out;
}

// A screen dump: 25 text rows (UTF-8), a blank line, 25 attribute rows (two hex digits a cell).
struct Screen {
  std::vector<std::string> rows;
  std::vector<std::string> attrs;

  static Screen Load(const fs::path& p) {
    Screen s;
    std::ifstream dump(p);
    std::string line;
    while (s.rows.size() < 25 && std::getline(dump, line)) s.rows.push_back(line);
    std::getline(dump, line);
    while (s.attrs.size() < 25 && std::getline(dump, line)) s.attrs.push_back(line);
    return s;
  }
  bool Has(const std::string& text) const {
    for (const auto& r : rows)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }
  // Row `row` (1 to 25) holds the text.
  bool Has(int row, const std::string& text) const {
    return row >= 1 && row <= int(rows.size()) &&
           rows[size_t(row - 1)].find(text) != std::string::npos;
  }
  std::string Row(int row) const { return row <= int(rows.size()) ? rows[size_t(row - 1)] : ""; }
  // The attribute of column `col`, row `row` (from 1); -1 past the dump.
  int Attr(int col, int row) const {
    if (row > int(attrs.size())) return -1;
    return std::stoi(attrs[size_t(row - 1)].substr(size_t((col - 1) * 2), 2), nullptr, 16);
  }
  std::string Text() const {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
  }
};

// ---- the directory ----

// An entry of the directory; empty line settings keep those of a new entry.
struct Entry {
  std::string name, number, script = {}, settings = {};
};

// The machine as the program sees HOME, with the directory open, for filling and reading it.
template <typename F>
void WithDirectory(const fs::path& home, F&& f) {
  kolvane_test::HeadlessOptions(home);
  platform::PowerOn();
  core::app.HomeDirectory = "C:\\VIDEOTEX\\";
  directory::OpenDirectory();
  f();
  directory::CloseDirectory();
  platform::PowerDown(0);
}

inline void SeedDirectory(const fs::path& home, const std::vector<Entry>& entries) {
  WithDirectory(home, [&] {
    for (const Entry& e : entries) {
      directory::DirectoryEntry d = directory::NewEntry();
      d.name = e.name;
      d.number = e.number;
      d.script = e.script;
      if (!e.settings.empty()) d.line_settings = e.settings;
      int32_t n = 0;
      directory::StoreNewEntry(d, n);
    }
  });
}

// ---- runs ----

struct Outcome {
  int exit_code = -1;  // -1: ended by a signal
  double seconds = 0;  // real time the run took
  std::string err;     // standard error
};

// What a command line is run under: a run that hangs is ended after two minutes.
inline const std::string kTimeout = "timeout -k 5 120 ";

// A command line run by bash, standard error to `err`; `prefix` is shell text before it.
inline Outcome RunShell(const std::string& prefix, const std::string& command,
                        const fs::path& err) {
  const std::string line =
      prefix + " exec " + command + " 2>" + err.string() + " </dev/null >/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  int status = -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/bash", "bash", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid > 0) ::waitpid(pid, &status, 0);
  Outcome r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.exit_code = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadAll(err);
  return r;
}

// A scratch folder for the test (kept when it fails) with the home of the program in it.
class ProgramTest : public ::testing::Test {
 protected:
  // `prefix` and the test's name (its first `name_length` characters) name the scratch folder;
  // `videotex_folder`: the home has its VIDEOTEX folder before the first start (without it the
  // home is as a new user's).
  explicit ProgramTest(std::string prefix = "e2e", bool videotex_folder = true,
                       size_t name_length = std::string::npos)
      : prefix_(std::move(prefix)), videotex_folder_(videotex_folder), name_length_(name_length) {}

  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string clean;
    for (char c : name.substr(0, name_length_))
      clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    dir_ = fs::temp_directory_path() /
           ("kolvane-" + prefix_ + "-" + clean + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(videotex_folder_ ? videotex() : home());
  }
  void TearDown() override {
    if (!HasFailure() && !keep_) fs::remove_all(dir_);
  }

  fs::path home() const { return dir_ / "home"; }
  fs::path videotex() const { return dir_ / "home" / "VIDEOTEX"; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Seed(const std::vector<Entry>& entries) const { SeedDirectory(home(), entries); }
  void Phonebook(const std::string& text) const {
    std::ofstream(videotex() / "PHONEBOOK.TXT") << text;
  }

  // kolvane with the home; the same headless on the simulated clock, then the options.
  std::string Program() const {
    return std::string(KOLVANE_BIN_DIR) + "/kolvane --home " + home().string();
  }
  std::string Kolvane(const std::string& options = "") const {
    return Program() + " --frontend headless --clock simulated " + options;
  }
  // Its command line with the key script (preamble_, then `keys`, written to keys.txt) and,
  // unless dump_ is off, the final screen dumped to screen.txt.
  std::string Command(const std::string& keys, const std::string& options = "") const {
    std::ofstream(dir_ / "keys.txt") << preamble_ << keys;
    return Kolvane("--keys " + Path("keys.txt") +
                   (dump_ ? " --dump-screen " + Path("screen.txt") : std::string()) + " " +
                   options);
  }
  // Runs it to its end; `prefix` is shell text before the program, e.g. "ulimit -f 8;".
  Outcome Run(const std::string& keys, const std::string& options = "",
              const std::string& prefix = "") const {
    fs::remove(dir_ / "screen.txt");
    return RunShell(prefix, kTimeout + Command(keys, options), dir_ / "stderr.txt");
  }
  // The same, a run that must end with exit code 0.
  void RunToTheEnd(const std::string& keys, const std::string& options = "") const {
    const Outcome r = Run(keys, options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // A key script line that writes the screen to NAME.txt, and that screen; the final one.
  std::string Snap(const std::string& name) const {
    return "snapshot " + Path(name + ".txt") + "\n";
  }
  Screen Shot(const std::string& name) const { return Screen::Load(dir_ / (name + ".txt")); }
  Screen Last() const { return Screen::Load(dir_ / "screen.txt"); }

  std::string prefix_;
  bool videotex_folder_;
  size_t name_length_;
  fs::path dir_;
  std::string preamble_;  // key script items before each run's own
  bool dump_ = true;      // write the final screen to screen.txt
  bool keep_ = false;     // keep the scratch folder even when the test passes
};

// ---- the tty front end in a real terminal ----

// A tmux server of the test's own, ended with it; Tmux::Available() says whether tmux is there.
class Tmux {
 public:
  explicit Tmux(const std::string& server) : tmux_("tmux -u -L " + server + " ") {}
  ~Tmux() { Shell(tmux_ + "kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool Available() { return !Shell("command -v tmux").empty(); }
  // A tmux command on this server (e.g. "send-keys F6"); its output.
  std::string operator()(const std::string& command) const { return Shell(tmux_ + command); }
  // An 80 by 25 terminal running the shell text `command` (quoted as tmux takes it).
  void Open(const std::string& command) const {
    Shell(tmux_ + "new-session -d -x 80 -y 25 " + command);
  }
  std::string Capture() const { return Shell(tmux_ + "capture-pane -p"); }
  void Kill() const { Shell(tmux_ + "kill-server 2>/dev/null"); }

 private:
  std::string tmux_;
};

}  // namespace e2e
