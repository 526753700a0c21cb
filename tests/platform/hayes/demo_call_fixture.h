// A call to the demo host on a machine whose screen decodes what the host sends: the machine
// on the simulated clock with its render screen, the call's link to one side of the host, page
// sources of the test's own in a scratch folder, and golden pictures of the screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/frontend/frontend.h"
#include "platform/hayes/demo_service.h"
#include "platform/machine/machine.h"
#include "tests/golden.h"
#include "videotex/page_render.h"

namespace demo_test {

namespace fs = std::filesystem;

class DemoCallTest : public ::testing::Test {
 protected:
  // `side` is the host's side a call reaches by default; `start_page` readies the page store
  // for its dialect.
  DemoCallTest(std::string side, void (*start_page)())
      : side_(std::move(side)), start_page_(start_page) {}
  void SetUp() override {
    platform::Options() = platform::MachineOptions{};
    ASSERT_EQ(videotex::StartRenderMachine(platform::Adapter::Vga), "");
    start_page_();
  }
  void TearDown() override {
    link_.reset();
    platform::Options().extra.erase("demo-pages");
    videotex::StopRenderMachine();
    if (!pages_.empty()) fs::remove_all(pages_);
  }

  void Call() { Call(side_); }
  void Call(const std::string& side) { link_ = platform::MakeDemoLink(side); }
  // Everything the host has queued (at most `max` bytes).
  std::string Take(size_t max = SIZE_MAX) {
    std::string out;
    uint8_t b;
    while (out.size() < max && link_->Read(&b, 1)) out.push_back(char(b));
    link_->Pump();
    return out;
  }
  void Key(const std::string& keys) {
    link_->Write(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
  }
  // Page sources of the test's own, read from a folder as a page designer's would be.
  void Pages(const std::vector<std::pair<std::string, std::string>>& files) {
    pages_ =
        fs::temp_directory_path() / ("kolvane-demo-" + side_ + "-" + std::to_string(::getpid()));
    fs::remove_all(pages_);
    for (const auto& [path, text] : files) {
      fs::create_directories((pages_ / path).parent_path());
      std::ofstream(pages_ / path) << text;
    }
    platform::Options().extra["demo-pages"] = pages_.string();
  }
  void ExpectScreen(const std::string& name) {
    kolvane_test::ExpectGoldenPicture(fs::path(KOLVANE_GOLDEN_DIR) / (name + ".png"),
                                      videotex::TakeScreen());
  }

  std::unique_ptr<platform::Link> link_;
  fs::path pages_;

 private:
  std::string side_;
  void (*start_page_)();
};

}  // namespace demo_test
