// Where tests find real page files: the corpus in the tree (tests/data/corpus, the files whose
// licence lets them be copied), and for the others the folder named by KOLVANE_EXTRA_CORPUS, laid
// out the same way (prestel/, teletel/, ansi/). A test that needs a file found in neither skips.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kolvane_test {

// The in-tree file if it is there, else the file in the extra corpus, else an empty path.
inline std::filesystem::path CorpusFile(const std::string& dialect, const std::string& name) {
  std::filesystem::path in_tree = std::filesystem::path(KOLVANE_CORPUS_DIR) / dialect / name;
  if (std::filesystem::is_regular_file(in_tree)) return in_tree;
  if (const char* extra = std::getenv("KOLVANE_EXTRA_CORPUS"); extra && *extra) {
    std::filesystem::path p = std::filesystem::path(extra) / dialect / name;
    if (std::filesystem::is_regular_file(p)) return p;
  }
  return {};
}

}  // namespace kolvane_test

// Sets `var` to the corpus file, or skips the test with a message naming what is missing.
#define KOLVANE_CORPUS_FILE_OR_SKIP(var, dialect, name)                                  \
  const std::filesystem::path var = ::kolvane_test::CorpusFile(dialect, name);           \
  if (var.empty())                                                                       \
  GTEST_SKIP() << dialect "/" name                                                       \
                          " is not in the tree's corpus; set KOLVANE_EXTRA_CORPUS to a " \
                          "folder that holds it to run this test"
