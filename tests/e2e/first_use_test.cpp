// kolvane and kolvane-render given bad input as a new user gives it: every run ends, says
// what is wrong on the terminal it was started from, exits with the documented code, and
// leaves no half-written file behind.
#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Outcome : e2e::Outcome {
  std::vector<std::string> rows;  // the text rows of the final dump
};

class FirstUseTest : public e2e::ProgramTest {
 protected:
  FirstUseTest() : e2e::ProgramTest("first", false) {}

  static std::string Read(const fs::path& p) { return e2e::ReadAll(p); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Runs a shell command line (prefix, e.g. "ulimit -f 4;", then the program and its
  // arguments) to its end, or until it is stopped as one that never ends.
  Outcome Shell(const std::string& prefix, const std::string& command) {
    fs::remove(dir_ / "stderr.txt");
    Outcome r;
    static_cast<e2e::Outcome&>(r) =
        e2e::RunShell(prefix, e2e::kTimeout + command, dir_ / "stderr.txt");
    r.rows = Last().rows;
    return r;
  }
  // kolvane headless on the simulated clock with a key script.
  Outcome Kolvane(const std::string& options, const std::string& keys = "wait 30\n",
                  const std::string& prefix = "") {
    fs::remove(dir_ / "screen.txt");
    return Shell(prefix, Command(keys, options));
  }
  Outcome Render(const std::string& args, const std::string& prefix = "") {
    return Shell(prefix, std::string(KOLVANE_BIN_DIR) + "/kolvane-render " + args);
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  // The seconds of the header clock on row 3, or -1.
  static int ClockSeconds(const Outcome& r) {
    if (r.rows.size() < 3) return -1;
    size_t at = r.rows[2].find("Time:");
    if (at == std::string::npos) return -1;
    std::string t = r.rows[2].substr(at + 6, 8);  // " 9:05:38"
    return std::atoi(t.substr(0, 2).c_str()) * 3600 + std::atoi(t.substr(3, 2).c_str()) * 60 +
           std::atoi(t.substr(6, 2).c_str());
  }
  // Files a write left behind under a temporary name.
  size_t TemporaryFiles() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.path().extension() == ".tmp";
    return n;
  }
};

TEST_F(FirstUseTest, NoModemOnTheNamedPortEndsWithTheWaitOnRow25) {
  // COM2 has nothing on it: the start-up wait for OK says so, and a run whose script is used
  // up ends there.
  Outcome r = Kolvane("COM2 2400", "wait 2\n");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.rows.size(), 25u);
  EXPECT_EQ(r.rows[24].rfind("Waiting for OK from the modem on COM2 - Esc goes on without it.", 0),
            0u)
      << r.rows[24];
  // Esc goes on, to the main screen.
  Outcome on = Kolvane("COM2 2400", "wait 5\nEsc\nwait 20\n");
  EXPECT_EQ(on.exit_code, 0);
  ASSERT_EQ(on.rows.size(), 25u);
  EXPECT_EQ(on.rows[0].rfind("╔", 0), 0u) << on.rows[0];
}

TEST_F(FirstUseTest, AFolderIsNoInputFile) {
  fs::create_directories(dir_ / "pages");
  Outcome render = Render(Path("pages"));
  EXPECT_EQ(render.exit_code, 2);
  EXPECT_TRUE(Has(render.err, "cannot read " + Path("pages") + ": it is a folder")) << render.err;

  Outcome keys = Shell("", e2e::ProgramTest::Kolvane("--keys " + Path("pages")));
  EXPECT_EQ(keys.exit_code, 1);
  EXPECT_TRUE(Has(keys.err, "cannot read the key script " + Path("pages") + ": it is a folder"))
      << keys.err;
}

TEST_F(FirstUseTest, ABadPortBackEndExitsWithCodeTwo) {
  Outcome option = Kolvane("--com1 banana");
  EXPECT_EQ(option.exit_code, 2);
  EXPECT_TRUE(Has(option.err, "com1: unknown back end \"banana\"")) << option.err;
  EXPECT_TRUE(option.rows.empty()) << "the machine was not started";

  Write("home/kolvane.ini", "com3 = tcp:nowhere\n");
  Outcome ini = Kolvane("");
  EXPECT_EQ(ini.exit_code, 2);
  EXPECT_TRUE(Has(ini.err, "kolvane.ini:1: com3: tcp: wants HOST:PORT")) << ini.err;
}

TEST_F(FirstUseTest, SettingsErrorsReachTheTerminalEscaped) {
  Write("home/kolvane.ini", "adapter = \x1b]2;pwned\x07vga\n");
  Outcome r = Kolvane("");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(Has(r.err, "\\x1B]2;pwned\\x07vga")) << r.err;
  EXPECT_FALSE(Has(r.err, "\x1b")) << "an escape byte reached the terminal";
}

TEST_F(FirstUseTest, AShortFontFileIsNamedOnTheTerminal) {
  // The first start fills the home; the font file there is then cut short.
  Kolvane("", "wait 1\n");
  fs::path font = dir_ / "home" / "VIDEOTEX" / "EGA.FNT";
  ASSERT_TRUE(fs::exists(font));
  fs::resize_file(font, 1000);
  Outcome r = Kolvane("");
  EXPECT_EQ(r.exit_code, 100);
  EXPECT_TRUE(Has(r.err, "EGA.FNT is 1000 bytes long; a font file has 7168")) << r.err;
}

TEST_F(FirstUseTest, TheWindowFrontEndWithoutADisplaySaysSo) {
  if (fs::exists("/dev/dri")) GTEST_SKIP() << "this machine may open a display on its console";
  Outcome r = Shell("unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER;",
                    Program() + " --frontend sdl --clock simulated --keys /dev/null");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.exit_code, 124) << "it ran on without a window";
  EXPECT_TRUE(Has(r.err, "the sdl front end cannot open a display")) << r.err;
}

TEST_F(FirstUseTest, ASnapshotThatCannotBeWrittenFailsTheRun) {
  Outcome missing = Kolvane("--snapshot " + Path("no-such-folder/end.png"), "wait 1\n");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(Has(missing.err, "cannot write the snapshot " + Path("no-such-folder/end.png")))
      << missing.err;

  Outcome scripted = Kolvane("", "wait 1\nsnapshot " + Path("no-such-folder/shot") + "\n");
  EXPECT_EQ(scripted.exit_code, 1);
  EXPECT_TRUE(Has(scripted.err, "cannot write")) << scripted.err;

  // The disk fills up (a file size limit stands in for it): the dump of an earlier run stays
  // whole, the run says so and fails, and no temporary file is left.
  Outcome first = Kolvane("", "wait 30\n");  // to the main screen: a dump of some size
  ASSERT_EQ(first.exit_code, 0);
  const std::string before = Read(dir_ / "screen.txt");
  ASSERT_GT(before.size(), 4096u);
  Outcome full = Shell("trap \"\" XFSZ; ulimit -f 4;",
                       e2e::ProgramTest::Kolvane("--keys " + Path("keys.txt") + " --dump-screen " +
                                                 Path("screen.txt")));
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_TRUE(Has(full.err, "cannot write the screen dump")) << full.err;
  EXPECT_EQ(Read(dir_ / "screen.txt"), before);
  EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(FirstUseTest, RenderOutputsAreWrittenWholeOrNotAtAll) {
  // A page whose JSON (some 200 KB) is larger than the file size limit, over an older JSON of
  // that name.
  Write("page.pre", std::string("\x0c", 1) + std::string(800, 'A'));
  Write("page.json", "old");
  Outcome r =
      Render("--json " + Path("page.json") + " --png " + Path("page.png") + " " + Path("page.pre"),
             "trap \"\" XFSZ; ulimit -f 64;");  // room for the font files it copies
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r.err, "cannot write " + Path("page.json") + ": File too large")) << r.err;
  EXPECT_EQ(Read(dir_ / "page.json"), "old");
  EXPECT_EQ(TemporaryFiles(), 0u);
}

TEST_F(FirstUseTest, AHugeModemIdentificationIsCutWhenRead) {
  Outcome plain = Kolvane("");
  Write("home/kolvane.ini", "modem-ati3 = " + std::string(1 << 20, 'X') + "\n");
  Outcome huge = Kolvane("");
  EXPECT_EQ(huge.exit_code, 0);
  ASSERT_EQ(huge.rows.size(), 25u);
  EXPECT_EQ(huge.rows[0].rfind("╔", 0), 0u) << "the main screen came";
  // The search takes a few seconds longer, for a modem that talks that much, and no more.
  ASSERT_GT(ClockSeconds(plain), 0);
  EXPECT_LE(ClockSeconds(huge) - ClockSeconds(plain), 5);
}

}  // namespace
