// The installed kolvane as a user meets it: `cmake --install` into a scratch prefix puts the
// programs, the data, the man pages, the desktop entry with its icons and bash completion in
// their places; the installed programs, started from another folder, take the installed data
// (not the build tree's), fill a new home and render a page. And what users read stays whole:
// every option of --help is in the man page, the machine docs and the completion, the man
// pages format without a warning, and the completion answers as a shell asks it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/options.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int code = -1;
  std::string out;
};

// A shell command line; its standard output (and error, when asked) is the result.
Outcome Sh(const std::string& command, bool with_stderr = false) {
  char name[] = "/tmp/kolvane-pkg-out.XXXXXX";
  int fd = ::mkstemp(name);
  ::close(fd);
  const std::string line =
      "( " + command + " ) >" + name + (with_stderr ? " 2>&1" : "") + " </dev/null";
  Outcome r;
  const int status = std::system(line.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Read(name);
  fs::remove(name);
  return r;
}

const fs::path kSource = KOLVANE_SOURCE_DIR;

// The long options of a --help text: those on the lines of its option list.
std::set<std::string> OptionsOf(const std::string& help) {
  std::set<std::string> names;
  const std::regex option("--([a-z][a-z0-9-]*[a-z0-9])");
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("  --", 0) != 0) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), option);
         it != std::sregex_iterator(); ++it)
      names.insert((*it)[1]);
  }
  return names;
}

class InstalledTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kolvane-install-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "elsewhere");
    install_ = Sh("cmake --install '" + std::string(KOLVANE_BIN_DIR) + "' --prefix '" +
                      (dir_ / "usr").string() + "'",
                  true);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override { ASSERT_EQ(install_.code, 0) << install_.out; }

  // A command run from a folder that is neither the build nor the prefix, for a user whose
  // home is a fresh folder.
  static Outcome AsUser(const std::string& command) {
    return Sh("cd '" + (dir_ / "elsewhere").string() + "' && env -u XDG_DATA_HOME HOME='" +
                  (dir_ / "user").string() + "' " + command,
              true);
  }
  static fs::path Prefix() { return dir_ / "usr"; }

  static fs::path dir_;
  static Outcome install_;
};
fs::path InstalledTest::dir_;
Outcome InstalledTest::install_;

TEST_F(InstalledTest, EverythingIsInItsPlace) {
  const fs::path p = Prefix();
  for (const char* f : {"bin/kolvane",
                        "bin/kolvane-render",
                        "share/kolvane/SUPPORT.DAT",
                        "share/kolvane/DATABASE.CDA",
                        "share/kolvane/DATABASE.CIX",
                        "share/kolvane/PHONEBOOK.TXT",
                        "share/kolvane/EGA.FNT",
                        "share/kolvane/CGA.FNT",
                        "share/kolvane/TEGA.FNT",
                        "share/kolvane/TCGA.FNT",
                        "share/man/man1/kolvane.1.gz",
                        "share/man/man1/kolvane-render.1.gz",
                        "share/applications/kolvane.desktop",
                        "share/icons/hicolor/scalable/apps/kolvane.svg",
                        "share/icons/hicolor/16x16/apps/kolvane.png",
                        "share/icons/hicolor/48x48/apps/kolvane.png",
                        "share/icons/hicolor/256x256/apps/kolvane.png",
                        "share/bash-completion/completions/kolvane",
                        "share/bash-completion/completions/kolvane-render",
                        "share/doc/kolvane/README.md",
                        "share/doc/kolvane/docs/machine.md"})
    EXPECT_TRUE(fs::is_regular_file(p / f)) << f;
  // The installed data is what a build's first start copies: the same files.
  for (const auto& e : fs::directory_iterator(fs::path(KOLVANE_BIN_DIR) / "data"))
    EXPECT_EQ(Read(e.path()), Read(p / "share/kolvane" / e.path().filename()))
        << e.path().filename();
  EXPECT_FALSE(fs::exists(p / "share/doc/kolvane/docs/man"));
  // The icon is a PNG of its size.
  const std::string png = Read(p / "share/icons/hicolor/48x48/apps/kolvane.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(uint8_t(png[19]), 48);  // width, big-endian, in the IHDR chunk
  EXPECT_EQ(uint8_t(png[23]), 48);
}

TEST_F(InstalledTest, TheInstalledProgramTakesTheInstalledDataAndFillsANewHome) {
  const Outcome version = AsUser("'" + (Prefix() / "bin/kolvane").string() + "' --version");
  ASSERT_EQ(version.code, 0) << version.out;
  EXPECT_NE(version.out.find("Data folder:   " + (Prefix() / "share/kolvane").string()),
            std::string::npos)
      << version.out;
  EXPECT_NE(version.out.find((dir_ / "user/.local/share/kolvane").string()), std::string::npos)
      << version.out;

  std::ofstream(dir_ / "elsewhere/keys.txt") << "wait 8\nSpace\nwait 2\n";
  const Outcome run = AsUser("'" + (Prefix() / "bin/kolvane").string() +
                             "' --frontend headless --clock simulated --keys keys.txt "
                             "--dump-screen screen.txt");
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(Read(dir_ / "elsewhere/screen.txt").find("Service directory"), std::string::npos);
  const fs::path home = dir_ / "user/.local/share/kolvane/VIDEOTEX";
  for (const char* f : {"SUPPORT.DAT", "VIDEOTEX.SYS", "DATABASE.CDA", "PHONEBOOK.TXT"})
    EXPECT_TRUE(fs::is_regular_file(home / f)) << f;
  EXPECT_EQ(Read(home / "DATABASE.CDA"), Read(Prefix() / "share/kolvane/DATABASE.CDA"));
}

TEST_F(InstalledTest, TheInstalledRendererFindsItsFonts) {
  fs::copy_file(kSource / "tests/data/corpus/prestel/nxtel-TelstarWelcome.PRE",
                dir_ / "elsewhere/page.PRE", fs::copy_options::overwrite_existing);
  const Outcome run = AsUser("'" + (Prefix() / "bin/kolvane-render").string() +
                             "' --png page.png --json page.json page.PRE");
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out.find("no font files"), std::string::npos) << run.out;
  EXPECT_EQ(Read(dir_ / "elsewhere/page.png").substr(1, 3), "PNG");
  EXPECT_NE(Read(dir_ / "elsewhere/page.json").find("\"dialect\": \"prestel\""), std::string::npos);
}

// What users read: every option of --help in the man page, the machine docs and the
// completion (the man page writes "-" as "\-").
TEST(UserDocsTest, EveryOptionIsDocumentedAndCompleted) {
  const std::string man = Read(kSource / "docs/man/kolvane.1");
  const std::string docs = Read(kSource / "docs/machine.md");
  const std::string completion = Read(kSource / "data/completion/kolvane");
  const std::set<std::string> options = OptionsOf(platform::UsageText());
  ASSERT_GT(options.size(), 15u);
  for (const std::string& o : options) {
    std::string escaped;
    for (char c : "--" + o) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(man.find(escaped), std::string::npos) << o << " is not in kolvane.1";
    EXPECT_NE(docs.find("--" + o), std::string::npos) << o << " is not in docs/machine.md";
    EXPECT_NE(completion.find("--" + o), std::string::npos) << o << " is not completed";
  }
  const Outcome help = Sh("'" + std::string(KOLVANE_BIN_DIR) + "/kolvane-render' --help");
  ASSERT_EQ(help.code, 0);
  const std::string render_man = Read(kSource / "docs/man/kolvane-render.1");
  const std::string render_docs = Read(kSource / "docs/render.md");
  for (const std::string& o : OptionsOf(help.out)) {
    std::string escaped;
    for (char c : "--" + o) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(render_man.find(escaped), std::string::npos) << o << " is not in kolvane-render.1";
    EXPECT_NE(render_docs.find("--" + o), std::string::npos) << o << " is not in docs/render.md";
    EXPECT_NE(completion.find("--" + o), std::string::npos) << o << " is not completed";
  }
}

TEST(UserDocsTest, TheManPagesFormatWithoutAWarning) {
  if (Sh("command -v groff").code != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"kolvane.1", "kolvane-render.1"}) {
    const Outcome r =
        Sh("groff -t -man -ww -z '" + (kSource / "docs/man" / page).string() + "'", true);
    EXPECT_EQ(r.code, 0) << page;
    EXPECT_EQ(r.out, "") << page;
  }
}

TEST(UserDocsTest, TheDesktopEntryIsValid) {
  const std::string entry = Read(kSource / "data/desktop/kolvane.desktop");
  EXPECT_NE(entry.find("\nExec=kolvane --frontend sdl\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=kolvane\n"), std::string::npos);
  if (Sh("command -v desktop-file-validate").code != 0)
    GTEST_SKIP() << "desktop-file-validate is not installed";
  const Outcome r = Sh(
      "desktop-file-validate '" + (kSource / "data/desktop/kolvane.desktop").string() + "'", true);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "");
}

// The completion as bash calls it: the words of the line, the word under the cursor.
TEST(UserDocsTest, BashCompletesOptionsAndTheirValues) {
  struct Case {
    const char* function;
    const char* words;  // a bash array
    int cword;
    const char* want;  // the completions, sorted, space-separated
  };
  const Case cases[] = {
      {"_kolvane", "kolvane --fr", 1, "--free-memory --frontend"},
      {"_kolvane", "kolvane --frontend \"\"", 2, "headless sdl tty"},
      {"_kolvane", "kolvane --adapter = c", 3, "cga cga16"},  // bash splits at "="
      {"_kolvane", "kolvane --clock =", 2, "host simulated"},
      {"_kolvane", "kolvane --lpt2 s", 2, "spool"},
      {"_kolvane", "kolvane --com2 t", 2, "tcp: tty:/dev/"},
      {"_kolvane", "kolvane --tty-graphics k", 2, "kitty"},
      {"_kolvane", "kolvane COM", 1, "COM1 COM2 COM3 COM4"},
      {"_kolvane", "kolvane --ver", 1, "--version"},
      {"_kolvane_render", "kolvane-render --ad", 1, "--adapter"},
      {"_kolvane_render", "kolvane-render --adapter h", 2, "herc"},
  };
  const std::string file = (kSource / "data/completion/kolvane").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const Outcome r = Sh("bash -c 'source \"" + file + "\"; COMP_WORDS=(" + c.words +
                             "); COMP_CWORD=" + std::to_string(c.cword) + "; " + c.function +
                             "; printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | tr \"\\n\" \" \"'",
                         true);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, std::string(c.want) + " ");
  }
}

}  // namespace
