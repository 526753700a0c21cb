// A Télétel session as a Minitel user has it: the real kolvane binary dials the demo host's
// Télétel side from the directory, goes through its pages with the Minitel function keys,
// fills in the form and reveals the masked code, captures pages to a .TEL file, switches to
// Prestel in-band and back, says goodbye, and replays the capture from the menu. The screens
// at the steps that matter are compared with golden pictures that were looked at one by one.
#include "platform/hayes/demo_teletel_book.h"
#include "tests/e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadAll;

// The steps of the session: keys from the step before, and whether its picture is golden.
struct Step {
  const char* name;
  const char* keys;
  bool golden;
};
const Step kSteps[] = {
    // Past the start-up picture, the first entry dialled: the welcome page.
    {"teletel_welcome", "wait 8\nSpace\nwait 3\nEnter\nwait 30\n", true},
    {"teletel_sommaire", "PgDn\nwait 15\n", true},             // Suite
    {"teletel_wrong_choice", "\"9\"\nEnter\nwait 5\n", true},  // Envoi: no such choice
    {"teletel_art", "Del\n\"1\"\nEnter\nwait 30\n", true},     // Annulation, 1, Envoi
    {"teletel_back", "PgUp\nwait 15\n", false},                // Retour
    {"teletel_guide", "A-F6\nwait 15\n", false},               // Guide
    // Sommaire, capture on, then the form: a name, a code, Correction on the code.
    {"teletel_form",
     "Home\nwait 15\nF1\n\"demo\"\nEnter\nwait 3\n\"3\"\nEnter\nwait 15\n\"marie\"\nEnter\n"
     "\"12345\"\nBackspace\nwait 3\n",
     true},
    {"teletel_thanks", "Enter\nwait 15\n", false},  // Envoi: the thanks page, the code hidden
    {"teletel_revealed", "F6\nwait 2\n", true},     // F6 shows the concealed code
    // Capture off, Sommaire, 4: the host switches the terminal to Prestel, whose main index
    // comes at once.
    {"teletel_to_prestel", "F1\nwait 3\nHome\nwait 15\n\"4\"\nEnter\nwait 40\n", true},
    // Prestel: 5 the dialects, 1 Télétel: back to the Télétel menu.
    {"teletel_back_from_prestel", "\"5\"\nwait 30\n\"1\"\nwait 20\n", true},
    // Connexion/Fin: the goodbye page, then the host hangs up and the directory is back.
    {"teletel_goodbye", "End\nwait 20\n", false},
    // The function-key menu, F3: the capture replayed, its pause after the first page.
    {"teletel_replay", "F6\nwait 1\nF3\nwait 1\n\"demo.tel\"\nEnter\nwait 3\n", true},
    {"teletel_replay_end", "Enter\nwait 3\n", true},
};

class TeletelSessionTest : public e2e::ProgramTest {
 protected:
  TeletelSessionTest() : e2e::ProgramTest("teletel-session") {}
  void SeedDirectory() {
    Seed({{"Demo T\x82l\x82tel (Minitel)", "3600", "", "47123"},
          {"Prestel demo", "1000", "", "47122"}});
  }
};

TEST_F(TeletelSessionTest, DialTheMinitelServiceWalkItSwitchToPrestelAndBackReplay) {
  SeedDirectory();
  std::string keys;
  for (const Step& s : kSteps)
    keys += std::string(s.keys) + "snapshot " + (dir_ / s.name).string() + ".png\n";
  keys += "Esc\nwait 1\nF7\nEsc\n";  // the replay ends; the quit question answered no
  const e2e::Outcome run = Run(keys);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(fs::exists(dir_ / (std::string(s.name) + ".png")));
    if (s.golden)
      e2e::ExpectSameAsGolden(dir_ / (std::string(s.name) + ".png"), std::string(s.name) + ".png");
  }
  // The capture: the menu's page request mark, then the form and the thanks page as sent.
  const std::string file = ReadAll(videotex() / "DEMO.TEL");
  const platform::TeletelBook book = platform::LoadTeletelBook(platform::BuiltInDemoSources());
  ASSERT_TRUE(book.Page("formulaire"));
  std::string form = platform::TeletelPageBytes(book, *book.Page("formulaire"), {});
  form.replace(form.find('\f'), 1, std::string("\0\f", 2));
  EXPECT_NE(file.find(form), std::string::npos);
  EXPECT_NE(file.find("MARIE"), std::string::npos);  // typed in capitals, echoed by the host
  EXPECT_NE(file.find("****"), std::string::npos);   // the code came back as stars
  // After the goodbye the directory shows the line down.
  const std::string goodbye = ReadAll(dir_ / "teletel_goodbye.txt");
  EXPECT_NE(goodbye.find("Service directory"), std::string::npos) << goodbye.substr(0, 400);
  EXPECT_NE(goodbye.find("On-line [ ]"), std::string::npos);
}

}  // namespace
