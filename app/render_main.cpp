// kolvane-render: decodes a Prestel page file headless and writes the screen as PNG, the page
// store dump and the shown page as JSON.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ansi/ansi_render.h"
#include "platform/frontend/frontend.h"
#include "platform/machine/host_io.h"
#include "videotex/page_render.h"

namespace {

const char kUsage[] =
    "Usage: kolvane-render [--adapter A] [--png OUT.png] [--dump OUT.arr] [--json OUT.json]\n"
    "                      [--at BYTES] FILE.PRE | FILE.ANS\n"
    "\n"
    "Decodes a Prestel page file (the bytes a viewdata service sends, as kolvane captures\n"
    "them) on an emulated PC without a screen, and writes what the page shows once the line\n"
    "has gone quiet.\n"
    "\n"
    "  --adapter A     graphics adapter: vga (default), ega, cga, cga16 (CGA two-plane\n"
    "                  16 colours), mcga, herc (Hercules)\n"
    "  --png OUT.png   the screen as a PNG picture, pixel for pixel as the adapter shows it\n"
    "  --dump OUT.arr  the page store dump (the prestel.arr format: four sections of 24\n"
    "                  lines of 80 cells, lines ending in CR LF)\n"
    "  --json OUT.json the shown page as JSON (rows 1-24, cell by cell, Videotex colours)\n"
    "  --at BYTES      stop after that many bytes of the file\n"
    "  --help          this text\n"
    "\n"
    "Without any output option a PNG is written beside FILE.PRE with the extension .png.\n"
    "Decoding stops early where the page switches to another dialect (ESC % ... @).\n"
    "An .ANS file (an ASCII/ANSI capture or an ANSI art file) is replayed through the\n"
    "ASCII/ANSI terminal instead: the PNG is its 80 x 25 text screen (720 x 400), the dump\n"
    "the screen's text dump, the JSON its cells; --adapter and --at do not apply.\n"
    "Exit status: 0 done, 1 an output could not be written, 2 bad usage or unreadable input.\n";

int Usage(const std::string& error) {
  std::fprintf(stderr, "kolvane-render: %s\n\n%s", error.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string adapter_name = "vga", png, dump, json, file;
  size_t limit = SIZE_MAX;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--adapter") {
      if (!value(adapter_name)) return Usage("--adapter needs a value");
    } else if (arg == "--png") {
      if (!value(png)) return Usage("--png needs a file name");
    } else if (arg == "--dump") {
      if (!value(dump)) return Usage("--dump needs a file name");
    } else if (arg == "--json") {
      if (!value(json)) return Usage("--json needs a file name");
    } else if (arg == "--at") {
      std::string n;
      if (!value(n)) return Usage("--at needs a number of bytes");
      char* end = nullptr;
      errno = 0;
      const unsigned long long v = std::strtoull(n.c_str(), &end, 10);
      if (n.empty() || *end != '\0' || errno != 0 || n[0] == '-')
        return Usage("--at needs a number of bytes, not \"" + n + "\"");
      limit = size_t(v);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (file.empty()) {
      file = arg;
    } else {
      return Usage("only one page file, please");
    }
  }
  if (file.empty()) return Usage("no page file given");
  platform::Adapter adapter;
  if (!videotex::AdapterFromName(adapter_name, adapter))
    return Usage("unknown adapter \"" + adapter_name + "\" (vga ega cga cga16 mcga herc)");
  if (png.empty() && dump.empty() && json.empty()) {
    const size_t dot = file.find_last_of('.');
    const size_t slash = file.find_last_of('/');
    png = (dot != std::string::npos && (slash == std::string::npos || dot > slash)
               ? file.substr(0, dot)
               : file) +
          ".png";
  }

  std::string text, error;
  if (!platform::ReadWholeFile(file, &text, &error)) {
    std::fprintf(stderr, "kolvane-render: cannot read %s: %s\n",
                 platform::PrintableText(file).c_str(), error.c_str());
    return 2;
  }
  const std::vector<uint8_t> bytes(text.begin(), text.end());

  // An ASCII/ANSI capture is the terminal's text screen, not a Videotex page.
  if (ansi::IsAnsiFileName(file)) return ansi::RenderAnsiOutputs(bytes, png, dump, json);

  if (!png.empty() && videotex::FontFolder().empty())
    std::fprintf(stderr,
                 "kolvane-render: warning: no font files found (build the data first); the "
                 "picture shows backgrounds only\n");
  videotex::RenderedPage page;
  const std::string render_error = videotex::RenderPrestelPage(bytes, adapter, limit, page);
  if (!render_error.empty()) {
    std::fprintf(stderr, "kolvane-render: %s\n", render_error.c_str());
    return 1;
  }
  // Each output is written whole or not at all (a new file renamed over the old one).
  int status = 0;
  auto report = [&](const std::string& path, bool ok) {
    if (ok) return;
    std::fprintf(stderr, "kolvane-render: cannot write %s: %s\n",
                 platform::PrintableText(path).c_str(), error.c_str());
    status = 1;
  };
  if (!png.empty()) report(png, platform::WritePng(png, page.screen, &error));
  if (!dump.empty()) report(dump, platform::WriteWholeFile(dump, page.dump, &error));
  if (!json.empty()) report(json, platform::WriteWholeFile(json, page.json, &error));
  return status;
}
