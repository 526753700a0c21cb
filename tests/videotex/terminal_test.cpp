// The Videotex terminal against a viewdata service of the test's own: pages arrive and are
// drawn, keys go out as Prestel and Télétel services expect them, F7 leaves with the line
// up, Alt-F10 and loss of carrier end the call, the help page comes and goes over a page.
#include <sys/stat.h>

#include "platform/frontend/frontend.h"
#include "platform/video/video.h"
#include "tests/videotex/terminal_fixture.h"
#include "videotex/key_tables.h"

namespace videotex::testing {
namespace {

namespace k = toolkit::key;

TEST(KeyTables, PrestelKeysSendWhatAViewdataHostExpects) {
  struct Case {
    toolkit::KeyCode key;
    bool extended;
    const char* bytes;
    bool redraw, page_request;
  } cases[] = {
      {k::kEnter, false, "_", false, true},
      {10, false, "\r", false, false},
      {'a', false, "a", false, false},
      {'*', false, "*", false, false},
      {k::kHome, true, "\x1bK", true, false},
      {k::kUp, true, "\x0b", false, false},
      {k::kPgUp, true, "*_", true, false},
      {k::kLeft, true, "\x08", false, false},
      {k::kRight, true, "\x09", false, false},
      {k::kEnd, true, "\x1bJ", true, false},
      {k::kDown, true, "\x0a", false, false},
      {k::kPgDn, true, "_", true, false},
      {k::kIns, true, "*00", true, false},
      {k::kDel, true, "**", true, false},
      {key::kCtrlEnd, true, "*90_", true, false},
      {key::kCtrlHome, true, "*0_", true, false},
  };
  for (const Case& c : cases) {
    const KeyAction a = PrestelKey(c.key, c.extended);
    EXPECT_EQ(a.send, c.bytes) << int(c.key);
    EXPECT_EQ(a.redraw_cursor_cell, c.redraw) << int(c.key);
    EXPECT_EQ(a.page_request, c.page_request) << int(c.key);
    EXPECT_EQ(a.command, KeyCommand::None) << int(c.key);
  }
  // The Alt-numeric-pad character 200 is a character, not cursor up.
  EXPECT_EQ(PrestelKey(200, false).send, "\xc8");
  EXPECT_EQ(PrestelKey(k::kF7, true).command, KeyCommand::Leave);
  EXPECT_EQ(PrestelKey(key::kAltF7, true).command, KeyCommand::Dump);
  EXPECT_EQ(PrestelKey(key::kCtrlF2, true).command, KeyCommand::ToTeletel);
  EXPECT_TRUE(PrestelKey(k::kF2, true).unknown);
}

TEST(KeyTables, TeletelKeysSendTheFunctionKeysOfAMinitel) {
  struct Case {
    toolkit::KeyCode key;
    bool extended;
    const char* bytes;
    bool page_request;
  } cases[] = {
      {k::kEnter, false,
       "\x13"
       "A",
       true},
      {k::kBackspace, false,
       "\x13"
       "G",
       false},
      {k::kHome, true,
       "\x13"
       "F",
       true},
      {key::kCtrlHome, true,
       "\x13"
       "F",
       false},
      {k::kPgUp, true,
       "\x13"
       "B",
       true},
      {k::kEnd, true,
       "\x13"
       "I",
       true},
      {key::kCtrlEnd, true,
       "\x13"
       "I",
       false},
      {k::kPgDn, true,
       "\x13"
       "H",
       true},
      {k::kIns, true,
       "\x13"
       "C",
       true},
      {k::kDel, true,
       "\x13"
       "E",
       true},
      {key::kAltF6, true,
       "\x13"
       "D",
       false},
      {k::kUp, true, "\x1b[1A", false},
      {k::kDown, true, "\x1b[1B", false},
      {k::kRight, true, "\x1b[1C", false},
      {k::kLeft, true, "\x1b[1D", false},
      {key::kCtrlLeft, true, "\x1b[1P", false},
      {key::kCtrlRight, true, "\x1b[1@", false},
  };
  for (const Case& c : cases) {
    const KeyAction a = TeletelKey(c.key, c.extended, false);
    EXPECT_EQ(a.send, c.bytes) << int(c.key);
    EXPECT_EQ(a.page_request, c.page_request) << int(c.key);
    if (c.extended) {
      EXPECT_DOUBLE_EQ(a.send_timeout, 0.1) << int(c.key);
    }
  }
  EXPECT_EQ(TeletelKey('a', false, true).send, "A");
  EXPECT_EQ(TeletelKey('a', false, false).send, "a");
  EXPECT_EQ(TeletelKey(k::kF7, true, false).command, KeyCommand::Leave);
  EXPECT_EQ(TeletelKey(key::kCtrlF2, true, false).command, KeyCommand::ToAnsi);
  EXPECT_EQ(TeletelKey(key::kAltF9, true, false).command, KeyCommand::TelesoftAbort);
  EXPECT_FALSE(TeletelKey(k::kF2, true, false).unknown);  // F2 and F8 do nothing on purpose
}

const std::string kPage1 =
    "\x0c\x1b"
    "CPAGE ONE of the test service\r\n\x1b"
    "Bpress # for more";
const std::string kPage2 =
    "\x0c\x1b"
    "FPAGE TWO\r\n";

TEST_F(TerminalTest, PagesArriveKeysGoOutAndF7LeavesWithTheLineUp) {
  Page(1, kPage1);
  Page(2, kPage2);
  StartWithPeer("--echo");
  terminal.ModeSwitched = true;  // left over from an in-band switch into Prestel
  plan_.When("page one", [] { return PageShows("PAGE ONE"); }, {"Enter"})
      .When("page two", [] { return PageShows("PAGE TWO"); }, {"\"*12\"", "PgDn", "Ins"})
      .When("echo", [] { return PageShows("*12"); }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(plan_.Done());
  EXPECT_TRUE(serial::CarrierDetect(1));  // F7 keeps the call
  EXPECT_FALSE(terminal.ModeSwitched);    // the main loop draws its screen again
  EXPECT_EQ(platform::Read8(0x40, platform::bda::kVideoMode) & 0x7F, 3);  // back in text mode
  EXPECT_EQ(SettledPeerReceived(), "_*12_*00");
}

TEST_F(TerminalTest, TheEchoOfATypedCharacterIsDrawnAtOnce) {
  Page(1,
       "\x0c"
       "Name? ");
  StartWithPeer("--echo");
  bool drawn_at_once = false;
  plan_.When("prompt", [] { return PageShows("Name?"); }, {})
      .After(1, {"x"})
      .When("x stored",
            [&] {
              if (page.Char(7, 1) != 'x') return false;
              // The first look after the echo was stored: its cell shows ink already, while
              // the row as a whole is only drawn again once the line falls quiet.
              platform::Framebuffer fb;
              platform::RenderScreen(fb);
              for (int y = 0; y < 14; ++y)
                for (int x = 6 * 16; x < 7 * 16; ++x)
                  if (fb.pixels[size_t(y * fb.width + x)] != 0) drawn_at_once = true;
              return true;
            },
            {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(drawn_at_once);
}

TEST_F(TerminalTest, CtrlF2ShowsTheLineInTheTeletelDialectWhoseKeysGoOutAtOnce) {
  Page(1, kPage1);
  StartWithPeer();
  plan_.When("page one", [] { return PageShows("PAGE ONE"); }, {"C-F2"})
      .When("teletel", [] { return terminal.TeletelDialect == 1; },
            {"PgDn", "Enter", "a", "Backspace", "Up", "A-F6"})
      .When("sent", [this] { return PeerReceived().size() >= 12; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  // A Télétel page starts with the keyboard in capitals, as a Minitel does.
  EXPECT_EQ(PeerReceived(),
            "\x13H\x13"
            "AA\x13G\x1b[1A\x13"
            "D");
  EXPECT_FALSE(terminal.ModeSwitched);
}

TEST_F(TerminalTest, AltF10HangsUpACallOfTheModem) {
  Page(1, kPage1);
  StartWithModemCall();
  plan_.When("page one", [] { return PageShows("PAGE ONE"); }, {"A-F10"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(terminal.LeaveTerminal);
  EXPECT_FALSE(serial::CarrierDetect(1));
  EXPECT_EQ(terminal.TerminalMode, kModeNone);
}

TEST_F(TerminalTest, TheServiceHangingUpEndsTheTerminal) {
  Page(1, kPage1);
  StartWithPeer("--hangup-after 1");
  ASSERT_TRUE(RunTerminal());
  EXPECT_FALSE(serial::CarrierDetect(1));
  EXPECT_TRUE(PageShows("PAGE ONE"));  // everything sent before the hang-up was shown
}

// The page as the monitor shows it, without the status row.
std::vector<uint32_t> PagePixels() {
  platform::Framebuffer fb;
  platform::RenderScreen(fb);
  const int rows = fb.height * 24 / 25;
  return std::vector<uint32_t>(fb.pixels.begin(), fb.pixels.begin() + rows * fb.width);
}

class HelpOverPage : public TerminalTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HelpOverPage, TheHelpPageComesAndTheSamePageIsBackAfterIt) {
  Page(1, kPage1 +
              "\r\n\x1b"
              "A\x1b"
              "]\x1b"
              "Gdouble\x1b"
              "Hflash");
  StartWithPeer();
  platform::dos::SetMaxAvail(GetParam());  // enough to keep the planes, or a redraw
  std::vector<uint32_t> before, after;
  bool help_shown = false;
  plan_.When("page one", [] { return PageShows("flash"); }, {})
      .After(1, {})
      .When("snapshot",
            [&] {
              if (page.FlashPhase != 0) return false;  // the flashing text is shown
              before = PagePixels();
              return true;
            },
            {"F10"})
      .When("help",
            [&] {
              help_shown = (platform::Read8(0x40, platform::bda::kVideoMode) & 0x7F) == 3;
              return help_shown;
            },
            {"Esc"})
      .When("back",
            [] {
              return (platform::Read8(0x40, platform::bda::kVideoMode) & 0x7F) == 0x10 &&
                     page.FlashPhase == 1;
            },
            {})
      .When("page again",
            [&] {
              if (page.FlashPhase != 0) return false;  // the same flash phase as before
              after = PagePixels();
              return true;
            },
            {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(help_shown);
  EXPECT_TRUE(before == after);
}

INSTANTIATE_TEST_SUITE_P(Memory, HelpOverPage, ::testing::Values(400 * 1024, 8 * 1024));

}  // namespace
}  // namespace videotex::testing
