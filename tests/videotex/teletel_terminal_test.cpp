// The Videotex terminal on a Télétel call, against a service of the test's own: pages and the
// Minitel function keys, Caps Lock, the keyboard case the service asks for, the help page over
// a page on every adapter, capture and replay of a .TEL file, and the in-band switches to
// Prestel and back.
#include "platform/machine/memory.h"
#include "tests/videotex/terminal_fixture.h"
#include "videotex/teletel_decoder.h"

namespace videotex::testing {
namespace {

// Each page ends in a word of its own, so that a test sees when the whole page is in.
const std::string kWelcome =
    "\x0c\x1f@A 3615 TEST\x18\n"
    "\x1f"
    "CAD\x19"
    "Bej\x19"
    "Aa vu\x1f"
    "EAbienvenue";
const std::string kSuite =
    "\x0c\x1b"
    "Cpage suite\x1f"
    "FAfin";
const std::string kSommaire =
    "\x0c"
    "sommaire";
const std::string kLower =
    "\x0c\x1b:iEtapez\x1f"
    "CAminuscules";

bool CapsLock() {
  return (platform::Read8(0x40, platform::bda::kShiftState) & 0x40) != 0;
}

// A row of the Télétel page store as text (empty cells as spaces, é as 'e').
std::string TeletelRow(int row) {
  std::string s;
  for (int c = 1; c <= 40; ++c) {
    const uint8_t ch = page.Char(c, row);
    s += ch == 0 ? ' ' : ch == 4 ? 'e' : char(ch);
  }
  return s;
}

bool Shows(const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (TeletelRow(r).find(text) != std::string::npos) return true;
  return false;
}

class TeletelTerminal : public TerminalTest {
 protected:
  void Teletel() {
    terminal.TerminalMode = kModeTeletel;
    terminal.TeletelDialect = 1;
  }
};

TEST_F(TeletelTerminal, PagesArriveAndTheMinitelKeysGoOut) {
  Page(1, kWelcome);
  Trigger("\x13H", kSuite);
  StartWithPeer();
  Teletel();
  bool caps = false, accents = false;
  std::string service_row;
  plan_
      .When("welcome",
            [&] {
              if (!Shows("bienvenue")) return false;
              caps = CapsLock();
              accents = page.Char(2, 3) == 4 && page.Char(4, 3) == 1;  // é, à
              service_row = TeletelRow(25);
              return true;
            },
            {"PgDn"})
      .When("suite", [] { return Shows("fin"); },
            {"Enter", "PgUp", "Home", "A-F6", "Del", "Backspace", "Ins", "End", "\"ab\"", "Up",
             "Right", "C-Left"})
      .When("sent", [this] { return PeerReceived().size() >= 30; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(caps);         // Caps Lock on while the Télétel page is shown ...
  EXPECT_FALSE(CapsLock());  // ... and off again after it
  EXPECT_TRUE(accents);
  EXPECT_EQ(service_row.substr(0, 11), "  3615 TEST");
  // Suite, Envoi, Retour, Sommaire, Guide, Annulation, Correction, Répétition, Connexion/Fin,
  // letters in capitals, the cursor keys.
  EXPECT_EQ(PeerReceived(),
            "\x13H\x13"
            "A\x13"
            "B\x13"
            "F\x13"
            "D\x13"
            "E\x13G\x13"
            "C\x13I"
            "AB\x1b[1A\x1b[1C\x1b[1P");
}

TEST_F(TeletelTerminal, TheServiceAsksForSmallLetters) {
  Page(1, kLower);
  StartWithPeer("--echo");
  Teletel();
  plan_.When("page", [] { return Shows("minuscules"); }, {"\"aB\""})
      .When("sent", [this] { return PeerReceived().size() >= 2; }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(PeerReceived(), "aB");
}

TEST_F(TeletelTerminal, CaptureAndReplayOfATelFile) {
  Page(1, kWelcome);
  Trigger("\x13H", kSuite);
  Trigger(
      "\x13"
      "F",
      kSommaire);
  StartWithPeer();
  Teletel();
  plan_.When("welcome", [] { return Shows("bienvenue"); }, {"F1", "\"minitel\"", "Enter"})
      .When("capturing", [] { return serial::line.CaptureActive; }, {"Up", "PgDn"})
      .When("suite", [] { return Shows("fin"); }, {"Home"})
      .When("sommaire", [] { return Shows("sommaire"); }, {"F1"})
      .When("stopped", [] { return !serial::line.CaptureActive; }, {})
      .After(3, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_EQ(page_files.PageFileName, "MINITEL");
  // An arrow key asks for no page and marks none; Suite and Sommaire do; a form feed has a 0
  // before it.
  EXPECT_EQ(ReadHostFile("VIDEOTEX/MINITEL.TEL"),
            std::string("\xff\0", 2) + kSuite + std::string("\xff\0", 2) + kSommaire);

  // The replay goes through the Télétel decoder, with a pause at the page mark.
  bool paused_on_suite = false;
  plan_ = KeyPlan{};
  plan_.Then({"\"minitel.tel\"", "Enter"})
      .When("pause",
            [&] {
              if (page_files.ReplayMessage != 107) return false;
              paused_on_suite = Shows("page suite") && page.Char(1, 6) == 'f';
              return true;
            },
            {"Enter"})
      .When("end", [] { return page_files.ReplayMessage == 39 && Shows("sommaire"); }, {"Enter"});
  try {
    ReplayPageFile();
  } catch (const PlanTimeout& t) {
    FAIL() << t.step;
  }
  EXPECT_TRUE(paused_on_suite);
}

TEST_F(TeletelTerminal, InBandSwitchToPrestelAndBack) {
  // Télétel asks for Prestel; the Prestel page asks for Télétel when # is pressed.
  Page(1, kWelcome);
  Page(2,
       "\x0c"
       "PRESTEL\x1b%a@\x0c\x1f"
       "AAback in teletel");
  Trigger("\x13H",
          "\x1b%b@\x0c\x1b"
          "CPRESTEL PAGE\r\n");
  StartWithPeer();
  Teletel();
  plan_.When("welcome", [] { return Shows("bienvenue"); }, {"PgDn"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(terminal.ModeSwitched);
  EXPECT_EQ(terminal.TerminalMode, kModePrestel);

  // The main loop enters the Prestel terminal at once.
  terminal.TeletelDialect = 0;
  plan_ = KeyPlan{};
  plan_.When("prestel", [] { return PageShows("PRESTEL PAGE"); }, {"Enter"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_TRUE(terminal.ModeSwitched);
  EXPECT_EQ(terminal.TerminalMode, kModeTeletel);

  terminal.TeletelDialect = 1;
  plan_ = KeyPlan{};
  plan_.When("teletel again", [] { return Shows("back in teletel"); }, {"F7"});
  ASSERT_TRUE(RunTerminal());
  EXPECT_FALSE(terminal.ModeSwitched);
}

TEST_F(TeletelTerminal, ALogOnScriptSwitchesToTeletelInPlace) {
  // While a script runs, a switch to Télétel changes the dialect without leaving.
  Page(1,
       "\x0c"
       "viewdata\x1b%a@\x1f"
       "AAsur minitel");
  StartWithPeer();
  terminal.TerminalMode = kModePrestel;
  terminal.TeletelDialect = 0;
  terminal.ScriptActive = true;
  for (unsigned char b : std::string("\x1b%a@")) DecodePrestelByte(b);
  EXPECT_EQ(terminal.TeletelDialect, 1);
  EXPECT_FALSE(terminal.LeaveTerminal);
  EXPECT_TRUE(CapsLock());
  for (unsigned char b : std::string("\x1f"
                                     "AAsur minitel"))
    CurrentDialect().DecodeByte(b);
  EXPECT_EQ(TeletelRow(1).substr(0, 11), "sur minitel");
}

}  // namespace
}  // namespace videotex::testing
