// kolvane-demo-pages: checks the demo host's Prestel page sources and writes each frame as the
// bytes the host sends (a .PRE page file), for kolvane-render or a page designer's eye.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hayes/demo_prestel_book.h"
#include "platform/hayes/demo_service.h"
#include "platform/machine/machine.h"

namespace {

const char kUsage[] =
    "Usage: kolvane-demo-pages [--pages DIR] [--out DIR]\n"
    "\n"
    "Compiles the Prestel side of the demo host's page sources and lists what is wrong in\n"
    "them. With --out, writes every frame to DIR/FRAME.PRE as the host sends it on a fresh\n"
    "40-column page.\n"
    "\n"
    "  --pages DIR  read the page sources from DIR (laid out as data/demo: DIR/prestel/...)\n"
    "               instead of the copy built into kolvane\n"
    "  --out DIR    where the frames go (created when missing)\n"
    "  --help       this text\n"
    "\n"
    "Exit status: 0 no faults, 1 faults in the pages or a file could not be written, 2 bad\n"
    "usage.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string pages, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((a == "--pages" || a == "--out") && i + 1 < argc) {
      (a == "--pages" ? pages : out) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "kolvane-demo-pages: unknown argument %s\n\n%s", a.c_str(), kUsage);
    return 2;
  }
  if (!pages.empty()) platform::Options().extra["demo-pages"] = pages;
  platform::PrestelBook book = platform::LoadPrestelBook(platform::DemoSources());
  for (const auto& e : book.errors) std::fprintf(stderr, "%s\n", e.c_str());
  int status = book.errors.empty() ? 0 : 1;
  if (!out.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    for (const auto& [id, frame] : book.frames) {
      std::filesystem::path p = std::filesystem::path(out) / (id + ".PRE");
      std::ofstream f(p, std::ios::binary);
      f << platform::FrameBytes(book, frame, 40);
      if (!f) {
        std::fprintf(stderr, "kolvane-demo-pages: cannot write %s\n", p.c_str());
        status = 1;
      }
    }
  }
  std::printf("%zu frames, %zu faults\n", book.frames.size(), book.errors.size());
  return status;
}
