// Page capture and replay against a viewdata service of the test's own: what the file holds,
// the question before a file is replaced, the pauses of the replay, a capture ended by the
// service hanging up, by a hang-up from the menus, and by a write that fails.
#include <sys/stat.h>

#include <cstring>

#include "platform/machine/memory.h"
#include "platform/video/video.h"
#include "tests/videotex/terminal_fixture.h"
#include "videotex/cell_overlay.h"

namespace videotex::testing {
namespace {

// Each page ends in a word of its own, so that a test sees when the whole page is in.
const std::string kWelcome = std::string("\x0c") + "WELCOME";
const std::string kPage1 = std::string("\x0c\x1b") + "CPAGE ONE\r\n\x1a" + "end";
const std::string kPage2 = std::string("\x0c\x1b") + "FPAGE TWO\r\nlast";

// The file as a capture writes it: NUL before FF, no Ctrl-Z.
std::string Captured(const std::string& received) {
  std::string out;
  for (char c : received) {
    if (c == '\x0c') out.push_back('\0');
    if (c != '\x1a') out.push_back(c);
  }
  return out;
}

class PageFilesTest : public TerminalTest {
 protected:
  static bool Capturing() { return serial::line.CaptureActive; }
};

TEST_F(PageFilesTest, TwoPagesCapturedThenReplayedWithAPauseBetween) {
  Page(1, kWelcome);
  Page(2, kPage1);
  Page(3, kPage2);
  StartWithPeer();
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F1", "\"cap\"", "Enter"})
      .When("capturing", Capturing, {"Enter"})
      .When("page one", [] { return PageShows("end"); }, {"Enter"})
      .When("page two", [] { return PageShows("last"); }, {"F1"})
      .When("stopped", [] { return !Capturing(); }, {})
      .After(3, {"F7"});  // message 112 shows for two seconds
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(page_files.PageFileName, "CAP");
  EXPECT_EQ(ReadHostFile("VIDEOTEX/CAP.PRE"),
            "\xff" + Captured(kPage1) + "\xff" + Captured(kPage2));

  // The replay from the menu: the first page, a pause until Enter, the second, message 39.
  bool paused_on_page_one = false;
  plan_ = KeyPlan{};
  plan_.After(0.3, {"\"cap.pre\"", "Enter"})
      .When("pause",
            [&] {
              if (page_files.ReplayMessage != 107) return false;
              paused_on_page_one = PageShows("PAGE ONE") && !PageShows("PAGE TWO");
              return true;
            },
            {})
      .After(5, {"Enter"})  // the pause lasts as long as the user wants
      .When("end", [] { return page_files.ReplayMessage == 39 && PageShows("PAGE TWO"); },
            {"Enter"});
  try {
    ReplayPageFile();
  } catch (const PlanTimeout& t) {
    FAIL() << t.step;
  }
  EXPECT_TRUE(paused_on_page_one);
  EXPECT_EQ(plan_.fired.size(), 4u);
  EXPECT_EQ(toolkit::keys.LastKey, toolkit::key::kF3);  // the menu asks for the next file
}

TEST_F(PageFilesTest, AnExistingFileIsReplacedOnlyAfterAYes) {
  WriteHostFile("VIDEOTEX/OLD.PRE", "keep me");
  Page(1, kWelcome);
  StartWithPeer();
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F1", "\"old\"", "Enter", "n"})
      .After(1, {"Esc"})  // "n" asks for the name again; Esc gives up
      .After(1, {"F1", "\"old\"", "Enter", "y"})
      .When("capturing", Capturing, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(plan_.fired.size(), 4u);
  EXPECT_TRUE(Capturing());  // a capture survives F7
  EXPECT_EQ(page_files.CaptureName, "OLD.PRE");
  CloseCapture();
  EXPECT_EQ(ReadHostFile("VIDEOTEX/OLD.PRE"), "");
}

TEST_F(PageFilesTest, TheYesLetterOfTheQuestionIsTheOneItAccepts) {
  // The question says (Y/N): with the English texts "y" (either case) and Enter are yes, and
  // a "J" is refused.
  ASSERT_EQ(core::support.YesKey, 'Y');
  WriteHostFile("VIDEOTEX/OLD.PRE", "keep me");
  Page(1, kWelcome);
  StartWithPeer();
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F1", "\"old\"", "Enter", "J"})
      .After(2, {"Esc", "Esc"})
      .After(2, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(ReadHostFile("VIDEOTEX/OLD.PRE"), "keep me");
}

TEST_F(PageFilesTest, TheServiceHangingUpClosesTheCaptureWithEverythingReceived) {
  Page(1, kWelcome);
  Page(2, kPage1);
  StartWithPeer("--hangup-after 2");
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F1", "\"lost\"", "Enter"})
      .When("capturing", Capturing, {"Enter"});
  ASSERT_TRUE(RunTerminal());  // ends by itself when the carrier goes
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(serial::line.CaptureFile, -1);
  EXPECT_EQ(ReadHostFile("VIDEOTEX/LOST.PRE"), "\xff" + Captured(kPage1));
}

TEST_F(PageFilesTest, AHangUpFromTheMenusEndsACaptureKeptAcrossF7) {
  Page(1, kWelcome);
  Page(2, kPage1);
  StartWithModemCall();
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F1", "\"kept\"", "Enter"})
      .When("capturing", Capturing, {"F7"});
  ASSERT_TRUE(RunTerminal());
  ASSERT_TRUE(Capturing());
  serial::ResetPort();  // Alt-F10 on the main screen or in the menu
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(serial::line.CaptureFile, -1);
  // A later call is not appended: the file holds only what came before the hang-up.
  EXPECT_EQ(ReadHostFile("VIDEOTEX/KEPT.PRE"), "");
}

TEST_F(PageFilesTest, TheProgramEndingClosesARunningCapture) {
  Page(1, kWelcome);
  Page(2, kPage1);
  StartWithPeer();
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F1", "\"end\"", "Enter"})
      .When("capturing", Capturing, {"Enter"})
      .When("page one", [] { return PageShows("end"); }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  ASSERT_TRUE(Capturing());
  platform::RunExitProcedures();  // what every end of the program runs
  EXPECT_FALSE(Capturing());
  EXPECT_EQ(serial::line.CaptureFile, -1);
  EXPECT_EQ(ReadHostFile("VIDEOTEX/END.PRE"), "\xff" + Captured(kPage1));
}

TEST_F(PageFilesTest, AFailedWriteStopsTheCaptureAndKeepsTheCall) {
  Page(1, kWelcome);
  Page(2, kPage1);
  StartWithPeer();
  std::filesystem::create_symlink("/dev/full", home_ / "VIDEOTEX" / "FULL.PRE");
  plan_.When("welcome", [] { return PageShows("WELCOME"); }, {"F1", "\"full\"", "Enter", "y"})
      .When("capturing", Capturing, {"Enter"})
      .When("stopped", [] { return !Capturing(); }, {})
      .When("page one", [] { return PageShows("PAGE ONE"); }, {})
      .After(3, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_FALSE(Capturing());
  EXPECT_FALSE(serial::line.CaptureFailed);  // reported on the page
  EXPECT_TRUE(serial::CarrierDetect(1));
}

TEST_F(PageFilesTest, AReplayNameMustBeAPageFileInTheHomeDirectory) {
  Page(1, kWelcome);
  StartWithPeer();
  WriteHostFile("VIDEOTEX/NOTES.TXT", "x");
  bool refused = false;
  plan_.After(0.3, {"\"notes.txt\"", "Enter"})
      .When("refused",
            [&] {
              std::string row;
              for (int c = 0; c < 80; ++c)
                row += char(platform::Read8(0xB800, uint16_t(22 * 160 + c * 2)));
              refused = row.find(".PRE, .TEL or .ANS") != std::string::npos;
              return refused;
            },
            {"Space"})
      .After(1, {"Esc"});
  try {
    ReplayPageFile();
  } catch (const PlanTimeout& t) {
    FAIL() << t.step;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(toolkit::keys.LastKey, toolkit::key::kEsc);
}

TEST_F(PageFilesTest, TheOverlayNamesTheDelimiterAndAttributeBitsOfTheCell) {
  StartWithPeer();
  display::InitDisplay(5);
  page.DrawCursor = {12, 3};
  page.Attr(12, 3) = (1 << 12) | (1 << 9);  // a delimiter that starts concealment
  EXPECT_EQ(CellOverlayText('A', true, false),
            "A x= 12 y= 3  Del  BCo       Cod  OUn                ");
  page.Attr(12, 3) = 1 << 11;
  page.pen.Underline = 1;
  page.pen.Concealed = 1;
  EXPECT_EQ(CellOverlayText('b', false, true),
            "b x= 12 y= 3  Del       Ude            OCo  Und  Con ");
  // Showing it leaves the whole pen as it was.
  page.pen = Pen{};
  page.pen.Foreground = 5;
  page.pen.Mosaic = 1;
  page.pen.DoubleHeight = 1;
  page.pen.Separated = 1;
  const Pen before = page.pen;
  page.Attr(12, 3) = 0x01FF;  // a cell whose attributes differ in every flag
  page.Colour(12, 3) = 0x24;
  ShowCellOverlay('x');
  EXPECT_EQ(std::memcmp(&page.pen, &before, sizeof(Pen)), 0);
  EXPECT_EQ(page.DrawCursor.col, 12);
}

// The same page file replayed without and with the overlay (Alt-F9 at the first pause, then a
// key for every byte) ends with the same page on the screen and in the store.
TEST_F(PageFilesTest, AReplayWithTheOverlayDecodesAsOneWithout) {
  const std::string body = std::string("\x1b") + "AR\x1b" + "]\x1b" + "Gon red\r\n\x1b" +
                           "Bblue\x1b" + "Xhid\x1b" + "Gden\x1b" + "Y\x1b" + "Wmos\x7f\r\n";
  WriteHostFile("VIDEOTEX/OVL.PRE", std::string("x\0\x0c", 3) + body);
  Page(1, kWelcome);
  StartWithPeer();
  struct Shown {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> chars;
    std::vector<uint16_t> attrs;
  };
  auto take = [] {
    Shown s;
    platform::Framebuffer fb;
    platform::RenderScreen(fb);
    s.pixels.assign(fb.pixels.begin(), fb.pixels.begin() + fb.width * fb.height * 24 / 25);
    s.chars.assign(std::begin(page.CellChars), std::end(page.CellChars));
    s.attrs.assign(std::begin(page.CellAttrs), std::end(page.CellAttrs));
    return s;
  };
  auto replay = [&](bool overlay) {
    Shown at_end;
    plan_ = KeyPlan{};
    plan_.After(0.3, {"\"ovl.pre\"", "Enter"})
        .When(
            "first pause", [] { return page_files.ReplayMessage == 107; },
            overlay ? std::vector<std::string>{"A-F9", "Enter"}
                    : std::vector<std::string>{"Enter"});
    if (overlay)
      for (size_t i = 0; i < body.size() + 1; ++i)
        plan_.When("byte", [] { return page_files.ReplayMessage == 0; }, {"Space"});
    plan_.When("end",
               [&] {
                 if (page_files.ReplayMessage != 39) return false;
                 at_end = take();
                 return true;
               },
               {"Enter"});
    ReplayPageFile();
    return at_end;
  };
  try {
    const Shown plain = replay(false);
    const Shown stepped = replay(true);
    EXPECT_TRUE(plain.chars == stepped.chars);
    EXPECT_TRUE(plain.attrs == stepped.attrs);
    EXPECT_TRUE(plain.pixels == stepped.pixels);
  } catch (const PlanTimeout& t) {
    std::string rows;
    for (int r = 20; r <= 23; ++r) {
      for (int c = 0; c < 80; ++c) {
        const char ch = char(platform::Read8(0xB800, uint16_t((r - 1) * 160 + c * 2)));
        rows += ch ? ch : ' ';
      }
      rows += "\n";
    }
    FAIL() << t.step << "\n" << rows << int(platform::Read8(0x40, 0x49));
  }
}

}  // namespace
}  // namespace videotex::testing
