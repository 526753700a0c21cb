// A Télétel session as a Minitel user has it: the real kolvane binary dials the demo host's
// Télétel side from the directory, goes through its pages with the Minitel function keys,
// fills in the form and reveals the masked code, captures pages to a .TEL file, switches to
// Prestel in-band and back, says goodbye, and replays the capture from the menu. The screens
// at the steps that matter are compared with golden pictures that were looked at one by one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/startup.h"
#include "directory/directory_files.h"
#include "platform/hayes/demo_teletel_book.h"
#include "platform/machine/machine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool UpdateGolden() {
  const char* u = std::getenv("KOLVANE_UPDATE_GOLDEN");
  return u && std::string(u) == "1";
}

void CheckGolden(const std::string& made, const std::string& name) {
  const fs::path golden = fs::path(KOLVANE_GOLDEN_DIR) / name;
  if (UpdateGolden()) {
    std::ofstream(golden, std::ios::binary) << made;
    return;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; KOLVANE_UPDATE_GOLDEN=1 makes it";
  EXPECT_TRUE(made == ReadAll(golden)) << name << " differs from " << golden;
}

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

class TeletelSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kolvane-teletel-session-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home" / "VIDEOTEX");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  void SeedDirectory() {
    auto& o = platform::Options();
    o = platform::MachineOptions{};
    o.home = (dir_ / "home").string();
    o.clock = platform::ClockKind::Simulated;
    o.frontend = platform::FrontendKind::Headless;
    platform::PowerOn();
    core::app.HomeDirectory = "C:\\VIDEOTEX\\";
    directory::OpenDirectory();
    const char* const entries[][3] = {{"Demo T\x82l\x82tel (Minitel)", "3600", "47123"},
                                      {"Prestel demo", "1000", "47122"}};
    for (const auto& e : entries) {
      directory::DirectoryEntry d = directory::NewEntry();
      d.name = e[0];
      d.number = e[1];
      d.line_settings = e[2];
      int32_t n = 0;
      directory::StoreNewEntry(d, n);
    }
    directory::CloseDirectory();
    platform::PowerDown(0);
  }
  fs::path dir_;
};

TEST_F(TeletelSessionTest, DialTheMinitelServiceWalkItSwitchToPrestelAndBackReplay) {
  SeedDirectory();
  std::string keys;
  for (const Step& s : kSteps)
    keys += std::string(s.keys) + "snapshot " + (dir_ / s.name).string() + ".png\n";
  keys += "Esc\nwait 1\nF7\nEsc\n";  // the replay ends; the quit question answered no
  std::ofstream(dir_ / "keys.txt") << keys;
  const std::string command = std::string(KOLVANE_BIN_DIR) + "/kolvane --home " +
                              (dir_ / "home").string() +
                              " --frontend headless --clock simulated --keys " +
                              (dir_ / "keys.txt").string() + " 2>" + (dir_ / "stderr.txt").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir_ / "stderr.txt");
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(fs::exists(dir_ / (std::string(s.name) + ".png")));
    if (s.golden)
      CheckGolden(ReadAll(dir_ / (std::string(s.name) + ".png")), std::string(s.name) + ".png");
  }
  // The capture: the menu's page request mark, then the form and the thanks page as sent.
  const std::string file = ReadAll(dir_ / "home" / "VIDEOTEX" / "DEMO.TEL");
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
