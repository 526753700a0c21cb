// kolvane-render: decodes page files headless and writes the screen as PNG, the page store
// dump and the shown page as JSON; one file, or many files and folders into a folder, on all
// cores.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/frontend/frontend.h"
#include "platform/machine/host_io.h"
#include "videotex/page_render.h"

namespace {

namespace fs = std::filesystem;

// Turns the command line into either one render in this process or a list of tasks shared among
// forked workers. Both ways end in the same function, which decodes a page file and writes the
// outputs whose paths are set. With an output folder, the inputs are gathered and given distinct
// output names before any worker starts; the parent then only reads result lines from a pipe,
// shows progress and counts failures. Options are kept in globals and locals that are filled
// before the fork, so each worker inherits them.
const char kUsage[] =
    "Usage: kolvane-render [--adapter A] [--dialect D] [--png OUT.png] [--dump OUT.arr]\n"
    "                      [--json OUT.json] [--at BYTES] FILE\n"
    "       kolvane-render [--adapter A] [--dialect D] [--png] [--dump] [--json] [--at BYTES]\n"
    "                      [--jobs N] --out DIR FILE|FOLDER...\n"
    "\n"
    "Decodes page files (the bytes a Prestel or Télétel service sends, as kolvane captures\n"
    "them) on an emulated PC without a screen, and writes what each page shows once the line\n"
    "has gone quiet.\n"
    "\n"
    "  --adapter A     graphics adapter: vga (default), ega, cga, cga16 (CGA two-plane\n"
    "                  16 colours), mcga, herc (Hercules)\n"
    "  --dialect D     prestel or teletel: the dialect of every page, whatever its name\n"
    "  --png OUT.png   the screen as a PNG picture, pixel for pixel as the adapter shows it\n"
    "  --dump OUT.arr  the page store dump (the prestel.arr format: four sections of 24\n"
    "                  lines of 80 cells, lines ending in CR LF)\n"
    "  --json OUT.json the shown page as JSON (rows 1-24, and the service row 0 of a\n"
    "                  Télétel page, cell by cell, Videotex colours)\n"
    "  --at BYTES      stop after that many bytes of each file\n"
    "  --out DIR       many pages: every FILE, and every page file in every FOLDER (and its\n"
    "                  subfolders), is rendered into DIR, its outputs named after it\n"
    "                  (DIR/NAME.png, .arr, .json; a folder's subfolders are kept); --png,\n"
    "                  --dump and --json then take no file name and choose the outputs\n"
    "                  (a PNG when none is given)\n"
    "  --jobs N        pages rendered at once with --out (default: one per core)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Page files: .PRE (Prestel), .TEL and Minitel streams .vdt (Télétel). A file named on the\n"
    "command line with another extension is taken for a Prestel stream (unless --dialect\n"
    "says otherwise); folders give only page files.\n"
    "Without any output option a PNG is written beside FILE with the extension .png.\n"
    "Decoding stops early where the page switches to another dialect (ESC % ... @).\n"
    "Exit status: 0 done; 1 an output could not be written, or with --out a page could not be\n"
    "read or rendered (each is reported and the others are still done); 2 bad usage or an\n"
    "unreadable input.\n";

// Returns the status for bad usage, so that a caller can report and leave in one statement: return
// Usage(...).
int Usage(const std::string& error) {
  std::fprintf(stderr, "kolvane-render: %s\n\n%s", error.c_str(), kUsage);
  return 2;
}

// --dialect: the dialect of every page, whatever its name.
bool dialect_given = false;
// Counts only once dialect_given is true; until then the file's extension decides.
videotex::PageDialect given_dialect = videotex::PageDialect::Prestel;

// The dialect of a page file named on the command line: --dialect's, its extension's, else
// Prestel.
videotex::PageDialect DialectOfNamedFile(const std::string& path) {
  // Left unset on purpose of the lookup: it is read only when DialectOfFile returns true.
  videotex::PageDialect d;
  if (dialect_given) return given_dialect;
  return videotex::DialectOfFile(path, d) ? d : videotex::PageDialect::Prestel;
}

// An empty path means that this output is not wanted.
struct Outputs {
  std::string png, dump, json;
};

// Renders one page file into its outputs; returns "" or what went wrong. `unreadable` is set
// when the input could not be read.
std::string RenderOne(const std::string& file, platform::Adapter adapter, size_t limit,
                      const Outputs& out, bool* unreadable) {
  *unreadable = false;
  videotex::RenderedPage page;
  const videotex::PageFileResult r =
      videotex::RenderPageFile(file, DialectOfNamedFile(file), adapter, limit, page);
  // Told apart from other failures because a single-file run exits with 2 for it and with 1 for
  // the rest. The message leaves out the file name, which the callers put in front.
  if (r.status == videotex::PageFileResult::Unreadable) {
    *unreadable = true;
    return r.error;
  }
  if (r.status != videotex::PageFileResult::Ok) return r.error;
  // Each output is written whole or not at all (a new file renamed over the old one).
  std::string error, why;
  // The write runs while the arguments are evaluated, so `why` already holds this output's reason
  // when the body reads it. A failed output does not stop the others; their messages are joined,
  // as in "cannot write a.png: X; cannot write a.json: Y".
  auto report = [&](const std::string& path, bool ok) {
    if (!ok)
      error += (error.empty() ? "cannot write " : "; cannot write ") +
               platform::PrintableText(path) + ": " + why;
  };
  if (!out.png.empty()) report(out.png, platform::WritePng(out.png, page.screen, &why));
  if (!out.dump.empty()) report(out.dump, platform::WriteWholeFile(out.dump, page.dump, &why));
  if (!out.json.empty()) report(out.json, platform::WriteWholeFile(out.json, page.json, &why));
  return error;
}

// ---- many pages -------------------------------------------------------------------------

struct Task {
  std::string input;
  Outputs out;
};

// The page files a folder holds, sorted, with their paths below it.
void WalkFolder(const fs::path& dir, std::vector<std::pair<fs::path, fs::path>>& found,
                std::vector<std::string>& errors) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    errors.push_back(dir.string() + ": cannot read the folder: " + ec.message());
    return;
  }
  // Sorted apart from what earlier folders gave, so the inputs keep the order of the command line
  // and only the files within one folder are sorted.
  std::vector<std::pair<fs::path, fs::path>> here;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      errors.push_back(dir.string() + ": " + ec.message());
      break;
    }
    // A separate error code, so an entry that cannot be examined is passed over without disturbing
    // the one that belongs to the walk.
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    videotex::PageDialect d;
    // Only the answer matters here, whether the name is that of a page file; RenderOne works the
    // dialect out again.
    if (!videotex::DialectOfFile(it->path().string(), d)) continue;
    // The second path decides the place in the output folder: "pages/a/x.pre" found under "pages"
    // is kept as "a/x.pre".
    here.push_back({it->path(), it->path().lexically_relative(dir)});
  }
  std::sort(here.begin(), here.end());
  found.insert(found.end(), here.begin(), here.end());
}

// Progress on a terminal: pages done of all, and how many failed, redrawn in place.
class Progress {
 public:
  // The counter is drawn only when stderr is a terminal; messages given to Report are printed
  // either way.
  explicit Progress(size_t total) : total_(total), shown_(isatty(STDERR_FILENO)) {}
  // Wipes the counter before printing so that the message does not run into it, then clears the
  // time of the last drawing so that the counter comes back below without waiting.
  void Report(const std::string& line) {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    std::fprintf(stderr, "kolvane-render: %s\n", line.c_str());
    last_ = {};
    Update(false);
  }
  void Update(bool force) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most about ten drawings a second, however fast pages finish; `force` passes this for the
    // final count.
    if (!force && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::fprintf(stderr, "\r\x1b[K%zu of %zu pages", done_, total_);
    if (failed_) std::fprintf(stderr, ", %zu failed", failed_);
    std::fflush(stderr);
  }
  // Call once per task, after Report for a failed one. The last task forces a drawing, so the
  // counter cannot stop short at, say, 98 of 100.
  void Done(bool failed) {
    ++done_;
    if (failed) ++failed_;
    Update(done_ == total_);
  }
  // Moves off the counter line, which has no newline of its own; call it after the last Report or
  // Done.
  void Finish() {
    if (shown_) std::fputs("\n", stderr);
  }

 private:
  // Failures count tasks only; inputs refused before rendering are reported but enter neither
  // number.
  size_t total_, done_ = 0, failed_ = 0;
  bool shown_;
  std::chrono::steady_clock::time_point last_{};
};

size_t DefaultJobs() {
  cpu_set_t set;
  // The affinity mask comes first because it holds the cores this process may use: bound to 2
  // cores of 16, it gives 2. The count of online processors is the fallback, and 1 the least
  // returned.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? size_t(n) : 1;
}

// Pages are rendered by worker processes, each one machine: the emulated PC and the program
// on it keep their state in plain globals (one instance per module), so a worker process per
// core gives every page a machine of its own with nothing shared. Workers take the next page
// from a shared counter and report each one on a pipe, one line (shorter than PIPE_BUF, so
// lines never mix): "INDEX STATUS MESSAGE".
int RenderMany(const std::vector<Task>& tasks, platform::Adapter adapter, size_t limit, size_t jobs,
               Progress& progress) {
  // Must be a shared mapping: after fork, an ordinary variable would be a separate copy in each
  // worker, and all of them would render the same pages.
  auto* next = static_cast<std::atomic<size_t>*>(mmap(nullptr, sizeof(std::atomic<size_t>),
                                                      PROT_READ | PROT_WRITE,
                                                      MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (next == MAP_FAILED) {
    std::fprintf(stderr, "kolvane-render: cannot share work: %s\n", std::strerror(errno));
    return 1;
  }
  new (next) std::atomic<size_t>(0);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "kolvane-render: cannot make a pipe: %s\n", std::strerror(errno));
    return 1;
  }
  // Text still buffered here would be copied into each worker and could then be printed more than
  // once.
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<pid_t> workers;
  for (size_t w = 0; w < jobs; ++w) {
    const pid_t pid = fork();
    if (pid < 0) break;  // fewer workers then
    if (pid == 0) {
      ::close(fds[0]);
      for (;;) {
        // Hands out each index once. With 3 tasks and 2 workers, 0, 1 and 2 are rendered, and the
        // draws of 3 and 4 end the two loops.
        const size_t i = next->fetch_add(1);
        if (i >= tasks.size()) break;
        bool unreadable = false;
        std::string error = RenderOne(tasks[i].input, adapter, limit, tasks[i].out, &unreadable);
        // A newline ends a record on the pipe, so one inside a message would split it into two.
        for (char& c : error)
          if (c == '\n' || c == '\r') c = ' ';
        // With the index, the status word and the newline added, the record stays under the 4096
        // bytes that Linux writes to a pipe in one piece.
        if (error.size() > 3000) error.resize(3000);
        const std::string line =
            std::to_string(i) + (error.empty() ? " ok " : " fail ") + error + "\n";
        // One write per record; splitting it would let another worker's text come in between.
        if (::write(fds[1], line.data(), line.size()) < 0) break;
      }
      // Leaves without running the exit handlers and static destructors inherited from the parent,
      // and without flushing its copies of the stdio buffers.
      _exit(0);
    }
    workers.push_back(pid);
  }
  ::close(fds[1]);
  // Some workers are enough, since those that did start take all the tasks between them; only none
  // at all ends the run.
  if (workers.empty()) {
    std::fprintf(stderr, "kolvane-render: cannot start a worker: %s\n", std::strerror(errno));
    ::close(fds[0]);
    return 1;
  }
  // Marks the tasks whose result line arrived; what is still false at the end belongs to a worker
  // that ended early.
  std::vector<bool> reported(tasks.size(), false);
  size_t failed = 0;
  std::string pending;
  char buf[4096];
  // Ends when read returns 0, which happens only once every write end is closed: the parent's own,
  // closed above, and each worker's, closed when it exits. Keeping the parent's open would leave
  // this loop waiting forever.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A read may end in the middle of a record or hold several, so the bytes gather here and only
    // complete lines are taken off the front.
    pending.append(buf, size_t(n));
    size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      const size_t sp = line.find(' ');
      const size_t i = std::strtoul(line.c_str(), nullptr, 10);
      if (sp == std::string::npos || i >= tasks.size()) continue;
      reported[i] = true;
      const bool ok = line.compare(sp + 1, 2, "ok") == 0;
      if (!ok) {
        ++failed;
        // The message starts 6 characters after the first blank: in "12 fail cannot ..." the blank
        // is at 2 and the text at 8. The min keeps substr within a shorter line.
        progress.Report(platform::PrintableText(tasks[i].input) + ": " +
                        line.substr(std::min(line.size(), sp + 6)));
      }
      progress.Done(!ok);
    }
  }
  ::close(fds[0]);
  // Waits only after the pipe has been read to its end; waiting first could hang, with a worker
  // blocked on a full pipe that nobody empties.
  for (pid_t pid : workers) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A worker that died took the page it had with it: those are reported, not lost.
  for (size_t i = 0; i < tasks.size(); ++i)
    if (!reported[i]) {
      // Covers any task without a result, and counts it as done too so that the counter still
      // reaches its total.
      ++failed;
      progress.Report(platform::PrintableText(tasks[i].input) + ": the renderer stopped on this page");
      progress.Done(true);
    }
  munmap(next, sizeof(std::atomic<size_t>));
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) fails and is reported as on a full disk,
  // instead of ending the program at once without completing its files.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string adapter_name = "vga", png, dump, json, out_dir;
  bool want_png = false, want_dump = false, want_json = false;
  std::vector<std::string> files;
  size_t limit = SIZE_MAX, jobs = 0;
  // Looked for ahead of the real parsing, because --png, --dump and --json take a file name only
  // without it. In "--png --out DIR x.pre" the option before --out must already know not to take
  // the next word.
  const bool batch = std::any_of(argv + 1, argv + argc,
                                 [](const char* a) { return std::strcmp(a, "--out") == 0; });
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves the loop past it; returns false and leaves the target
    // alone when there is none.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    auto number = [&](const char* what, size_t& into) -> std::string {
      std::string n;
      if (!value(n)) return std::string(what) + " needs a number";
      char* end = nullptr;
      errno = 0;
      const unsigned long long v = std::strtoull(n.c_str(), &end, 10);
      // strtoull accepts more than is wanted here: it stops quietly at the k of "12k", and turns
      // "-1" into a huge value. Text left over, a leading minus and an overflow are therefore each
      // refused.
      if (n.empty() || *end != '\0' || errno != 0 || n[0] == '-')
        return std::string(what) + " needs a number, not \"" + n + "\"";
      into = size_t(v);
      return "";
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("kolvane-render %s\n", KOLVANE_VERSION);
      return 0;
    } else if (arg == "--adapter") {
      if (!value(adapter_name)) return Usage("--adapter needs a value");
    } else if (arg == "--dialect") {
      std::string name;
      if (!value(name)) return Usage("--dialect needs a value");
      if (!videotex::DialectFromName(name, given_dialect))
        return Usage("unknown dialect \"" + name + "\" (prestel teletel)");
      dialect_given = true;
    } else if (arg == "--png") {
      if (batch)
        want_png = true;
      else if (!value(png))
        return Usage("--png needs a file name");
    } else if (arg == "--dump") {
      if (batch)
        want_dump = true;
      else if (!value(dump))
        return Usage("--dump needs a file name");
    } else if (arg == "--json") {
      if (batch)
        want_json = true;
      else if (!value(json))
        return Usage("--json needs a file name");
    } else if (arg == "--at") {
      const std::string e = number("--at", limit);
      if (!e.empty()) return Usage(e + " of bytes");
    } else if (arg == "--jobs") {
      const std::string e = number("--jobs", jobs);
      if (!e.empty()) return Usage(e);
      // Zero is kept to mean that the option was not given, which later selects the default.
      if (jobs == 0) return Usage("--jobs needs at least 1");
    } else if (arg == "--out") {
      if (!value(out_dir)) return Usage("--out needs a folder");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return Usage("no page file given");
  platform::Adapter adapter;
  if (!videotex::AdapterFromName(adapter_name, adapter))
    return Usage("unknown adapter \"" + adapter_name + "\" (vga ega cga cga16 mcga herc)");
  if (!batch && files.size() > 1) return Usage("several page files need --out DIR");
  if (!batch && jobs) return Usage("--jobs goes with --out");
  if ((!png.empty() || (batch ? want_png : true)) && videotex::FontFolder().empty())
    std::fprintf(stderr,
                 "kolvane-render: warning: no font files found (build the data first); the "
                 "picture shows backgrounds only\n");

  if (!batch) {
    const std::string& file = files[0];
    if (png.empty() && dump.empty() && json.empty()) {
      // The dot must come after the last slash to count as an extension: "x/page.tel" gives
      // "x/page.png", but "a.d/page" gives "a.d/page.png".
      const size_t dot = file.find_last_of('.');
      const size_t slash = file.find_last_of('/');
      png = (dot != std::string::npos && (slash == std::string::npos || dot > slash)
                 ? file.substr(0, dot)
                 : file) +
            ".png";
    }
    bool unreadable = false;
    const std::string error = RenderOne(file, adapter, limit, {png, dump, json}, &unreadable);
    if (error.empty()) return 0;
    std::fprintf(stderr, "kolvane-render: %s\n",
                 (unreadable ? "cannot read " + platform::PrintableText(file) + ": " + error : error)
                     .c_str());
    return unreadable ? 2 : 1;
  }

  // Many pages into a folder.
  if (!want_png && !want_dump && !want_json) want_png = true;
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  // Tests the folder itself rather than the result of creating it, which is also false when the
  // folder was already there.
  if (!fs::is_directory(out_dir, ec)) return Usage("cannot make the output folder " + out_dir);
  std::vector<std::pair<fs::path, fs::path>> inputs;  // (input, path below the output folder)
  std::vector<std::string> errors;
  for (const std::string& f : files) {
    if (fs::is_directory(f, ec))
      WalkFolder(f, inputs, errors);
    else
      inputs.push_back({f, fs::path(f).filename()});
  }
  std::vector<Task> tasks;
  std::set<std::string> stems;
  for (const auto& [input, rel] : inputs) {
    fs::path stem = fs::path(out_dir) / rel;
    stem.replace_extension();
    // Without their extensions, "P1.PRE" and "P1.TEL" in one folder both become "P1" and would
    // overwrite each other's outputs. The first keeps the name and the second is reported as an
    // error.
    if (!stems.insert(stem.string()).second) {
      errors.push_back(input.string() + ": another input already writes " + stem.string() + ".*");
      continue;
    }
    // Made here, before the workers start, so that they find the subfolders of their outputs in
    // place.
    fs::create_directories(stem.parent_path(), ec);
    Task t;
    t.input = input.string();
    if (want_png) t.out.png = stem.string() + ".png";
    if (want_dump) t.out.dump = stem.string() + ".arr";
    if (want_json) t.out.json = stem.string() + ".json";
    tasks.push_back(std::move(t));
  }
  Progress progress(tasks.size());
  for (const std::string& e : errors) progress.Report(e);
  if (tasks.empty()) {
    progress.Finish();
    // Nothing found and nothing reported is a usage error with status 2; if errors were already
    // shown, the status is 1.
    return errors.empty() ? Usage("no page files found") : 1;
  }
  if (!jobs) jobs = DefaultJobs();
  // No more workers than tasks: 3 pages on 8 cores start 3.
  const int status = RenderMany(tasks, adapter, limit, std::min(jobs, tasks.size()), progress);
  progress.Finish();
  // Inputs refused before rendering make the status 1 even when all the tasks succeeded.
  return (status || !errors.empty()) ? 1 : 0;
}
