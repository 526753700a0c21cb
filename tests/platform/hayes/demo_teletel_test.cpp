// The demo host's Télétel side as a Minitel user meets it: the call is driven through its link
// on the simulated clock, what it sends is decoded by the Télétel decoder into the page store,
// and its pages are compared with golden pictures that were looked at one by one
// (KOLVANE_UPDATE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/frontend/frontend.h"
#include "platform/hayes/demo_teletel_book.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "tests/golden.h"
#include "tests/platform/hayes/demo_call_fixture.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"
#include "videotex/teletel_decoder.h"
#include "videotex/teletel_render.h"

namespace {

namespace fs = std::filesystem;
using platform::TeletelBook;

const TeletelBook& Book() {
  static const TeletelBook book = platform::LoadTeletelBook(platform::BuiltInDemoSources());
  return book;
}

// The Minitel function keys as the terminal sends them.
const std::string kEnvoi =
                      "\x13"
                      "A",
                  kRetour =
                      "\x13"
                      "B",
                  kRepetition =
                      "\x13"
                      "C",
                  kGuide =
                      "\x13"
                      "D",
                  kAnnulation =
                      "\x13"
                      "E",
                  kSommaire =
                      "\x13"
                      "F",
                  kCorrection =
                      "\x13"
                      "G",
                  kSuite =
                      "\x13"
                      "H",
                  kFin =
                      "\x13"
                      "I";

class DemoTeletel : public demo_test::DemoCallTest {
 protected:
  DemoTeletel() : DemoCallTest("teletel", videotex::StartTeletelPage) {}
  // What the host sends next, decoded as the terminal does.
  std::string ShowNext() {
    const std::string bytes = Take();
    videotex::DecodeTeletelBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return bytes;
  }
  // A row of the page store (row 0 is the service row); empty cells as spaces, accented
  // letters as their unaccented letter.
  static std::string Row(int row) {
    static const char kPlain[] = " aaaeeeeiioouuucoOs";
    std::string s;
    for (int c = 1; c <= 40; ++c) {
      const uint8_t ch = videotex::page.Char(c, row == 0 ? 25 : row);
      s += ch < sizeof kPlain - 1 ? kPlain[ch] : char(ch);
    }
    return s;
  }
  static bool Shows(const std::string& text) {
    for (int r = 0; r <= 24; ++r)
      if (Row(r).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST(DemoTeletelBook, ShippedPagesCompileAndEveryPageCanBeReached) {
  const TeletelBook& book = Book();
  for (const auto& e : book.errors) ADD_FAILURE() << e;
  std::set<std::string> seen;
  std::vector<std::string> todo = {book.start, book.index, book.guide, book.goodbye};
  while (!todo.empty()) {
    const std::string id = todo.back();
    todo.pop_back();
    const platform::TeletelPage* p = book.Page(id);
    if (!p || !seen.insert(id).second) continue;
    for (const auto& [choice, to] : p->routes) todo.push_back(to);
    for (const std::string* to : {&p->suite, &p->retour, &p->guide, &p->envoi})
      if (!to->empty()) todo.push_back(*to);
  }
  for (const auto& [id, p] : book.pages) EXPECT_TRUE(seen.count(id)) << id << " is an orphan";
}

TEST(DemoTeletelBook, FaultsAreFoundWithTheirLine) {
  const std::vector<platform::DemoSourceFile> files = {
      {"teletel/service.txt", "start a\nindex a\nguide a\ngoodbye a\n"},
      {"teletel/a.txt",
       "page a\nroute 1 nowhere\ninput choix\n|{purple}x|\n|a^b|\n|{double}high|\n|" +
           std::string(41, 'w') + "|\n|{choix:2}|\n"}};
  const TeletelBook book = platform::LoadTeletelBook(files);
  std::string all;
  for (const auto& e : book.errors) all += e + "\n";
  EXPECT_NE(all.find("teletel/a.txt:4: unknown code {purple}"), std::string::npos) << all;
  EXPECT_NE(all.find("teletel/a.txt:5: '^' shows as ↑"), std::string::npos) << all;
  EXPECT_NE(all.find("teletel/a.txt:6: the row above a double-height row"), std::string::npos)
      << all;
  EXPECT_NE(all.find("teletel/a.txt:7: the row is wider than the page"), std::string::npos) << all;
  EXPECT_NE(all.find("route 1 nowhere is not a page"), std::string::npos) << all;
}

TEST_F(DemoTeletel, EveryPageShowsAsDesigned) {
  for (const auto& [id, page] : Book().pages) {
    SCOPED_TRACE(id);
    videotex::StartTeletelPage();
    const std::string bytes = platform::TeletelPageBytes(Book(), page, {});
    videotex::DecodeTeletelBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_NE(Row(0).find(id == "tailles" ? "Rang" : "3615 KOLVANE"), std::string::npos);
    ExpectScreen("demo-teletel-" + id);
  }
}

TEST_F(DemoTeletel, TheMinitelKeysLeadThroughTheService) {
  Call();
  ShowNext();
  EXPECT_TRUE(Shows("3615 KOLVANE"));
  EXPECT_TRUE(Shows("Bienvenue"));
  Key(kSuite);
  ShowNext();
  EXPECT_TRUE(Shows("SOMMAIRE"));
  // A choice typed is echoed into its field; Correction and Annulation take it back.
  Key("17");
  ShowNext();
  EXPECT_TRUE(Shows("Votre choix : 17"));
  Key(kCorrection);
  ShowNext();
  EXPECT_TRUE(Shows("Votre choix : 1."));
  Key(kAnnulation + "9" + kEnvoi);
  ShowNext();
  EXPECT_TRUE(Shows("Choix inconnu")) << Row(0);  // in the service row
  Key("1" + kEnvoi);
  ShowNext();
  EXPECT_TRUE(Shows("Une plage"));
  Key(kSuite);
  ShowNext();
  EXPECT_TRUE(Shows("Double hauteur"));
  Key(kRetour);
  ShowNext();
  EXPECT_TRUE(Shows("Une plage"));
  Key(kGuide);
  ShowNext();
  EXPECT_TRUE(Shows("Les touches du Minitel"));
  // Répétition sends the page again; the cursor keys mean nothing to the service.
  Key("\x1b[1A");
  EXPECT_EQ(Take(), "");
  Key(kRepetition);
  const std::string again = ShowNext();
  EXPECT_EQ(again.substr(0, 2), "\x0c\x14");
  Key(kSommaire);
  ShowNext();
  EXPECT_TRUE(Shows("SOMMAIRE"));
  Key(kFin);
  ShowNext();
  EXPECT_TRUE(Shows("rreevvooiirr"));  // double size: each letter twice
  EXPECT_EQ(link_->state(), platform::Link::State::Closed);
}

TEST_F(DemoTeletel, TheFormTakesTwoFieldsAndMasksTheCode) {
  Call();
  Take();
  Key(kSuite + "3" + kEnvoi);
  ShowNext();
  EXPECT_TRUE(Shows("Formulaire"));
  EXPECT_EQ(videotex::teletel.CursorVisible, 1);  // the cursor waits in the first field
  Key("Marie" + kEnvoi + "secret");
  ShowNext();
  EXPECT_TRUE(Shows("Marie..."));
  EXPECT_TRUE(Shows("******.."));  // the code shows as stars
  Key(kEnvoi);
  ShowNext();
  EXPECT_TRUE(Shows("Merci"));
  EXPECT_TRUE(Shows("Nom  : Marie"));
  // The code stands in a concealed zone: hidden on the screen until F6.
  int row = 0;
  for (int r = 1; r <= 24; ++r)
    if (Row(r).find("secret") != std::string::npos) row = r;
  ASSERT_GT(row, 0);
  const int col = int(Row(row).find("secret")) + 1;
  EXPECT_TRUE(videotex::page.Attr(col, row) & 0x40);
  const auto hidden = videotex::TakeScreen();
  videotex::RevealZones();
  EXPECT_NE(videotex::TakeScreen().pixels, hidden.pixels);
}

TEST_F(DemoTeletel, SwitchingToPrestelAndBack) {
  Call();
  Take();
  Key(kSuite + "4" + kEnvoi);
  std::string switched = Take();
  ASSERT_EQ(switched.substr(0, 4), "\x1b%b@");
  // The Prestel side answers at once with its main index; its dialect page leads back.
  EXPECT_NE(switched.find("Main index"), std::string::npos);
  Key("5");  // the index's choice of the other dialects
  Take();
  Key("1");  // Télétel
  std::string back = Take();
  ASSERT_EQ(back.substr(0, 4), "\x1b%a@");
  videotex::StartTeletelPage();
  videotex::DecodeTeletelBytes(reinterpret_cast<const uint8_t*>(back.data()) + 4, back.size() - 4);
  EXPECT_TRUE(Shows("SOMMAIRE"));  // a return starts at the menu
}

TEST_F(DemoTeletel, PagesWithFaultsAreListedOnTheFirstPage) {
  Pages({{"teletel/service.txt", "start a\nindex a\nguide a\ngoodbye a\n"},
         {"teletel/a.txt", "page a\n|{purple}text|\n"}});
  Call();
  ShowNext();
  EXPECT_TRUE(Shows("faults in its pages"));
  EXPECT_TRUE(Shows("teletel/a.txt:2: unknown code {purple}"));
}

}  // namespace
