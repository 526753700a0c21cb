// Host files written whole or not at all, read with a reason when they cannot be, and outside
// text escaped for the terminal.
#include "platform/machine/host_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

TEST(PrintableText, ControlBytesAreEscapedAndUtf8Kept) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\n", "tab\\there\\r\\n"},
      {"\x7f", "\\x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // é and the euro sign
      {"\xC2\x9B"
       "1m",
       "\\xC2\\x9B1m"},  // C1 CSI written in UTF-8
      {"\x9b"
       "1m",
       "\\x9B1m"},                          // C1 CSI as a raw byte
      {"\xC3(", "\\xC3("},                  // a cut sequence
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a UTF-16 surrogate
      {"\xC0\xAF", "\\xC0\\xAF"},           // an overlong '/'
  };
  for (const Case& c : cases) EXPECT_EQ(platform::PrintableText(c.in), c.out) << c.out;
  EXPECT_EQ(platform::PrintableText(std::string(500, 'x'), 10), "xxxxxxxxxx...");
  EXPECT_EQ(platform::PrintableText("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9...");  // no half é
}

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kolvane-hostio-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t EntryCount() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.exists();
    return n;
  }
  fs::path dir_;
};

TEST_F(HostFilesTest, ReadingNamesWhatIsWrong) {
  std::string text, error;
  EXPECT_FALSE(platform::ReadWholeFile(dir_.string(), &text, &error));
  EXPECT_EQ(error, "it is a folder, not a file");
  EXPECT_FALSE(platform::ReadWholeFile((dir_ / "missing").string(), &text, &error));
  EXPECT_EQ(error, "No such file or directory");
  std::ofstream(dir_ / "f", std::ios::binary) << std::string("x\0y", 3);
  EXPECT_TRUE(platform::ReadWholeFile((dir_ / "f").string(), &text, &error));
  EXPECT_EQ(text, std::string("x\0y", 3));
}

TEST_F(HostFilesTest, AFileIsWrittenWholeOrNotAtAll) {
  const fs::path target = dir_ / "out.txt";
  std::string error;
  ASSERT_TRUE(platform::WriteWholeFile(target.string(), "first", &error)) << error;
  ASSERT_TRUE(platform::WriteWholeFile(target.string(), "second", &error)) << error;
  EXPECT_EQ(Read(target), "second");
  EXPECT_EQ(EntryCount(), 1u);

  // The disk fills up halfway (a file size limit stands in for it): the old file stays as it
  // was and nothing else is left behind.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string e;
    ::_exit(platform::WriteWholeFile(target.string(), std::string(100000, 'z'), &e) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the cut write was reported";
  EXPECT_EQ(Read(target), "second");
  EXPECT_EQ(EntryCount(), 1u);

  for (const fs::path& bad : {dir_ / "no-folder" / "x.txt", dir_ / "x" / "", dir_ / ".."}) {
    error.clear();
    EXPECT_FALSE(platform::WriteWholeFile(bad.string(), "x", &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  fs::create_directories(dir_ / "taken");
  EXPECT_FALSE(platform::WriteWholeFile((dir_ / "taken").string(), "x", &error));
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  EXPECT_EQ(EntryCount(), 2u);
}

}  // namespace
