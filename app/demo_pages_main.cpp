// kolvane-demo-pages: checks the demo host's Prestel and Télétel page sources and writes each
// frame and page as the bytes the host sends (a .PRE or .TEL page file), for kolvane-render or
// a page designer's eye.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hayes/demo_prestel_book.h"
#include "platform/hayes/demo_service.h"
#include "platform/hayes/demo_teletel_book.h"
#include "platform/machine/machine.h"

namespace {

// Loads the Prestel book first and the Télétel book second, both from the demo sources, and prints
// the errors of each load to stderr. Errors do not stop the run: with an output folder named, the
// frames and pages that did load are still written, one file per id. The exit status starts from
// the Prestel errors and can only rise to 1 after that, so a later success never hides an earlier
// fault.
const char kUsage[] =
    "Usage: kolvane-demo-pages [--pages DIR] [--out DIR]\n"
    "\n"
    "Compiles the Prestel and Télétel sides of the demo host's page sources and lists what is\n"
    "wrong in them. With --out, writes every Prestel frame to DIR/FRAME.PRE as the host sends\n"
    "it on a fresh 40-column page, and every Télétel page to DIR/PAGE.TEL.\n"
    "\n"
    "  --pages DIR  read the page sources from DIR (laid out as data/demo: DIR/prestel/...,\n"
    "               DIR/teletel/...)\n"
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
    // Both options need a following argument, which the increment inside the assignment consumes.
    // As the last word on the line, either one fails this test and ends as an unknown argument
    // with status 2.
    if ((a == "--pages" || a == "--out") && i + 1 < argc) {
      (a == "--pages" ? pages : out) = argv[++i];
      continue;
    }
    std::fprintf(stderr, "kolvane-demo-pages: unknown argument %s\n\n%s", a.c_str(), kUsage);
    return 2;
  }
  // Set before the sources are asked for, since this entry is what makes them come from the named
  // folder.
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
      // Also catches a folder that could not be made: the stream then fails to open, so each file
      // gets its own message and the loop goes on to the next.
      if (!f) {
        std::fprintf(stderr, "kolvane-demo-pages: cannot write %s\n", p.c_str());
        status = 1;
      }
    }
  }
  platform::TeletelBook teletel = platform::LoadTeletelBook(platform::DemoSources());
  for (const auto& e : teletel.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!teletel.errors.empty()) status = 1;
  if (!out.empty()) {
    for (const auto& [id, page] : teletel.pages) {
      std::filesystem::path p = std::filesystem::path(out) / (id + ".TEL");
      std::ofstream f(p, std::ios::binary);
      f << platform::TeletelPageBytes(teletel, page, {});
      if (!f) {
        std::fprintf(stderr, "kolvane-demo-pages: cannot write %s\n", p.c_str());
        status = 1;
      }
    }
  }
  // Printed whatever the status; the fault count covers page errors only, not files that failed to
  // write.
  std::printf("%zu frames, %zu pages, %zu faults\n", book.frames.size(), teletel.pages.size(),
              book.errors.size() + teletel.errors.size());
  return status;
}
