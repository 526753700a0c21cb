// kolvane-render run as a user runs it, in a scratch folder of the test's own: the exit status
// comes back, standard output and errors go to out.txt in that folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace videotex::testing {

class RenderToolTest : public ::testing::Test {
 protected:
  // `name` makes the folder's name, kept apart from the other render tool tests.
  explicit RenderToolTest(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() /
             ("kolvane-" + name + "-" + std::to_string(::getpid()))) {}
  void SetUp() override {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  int Run(const std::string& args) {
    const std::string cmd = std::string(KOLVANE_BIN_DIR) + "/kolvane-render " + args + " >" +
                            (dir_ / "out.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::path dir_;
};

}  // namespace videotex::testing
