/*
 * Runs the DOS file calls against a temporary host folder that stands in for drive C:. The fixture
 * fills the folder and hands it to ResetDos before each test, so names, the current directory and
 * file handles all resolve inside it.
 */
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart; tests within one process share the path,
    // so leftovers are removed first.
    home_ = fs::temp_directory_path() / ("kolvane-dos-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "videotex");
    // Mixed case here, so the upper- and lower-case lookups cannot match by exact spelling.
    std::ofstream(home_ / "videotex" / "Support.dat") << "data";
    platform::dos::ResetDos(home_.string());
  }
  void TearDown() override { fs::remove_all(home_); }
  fs::path home_;
};

TEST_F(DosTest, NamesMatchWithoutCaseAndStayOnDriveC) {
  EXPECT_TRUE(platform::dos::Exists("C:\\VIDEOTEX\\SUPPORT.DAT"));
  EXPECT_TRUE(platform::dos::Exists("\\videotex\\support.dat"));
  EXPECT_EQ(platform::dos::ChDir("\\VIDEOTEX\\"), 0);
  EXPECT_EQ(platform::dos::GetCurDir(), "C:\\VIDEOTEX");
  EXPECT_TRUE(platform::dos::Exists("SUPPORT.DAT"));
  // Climbing above the root or naming another drive never reaches the host outside C:.
  EXPECT_FALSE(platform::dos::HostPath("..\\..\\etc\\passwd").has_value());
  EXPECT_FALSE(platform::dos::HostPath("A:\\FILE").has_value());
  EXPECT_NE(platform::dos::ChDir("\\NOWHERE"), 0);
  // A failed ChDir leaves the current directory as it was.
  EXPECT_EQ(platform::dos::GetCurDir(), "C:\\VIDEOTEX");
}

TEST_F(DosTest, CreateWriteReadSeek) {
  auto h = platform::dos::Create("NEW.BIN");
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::dos::Write(h, "abcdef", 6), 6);
  EXPECT_EQ(platform::dos::Close(h), 0);
  h = platform::dos::Open("NEW.BIN", platform::dos::Mode::Read);
  ASSERT_GE(h, 0);
  EXPECT_EQ(platform::dos::Seek(h, 2), 2);
  char buf[8] = {};
  // Six bytes less the two skipped leaves four; the zeroed buffer terminates the string.
  EXPECT_EQ(platform::dos::Read(h, buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  EXPECT_TRUE(platform::dos::AtEof(h));
  platform::dos::Close(h);
  // Failures come back as negated DOS error codes, so handles are zero or more.
  EXPECT_EQ(platform::dos::Open("MISSING.BIN", platform::dos::Mode::Read),
            -platform::dos::kFileNotFound);
}

}  // namespace
