/*
 * Turns the command line and the home folder's settings file into the shared MachineOptions, and
 * fills the home folder with the data files it lacks. The home folder is settled first because the
 * settings file lies in it; then the file is applied, and the command line's other options last,
 * so that they win. Both sources pass through ApplySetting, which checks a value before it stores
 * it and throws UsageError for a bad one. PrepareHome reads the stored options, so it comes after
 * the parsing. It takes the data folder from a setting or else looks for it by where the program
 * lives.
 */
#include "platform/machine/options.h"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/serial_backends.h"
#include "platform/dos/printer.h"
#include "platform/machine/host_io.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Carriage returns go too, so a settings file with DOS line ends reads the same. Text of blanks
// alone becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which bytes above 7Fh are where
  // char is signed.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A value as an error message shows it: quoted, control bytes escaped, long ones cut.
std::string Quoted(const std::string& v) {
  return "\"" + PrintableText(v, 80) + "\"";
}

// The longest value each setting keeps: a value is cut to its field's size when it is read.
size_t FieldSize(const std::string& key) {
  if (key == "modem-ati3") return 80;  // one line of the modem's answer
  return PATH_MAX;                     // folders, files, back ends, and the other keys
}

// Expects a value already trimmed, as ApplySetting passes it. An empty value is an error, not a
// no.
bool ParseBool(const std::string& key, const std::string& v) {
  std::string l = Lower(v);
  if (l == "yes" || l == "on" || l == "true" || l == "1") return true;
  if (l == "no" || l == "off" || l == "false" || l == "0") return false;
  throw UsageError(key + " must be yes or no, not " + Quoted(v));
}

// "400K" becomes "400" with a factor of 1024 and gives 409600. A blank before the suffix, as in
// "400 K", is refused because it is left among the digits.
uint32_t ParseBytes(const std::string& key, const std::string& v) {
  std::string l = Lower(Trim(v));
  uint64_t mult = 1;
  if (l.size() > 2 && l.substr(l.size() - 2) == "kb") {
    mult = 1024;
    l.resize(l.size() - 2);
  } else if (l.size() > 1 && l.back() == 'k') {
    mult = 1024;
    l.pop_back();
  }
  // Nine digits at most keep stoull and the product far from overflow: 999999999 * 1024 fits
  // easily in 64 bits. The digit test also refuses a sign, which stoull would accept.
  if (l.empty() || l.size() > 9 || l.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(key + " needs a number of bytes (for example 409600 or 400K), not " +
                     Quoted(v));
  uint64_t n = std::stoull(l) * mult;
  // The limit itself is allowed: 1024K passes and 1025K does not.
  if (n > 1024 * 1024) throw UsageError(key + " is more than a PC's megabyte: " + Quoted(v));
  return uint32_t(n);
}

// Options that take a value, as "--name VALUE" or "--name=VALUE".
const char* const kValueOptions[] = {
    "home",        "frontend", "clock",      "keys", "snapshot", "dump-screen",
    "adapter",     "com1",     "com2",       "com3", "com4",     "tty-graphics",
    "free-memory", "data",     "modem-ati3", "lpt1", "lpt2",     "lpt3"};

// Names must match exactly, case included, whereas keys in the settings file are lowered first.
bool TakesValue(const std::string& name) {
  for (const char* o : kValueOptions)
    if (name == o) return true;
  return false;
}

// Works on the text of the path, so the folder need not exist yet: "../pc" given in /home/u/src
// becomes /home/u/pc. If the current folder cannot be found, the name is returned as it was given.
std::string HomeOf(const std::string& dir) {
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  return ec ? dir : p.lexically_normal().string();
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return Lower(a) == Lower(b);
}

// Copies the entries of src into dst that dst lacks (names compared without regard to case,
// as DOS will look them up); folders are merged the same way. The two directory files go
// together: beside either one of the user's, the shipped pair is not copied.
void CopyMissing(const fs::path& src, const fs::path& dst) {
  fs::create_directories(dst);
  // Listed once, before anything is copied. If the list were read again in the loop, the first
  // file of the shipped pair would look like the user's own and keep the second from being copied.
  std::vector<std::string> have;
  for (const auto& e : fs::directory_iterator(dst)) have.push_back(e.path().filename().string());
  auto has = [&](const char* n) {
    for (const auto& h : have)
      if (SameNameIgnoringCase(h, n)) return true;
    return false;
  };
  const bool user_directory = has("DATABASE.CDA") || has("DATABASE.CIX");
  for (const auto& e : fs::directory_iterator(src)) {
    std::string name = e.path().filename().string();
    if (user_directory &&
        (SameNameIgnoringCase(name, "DATABASE.CDA") || SameNameIgnoringCase(name, "DATABASE.CIX")))
      continue;
    // An entry that exists in another spelling keeps it: shipped HELP is merged into the user's
    // help, and no second folder appears beside it on a host that tells case apart.
    fs::path target = dst / name;
    for (const auto& h : have)
      if (SameNameIgnoringCase(h, name)) target = dst / h;
    if (e.is_directory()) {
      CopyMissing(e.path(), target);
    } else if (e.is_regular_file() && !fs::exists(target)) {
      // Whole or not at all: a copy cut short by a full disk would never be replaced, as the
      // file is there.
      const fs::path part = target.string() + ".part";
      try {
        // Overwriting is for a .part file left behind by an interrupted run. The rename stays
        // within one folder, so the finished file appears in one step.
        fs::copy_file(e.path(), part, fs::copy_options::overwrite_existing);
        fs::rename(part, target);
      } catch (const fs::filesystem_error&) {
        // The clean-up must not throw, or its own error would replace the one that tells why the
        // copy failed.
        std::error_code ignored;
        fs::remove(part, ignored);
        throw;
      }
    }
  }
}

}  // namespace

// Returns false for a key it does not know and lets the caller decide what that means. Keys are
// expected in lower case. Each check comes before its assignment, so a refused value leaves the
// option as it was.
bool ApplySetting(const std::string& key, const std::string& value) {
  auto& o = Options();
  std::string v = Trim(value);
  if (v.size() > FieldSize(key)) v.resize(FieldSize(key));
  if (key == "home") {
    if (v.empty()) throw UsageError("--home needs a folder");
    // Stored as an absolute path, so it holds even if the working folder changes later.
    o.home = HomeOf(v);
  } else if (key == "frontend") {
    std::string l = Lower(v);
    if (l == "sdl")
      o.frontend = FrontendKind::Sdl;
    else if (l == "tty")
      o.frontend = FrontendKind::Tty;
    else if (l == "headless")
      o.frontend = FrontendKind::Headless;
    else if (l == "auto")
      o.frontend = FrontendKind::Auto;
    else
      throw UsageError("frontend must be sdl, tty or headless, not " + Quoted(v));
  } else if (key == "clock") {
    std::string l = Lower(v);
    if (l == "host")
      o.clock = ClockKind::Host;
    else if (l == "simulated")
      o.clock = ClockKind::Simulated;
    else
      throw UsageError("clock must be host or simulated, not " + Quoted(v));
  } else if (key == "keys") {
    // File names are kept as typed and are not opened here, so a missing file does not show at
    // this point.
    o.keys_file = v;
  } else if (key == "snapshot") {
    o.snapshot_png = v;
  } else if (key == "dump-screen") {
    o.dump_screen = v;
  } else if (key == "adapter") {
    std::string l = Lower(v);
    if (l == "vga")
      o.adapter = Adapter::Vga;
    else if (l == "ega")
      o.adapter = Adapter::Ega;
    else if (l == "cga")
      o.adapter = Adapter::Cga;
    else if (l == "cga16")
      o.adapter = Adapter::Cga16;
    else if (l == "mcga")
      o.adapter = Adapter::Mcga;
    else if (l == "herc" || l == "hercules")
      o.adapter = Adapter::Herc;
    else
      throw UsageError("adapter must be vga, ega, cga, cga16, mcga or herc, not " + Quoted(v));
  } else if (key.size() == 4 && key.compare(0, 3, "com") == 0 && key[3] >= '1' && key[3] <= '4') {
    if (v.empty()) throw UsageError(key + " needs a port description (for example modem or none)");
    // An empty answer means the description is acceptable. Checking it now lets a bad line in the
    // settings file be reported with its line number.
    if (std::string bad = BackendSettingError(v); !bad.empty())
      throw UsageError(key + ": " + PrintableText(bad, 120));
    // The digit gives the index: "com2" is '2' - '1' = 1, the second entry.
    o.com[key[3] - '1'] = v;
  } else if (key.size() == 4 && key.compare(0, 3, "lpt") == 0 && key[3] >= '1' && key[3] <= '3') {
    // The parsed form serves only as a check; the text itself is what gets stored.
    PrinterBackend backend;
    std::string why;
    if (!ParsePrinterBackend(v, &backend, &why))
      throw UsageError(key + " " + why + ", not " + Quoted(v));
    o.lpt[key[3] - '1'] = v;
  } else if (key == "tty-graphics") {
    std::string l = Lower(v);
    if (l != "auto" && l != "sixel" && l != "kitty" && l != "mosaic")
      throw UsageError("tty-graphics must be auto, sixel, kitty or mosaic, not " + Quoted(v));
    // The lowered form is kept, so whoever reads it has just four spellings to compare with.
    o.tty_graphics = l;
  } else if (key == "free-memory") {
    o.free_memory = ParseBytes(key, v);
  } else if (key == "pace") {
    o.pace_line = ParseBool(key, v);
  } else if (key == "modem-ati3") {
    o.modem_ati3 = v;
  } else if (key == "data") {
    if (v.empty()) throw UsageError("--data needs a folder");
    // Kept in the extra map, where DataFolder looks for it.
    o.extra["data"] = HomeOf(v);
  } else {
    return false;
  }
  return true;
}

// Stops at the first bad line, with the settings of the lines before it already applied. When a
// key appears twice, the later line wins.
void ApplySettingsText(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string raw;
  int n = 0;
  // Takes n by reference, so each message names the line being read at that moment.
  auto where = [&] { return PrintableText(name) + ":" + std::to_string(n) + ": "; };
  while (std::getline(in, raw)) {
    ++n;
    std::string line = Trim(raw);
    // A # starts a comment only at the beginning of a line; further on it belongs to the value.
    if (line.empty() || line[0] == '#') continue;
    // Only the first = divides the line, so "com1 = exec:run a=b" keeps "exec:run a=b" whole.
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      throw UsageError(where() + "expected key = value: " + PrintableText(line, 80));
    std::string key = Lower(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (key.empty()) throw UsageError(where() + "no key before =");
    // This file was found through the home folder, so it cannot move it. ApplySetting would accept
    // the key, hence the test before the call.
    if (key == "home") throw UsageError(where() + "home cannot be set here");
    try {
      // An unknown key is no error here; it is kept for whichever piece owns it. It is cut to size
      // again because ApplySetting shortened only its own copy.
      if (!ApplySetting(key, value)) Options().extra[key] = value.substr(0, FieldSize(key));
    } catch (const UsageError& e) {
      throw UsageError(where() + e.what());
    }
  }
}

std::string DefaultHome() {
  // A relative or empty XDG_DATA_HOME is passed over, as if it were not set.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
    return (fs::path(x) / "kolvane").string();
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid())) {
    home = pw->pw_dir;
  }
  if (home.empty()) throw UsageError("no home folder known: set HOME or use --home DIR");
  return (fs::path(home) / ".local" / "share" / "kolvane").string();
}

// The first pass only collects the options and applies none, because --home may stand anywhere
// among them and has to be known first. An unknown option is an error even beside --help, since
// the loop reads on.
CommandAction ParseCommandLine(const std::vector<std::string>& args) {
  struct Opt {
    std::string name, value;
  };
  std::vector<Opt> opts;
  std::vector<std::string> rest;
  CommandAction action = CommandAction::Run;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Everything after a bare -- goes to the program, even words that begin with two dashes.
    if (a == "--") {
      ++i;
      break;
    }
    // The first word that is not an option ends them: "--clock host COM1 1200" leaves COM1 and
    // 1200, and an option written after those would go to the program too.
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) break;  // the program's own parameters
    std::string name = a.substr(2), value;
    bool has_value = false;
    // "--keys=" counts as having a value, an empty one, so the next argument is not taken for it.
    // That is why has_value is kept apart from the text.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    if (name == "help" || name == "version" || name == "no-pace") {
      if (has_value) throw UsageError("--" + name + " takes no value");
      if (name == "help") action = CommandAction::Help;
      // Help wins over version whichever comes first.
      if (name == "version" && action == CommandAction::Run) action = CommandAction::Version;
      // Becomes the ordinary setting pace = no, so it overrides a pace line in the settings file.
      if (name == "no-pace") opts.push_back({"pace", "no"});
      continue;
    }
    if (!TakesValue(name)) throw UsageError("unknown option --" + PrintableText(name, 80));
    if (!has_value) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      // The next argument is taken as it stands, even if it looks like an option.
      value = args[++i];
    }
    opts.push_back({name, value});
  }
  for (; i < args.size(); ++i) rest.push_back(args[i]);
  // Help and version return before Options is touched, so they work without a known home folder.
  if (action != CommandAction::Run) return action;

  auto& o = Options();
  o.home.clear();
  // If --home is given more than once, the last one stays. DefaultHome may throw, so it is asked
  // only when none was given.
  for (const auto& op : opts)
    if (op.name == "home") ApplySetting("home", op.value);
  if (o.home.empty()) o.home = DefaultHome();

  fs::path ini = fs::path(o.home) / "kolvane.ini";
  std::error_code ec;
  // A missing settings file is normal and is skipped; one that is there but cannot be read is an
  // error.
  if (fs::is_regular_file(ini, ec)) {
    std::string text, error;
    if (!ReadWholeFile(ini.string(), &text, &error))
      throw UsageError("cannot read " + PrintableText(ini.string()) + ": " + error);
    ApplySettingsText(text, ini.string());
  }
  // Runs after the file, so with "clock = simulated" there and --clock host here, the host clock
  // is used.
  for (const auto& op : opts)
    if (op.name != "home") ApplySetting(op.name, op.value);
  o.program_args = rest;
  return CommandAction::Run;
}

// Returns the first folder that exists, or an empty string if there is none. When the program's
// own path cannot be read, only the two fixed folders at the end are tried.
std::string ShippedDataFolder() {
  std::error_code ec;
  const fs::path build_data = KOLVANE_DATA_BUILD_DIR;
  // An installed program on the machine it was built on must not take the data of a build
  // tree that happens to be there still: where the program lives decides.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path exe_dir = exe.parent_path().lexically_normal();
    const fs::path build_dir = build_data.parent_path().lexically_normal();
    // Compares whole path components: /src/build holds /src/build/bin but not /src/build2/bin,
    // which a comparison of characters would let through.
    auto [b, e] = std::mismatch(build_dir.begin(), build_dir.end(), exe_dir.begin(), exe_dir.end());
    if (b == build_dir.end() && fs::is_directory(build_data, ec)) return build_data.string();
    // PREFIX/bin/kolvane finds PREFIX/share/kolvane, wherever PREFIX was moved to.
    const fs::path bindir = KOLVANE_INSTALL_BINDIR;
    // Climbs one folder for each part of the install path, then checks by going down again. With
    // bindir "bin", /opt/k/bin gives the prefix /opt/k, while a program in /opt/k/tools fails the
    // check.
    fs::path prefix = exe_dir;
    for (auto it = bindir.begin(); it != bindir.end() && !prefix.empty(); ++it)
      prefix = prefix.parent_path();
    if (bindir.is_relative() && (prefix / bindir).lexically_normal() == exe_dir) {
      const fs::path beside = prefix / KOLVANE_INSTALL_DATADIR / "kolvane";
      if (fs::is_directory(beside, ec)) return beside.string();
    }
  }
  if (fs::is_directory(KOLVANE_DATA_INSTALL_DIR, ec)) return KOLVANE_DATA_INSTALL_DIR;
  if (fs::is_directory(build_data, ec)) return build_data.string();
  return "";
}

// A folder set by the user is returned even if it does not exist; PrepareHome tests for that.
std::string DataFolder() {
  auto it = Options().extra.find("data");
  if (it != Options().extra.end()) return it->second;
  return ShippedDataFolder();
}

// Can run at each start, since files already present are left alone. Failures come out as
// runtime_error, not as the UsageError of a bad option.
void PrepareHome() {
  const std::string& home = Options().home;
  std::error_code ec;
  fs::create_directories(home, ec);
  if (ec) throw std::runtime_error("cannot make the home folder " + home + ": " + ec.message());
  // An existing VIDEOTEX folder of another spelling is the one DOS will find.
  fs::path target = fs::path(home) / "VIDEOTEX";
  for (const auto& e : fs::directory_iterator(home, ec))
    if (e.is_directory() && SameNameIgnoringCase(e.path().filename().string(), "VIDEOTEX"))
      target = e.path();
  fs::create_directories(target, ec);
  if (ec) throw std::runtime_error("cannot make " + target.string() + ": " + ec.message());
  std::string data = DataFolder();
  // With no data folder found, the home is used as it is, without an error.
  if (data.empty()) return;
  if (!fs::is_directory(data, ec)) throw std::runtime_error("no data folder " + data);
  try {
    CopyMissing(data, target);
  } catch (const fs::filesystem_error& e) {
    throw std::runtime_error(std::string("cannot fill the home folder: ") + e.what());
  }
}

// This text is kept by hand and must follow kValueOptions, ApplySetting and the defaults in
// MachineOptions: the 400K here is free_memory's 400 * 1024.
std::string UsageText() {
  return "Usage: kolvane [OPTION]... [PORT SPEED]\n"
         "A Videotex terminal on an emulated PC: Prestel viewdata, Teletel (Minitel) and\n"
         "ANSI bulletin-board services through a Hayes modem.\n"
         "\n"
         "  --home DIR             folder that is drive C: (default $XDG_DATA_HOME/kolvane,\n"
         "                         else ~/.local/share/kolvane)\n"
         "  --frontend F           sdl, tty or headless (default: sdl with a display,\n"
         "                         tty on a terminal, else headless)\n"
         "  --clock C              host or simulated (default host)\n"
         "  --keys FILE            key script to type (docs/key-scripts.md)\n"
         "  --snapshot FILE.png    write a picture of the screen at the end\n"
         "  --dump-screen FILE.txt write the text screen and its attributes at the end\n"
         "  --adapter A            vga, ega, cga, cga16, mcga or herc (default vga)\n"
         "  --com1 BACKEND .. --com4 BACKEND\n"
         "                         what is on each serial port: modem, tty:/dev/NAME, pty,\n"
         "                         tcp:HOST:PORT, exec:COMMAND or none (default com1 modem)\n"
         "  --lpt1 B .. --lpt3 B   what is on each printer port: spool (each job a file\n"
         "                         in PRINTOUT of the home, with a preview), lp[:QUEUE]\n"
         "                         (spooled, and the preview sent to the host's print\n"
         "                         queue), lp-raw[:QUEUE] (the job's own bytes sent),\n"
         "                         offline (a printer that is not ready) or none\n"
         "                         (default lpt1 spool)\n"
         "  --tty-graphics M       auto, sixel, kitty or mosaic\n"
         "  --free-memory BYTES    largest free memory block DOS reports (default 400K)\n"
         "  --no-pace              do not pace the modem line at the call's speed\n"
         "  --modem-ati3 TEXT      what the built-in modem answers to ATI3\n"
         "  --data DIR             data folder the home folder is filled from\n"
         "  --help                 show this text\n"
         "  --version              show the version and the folders in use\n"
         "\n"
         "Options may be written --name=value. PORT SPEED are the program's own parameters,\n"
         "for example COM1 1200. Settings may also be kept in DIR/kolvane.ini as\n"
         "key = value lines (the long options without --, except home).\n"
         "\n"
         "Exit status: 0 the program ended, 1 an error of the machine, 2 a bad option or\n"
         "setting, 128+N ended by signal N. See kolvane(1).\n";
}

}  // namespace platform
