// The demo host's Prestel side as a terminal meets it: the call is driven through its link on
// the simulated clock, the bytes it sends are decoded by the Prestel decoder into the page
// store, and the screens are compared with golden pictures that were looked at one by one
// (KOLVANE_UPDATE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/frontend/frontend.h"
#include "platform/hayes/demo_prestel_book.h"
#include "platform/hayes/demo_service.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"
#include "tests/golden.h"
#include "tests/platform/hayes/demo_call_fixture.h"
#include "videotex/page_render.h"
#include "videotex/page_store.h"
#include "videotex/prestel_decoder.h"

namespace {

namespace fs = std::filesystem;
using platform::PrestelBook;

const PrestelBook& Book() {
  static const PrestelBook book = platform::LoadPrestelBook(platform::BuiltInDemoSources());
  return book;
}

std::string Frame(const std::string& id, int columns_now = 40) {
  const platform::PrestelFrame* f = Book().Frame(id);
  EXPECT_TRUE(f) << id;
  return f ? platform::FrameBytes(Book(), *f, columns_now) : "";
}

// A call to the demo host on a machine whose screen decodes what the host sends.
class DemoHost : public demo_test::DemoCallTest {
 protected:
  DemoHost() : DemoCallTest("prestel", videotex::StartPrestelPage) {}
  void Wait(double seconds) {
    platform::AdvanceSimulated(uint64_t(seconds * 1e6));
    link_->Pump();
  }
  // Decodes bytes into the page store as the terminal does, then lets the line fall quiet.
  static void Show(const std::string& bytes) {
    videotex::DecodePrestelBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    videotex::SettleLine();
  }
  // A row of the page store: characters as stored, attribute cells as spaces.
  static std::string Row(int row) {
    std::string s;
    for (int c = 1; c <= videotex::page.ColumnCount; ++c) {
      uint8_t ch = videotex::page.Char(c, row);
      s += ch >= 0x80 ? ' ' : char(ch);
    }
    return s;
  }
};

TEST(DemoBook, ShippedPagesCompileAndEveryFrameCanBeReached) {
  const PrestelBook& book = Book();
  for (const auto& e : book.errors) ADD_FAILURE() << e;
  ASSERT_TRUE(book.Frame(book.start));
  ASSERT_TRUE(book.Frame(book.index));
  // Every frame is reachable from the start by the keys a user has (choices and #).
  std::set<std::string> seen;
  std::vector<std::string> todo = {book.start};
  while (!todo.empty()) {
    std::string id = todo.back();
    todo.pop_back();
    const platform::PrestelFrame* f = book.Frame(id);
    if (!f || !seen.insert(id).second) continue;
    for (const auto& r : f->routes)
      if (!r.empty()) todo.push_back(r);
    if (const auto* n = book.NextOf(*f)) todo.push_back(n->id);
  }
  for (const auto& [id, f] : book.frames) EXPECT_TRUE(seen.count(id)) << id << " is an orphan";
}

TEST_F(DemoHost, EveryFrameDecodesWithItsHeaderAndNavigationLine) {
  Call();
  for (const auto& [id, f] : Book().frames) {
    videotex::StartPrestelPage();
    Show(Frame(id));
    SCOPED_TRACE(id);
    EXPECT_EQ(videotex::page.ColumnCount, f.columns);
    std::string header = Row(1);
    EXPECT_EQ(header.find("KOLVANE"), 1u) << header;
    // The frame's number stands right-aligned before the price.
    EXPECT_EQ(header.substr(header.size() - 4 - id.size()), id + "  0p") << header;
    if (f.footer) {
      EXPECT_NE(Row(24).find("Index"), std::string::npos) << Row(24);
    }
    ExpectScreen("demo-" + id);
  }
}

TEST_F(DemoHost, TheRiddleIsConcealedUntilRevealedAndItsTitlesAreDoubleHeight) {
  Call();
  Show(Frame("300a"));
  int answer = 0;
  for (int r = 1; r <= 24; ++r)
    if (Row(r).find("Answer:") != std::string::npos) answer = r;
  ASSERT_GT(answer, 0);
  EXPECT_TRUE(videotex::RowConcealed(answer));
  EXPECT_NE(Row(answer).find("A viewdata terminal!"), std::string::npos);
  // The concealed cells carry the concealed bit; the row's label does not.
  const int col = int(Row(answer).find("A viewdata")) + 1;
  EXPECT_TRUE(videotex::page.Attr(col, answer) & videotex::prestel_attr::kConcealed);
  EXPECT_FALSE(videotex::page.Attr(2, answer) & videotex::prestel_attr::kConcealed);
  EXPECT_TRUE(videotex::page.Attr(3, 2) & videotex::prestel_attr::kDoubleHeight);
  EXPECT_TRUE(videotex::prestel.FlashZonesPresent);
  videotex::RevealPage();
  ExpectScreen("demo-300a-revealed");
}

TEST_F(DemoHost, RoutingByChoicesHashBackAndPageNumbers) {
  Call();
  EXPECT_EQ(Take(), Frame("1a"));
  Key("_");  // # from the welcome frame: the main index
  EXPECT_EQ(Take(), Frame("0a"));
  Key("1");
  EXPECT_EQ(Take(), Frame("200a"));
  Key("_");
  EXPECT_EQ(Take(), Frame("200b"));
  Key("*#");  // back, as a user keys it on a keypad with a real # key
  std::string back = Take();
  EXPECT_EQ(back.substr(back.size() - Frame("200a").size()), Frame("200a"));
  Key("*_");
  back = Take();
  EXPECT_EQ(back.substr(back.size() - Frame("0a").size()), Frame("0a"));
  // *page#: the 80-column frame, and back to 40 columns with the code that clears to 40.
  Key("*400_");
  std::string wide = Take();
  EXPECT_EQ(wide.substr(wide.size() - Frame("400a").size()), Frame("400a"));
  EXPECT_EQ(Frame("400a").substr(0, 3),
            "\x14\x1b"
            "6");
  Key("*0_");
  std::string index = Take();
  EXPECT_EQ(index.substr(index.size() - Frame("0a", 80).size()), Frame("0a", 80));
  EXPECT_EQ(Frame("0a", 80).substr(0, 3),
            "\x14\x1b"
            "7");
  // *00 and *09 send the frame again, without a #.
  Key("*00");
  std::string again = Take();
  EXPECT_EQ(again.substr(again.size() - Frame("0a").size()), Frame("0a"));
  Key("*09");
  again = Take();
  EXPECT_EQ(again.substr(again.size() - Frame("0a").size()), Frame("0a"));
}

TEST_F(DemoHost, KeyingAPageNumberEchoesItOnTheBottomRowAndSaysWhatIsWrong) {
  Call();
  Show(Take());
  Key("*12");
  Show(Take());
  EXPECT_EQ(Row(24).find("Page wanted:  *12 "), 3u) << Row(24);
  EXPECT_TRUE(videotex::prestel.CursorVisible);
  EXPECT_EQ(videotex::page.PrestelCursor.col, int(Row(24).find("*12")) + 4);  // after them
  Key("\b");  // the terminal's cursor left
  Show(Take());
  EXPECT_EQ(Row(24).find("Page wanted:  *1 "), 3u) << Row(24);
  Key("**5");  // ** starts the number again
  Show(Take());
  EXPECT_EQ(Row(24).find("Page wanted:  *5 "), 3u) << Row(24);
  Key("_");
  Show(Take());
  EXPECT_NE(Row(24).find("This host has no page 5 "), std::string::npos) << Row(24);
  EXPECT_FALSE(videotex::prestel.CursorVisible);
  // A digit the frame offers no route for, and # on a frame that has no next one.
  Key("_");
  Show(Take());
  Key("8");
  Show(Take());
  EXPECT_NE(Row(24).find("That choice is not on this frame"), std::string::npos) << Row(24);
  Key("6_");
  Show(Take());
  Key("_");
  Show(Take());
  EXPECT_NE(Row(24).find("No further frame"), std::string::npos) << Row(24);
  // Back past where the call came in.
  Key("*_*_*_");
  Show(Take());
  Key("*_");
  Show(Take());
  EXPECT_NE(Row(24).find("This is where you came in"), std::string::npos) << Row(24);
}

TEST_F(DemoHost, ARequestStopsTheFrameStillComingDownTheLine) {
  Call();
  Key("_");
  Take();
  Key("1");
  const std::string art = Frame("200a");
  std::string begun = Take(200);
  // Cut just after an ESC: the attribute code that follows it still goes out.
  while (begun.back() != '\x1b') {
    std::string b = Take(1);
    ASSERT_FALSE(b.empty());
    begun += b;
  }
  Key("*0_");
  std::string rest = Take();
  EXPECT_LT(begun.size() + rest.size(), art.size() + Frame("0a").size());
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest[0], art[begun.size()]);  // the code after the ESC
  EXPECT_EQ(rest.substr(rest.size() - Frame("0a").size()), Frame("0a"));
  videotex::StartPrestelPage();
  Show(begun + rest);
  EXPECT_EQ(Row(2).find("Main index"), 5u) << Row(2);
}

TEST_F(DemoHost, TheIdentificationFrameShowsTheTerminalsAnswer) {
  Call();
  Take();
  Key("_4");
  std::string asked = Take();
  EXPECT_EQ(asked.substr(asked.size() - Frame("500a").size()), Frame("500a"));
  asked += Take();                                      // once the frame has gone out, the question
  ASSERT_EQ(asked.substr(asked.size() - 3), "\x1f @");  // US, space, "@"
  Wait(0.01);
  Key("\x1f ab~~@");  // what kolvane's terminal answers
  std::string answer = Take();
  videotex::StartPrestelPage();
  Show(Frame("500a") + answer);
  EXPECT_NE(Row(12).find("Teletel"), std::string::npos) << Row(12);
  EXPECT_NE(Row(13).find("Prestel"), std::string::npos) << Row(13);
  EXPECT_NE(Row(14).find("ANSI"), std::string::npos) << Row(14);
  ExpectScreen("demo-500a-answered");
  // A terminal that keeps quiet: after five seconds the frame says so.
  Key("*00");
  Take();
  Take();
  Wait(4.9);
  EXPECT_EQ(Take(), "");
  EXPECT_LE(link_->NextDeadline(), platform::NowMicros() + 200000);
  Wait(0.2);
  std::string none = Take();
  videotex::StartPrestelPage();
  Show(Frame("500a") + none);
  EXPECT_NE(Row(12).find("No answer"), std::string::npos) << Row(12);
  // An answer that starts and never ends holds the keys only until the wait is over.
  Key("*00");
  Take();
  Take();
  Key("\x1f a");
  Wait(5.1);
  Take();
  Key("*0_");
  std::string index = Take();
  EXPECT_EQ(index.substr(index.size() - Frame("0a").size()), Frame("0a"));
}

TEST_F(DemoHost, LoggingOffSendsTheGoodbyeFrameThenClearsTheLine) {
  Call();
  Take(100);
  Key("*90_");
  EXPECT_EQ(link_->state(), platform::Link::State::Up);  // still sending
  std::string bye = Take();
  EXPECT_EQ(bye.substr(bye.size() - Frame("90a").size()), Frame("90a"));
  EXPECT_EQ(link_->state(), platform::Link::State::Closed);
}

TEST_F(DemoHost, ASideThisBuildLacksIsSwitchedToOnlyWhenItIsThere) {
  if (platform::MakeDemoSide("ansi")) GTEST_SKIP() << "every side of the host is in this build";
  Call();
  Take();
  Key("_5");
  Take();
  Key("2");  // ANSI
  std::string t = Take();
  EXPECT_EQ(t, Frame("620a"));  // not in this build: the frame says so, no switch is sent
  EXPECT_EQ(t.find("\x1b%"), std::string::npos);
  // A call dialled straight to such a side gets a notice in plain text and keeps the line.
  Call("ansi");
  std::string notice = Take();
  EXPECT_NE(notice.find("The ansi side of the demo host is not"), std::string::npos) << notice;
  EXPECT_EQ(link_->state(), platform::Link::State::Up);
}

TEST_F(DemoHost, SwitchingSidesSendsTheInBandSwitchAndTheOtherSideAnswers) {
  // A page designer's own pages (read from a folder): a frame that switches to the Prestel
  // side itself, which exists, so the switch is made.
  std::string service;
  for (const auto& f : platform::BuiltInDemoSources())
    if (f.path == "prestel/service.txt") service = f.text;
  ASSERT_FALSE(service.empty());
  Pages({{"prestel/service.txt", service},
         {"prestel/1a.txt", "frame 1a\nroute 1 2a\n|{yellow}Start|\n"},
         {"prestel/0a.txt", "frame 0a\nroute 1 1a\n|{cyan}Index|\n"},
         {"prestel/2a.txt", "frame 2a\nswitch prestel\n|Not shown|\n"}});
  Call();
  std::string start = Take();
  Show(start);
  EXPECT_EQ(Row(2), " Start" + std::string(34, ' '));
  Key("1");
  std::string switched = Take();
  ASSERT_EQ(switched.substr(0, 4), "\x1b%b@");
  // The side that took the call starts at its index, as after a return from another dialect.
  videotex::StartPrestelPage();
  Show(switched.substr(4));
  EXPECT_EQ(Row(2).substr(0, 6), " Index");
}

TEST_F(DemoHost, PagesWithFaultsAreListedOnTheFirstFrame) {
  Pages({{"prestel/service.txt", "start 1a\nindex 0a\n"},
         {"prestel/1a.txt", "frame 1a\n|{purple}text|\n|x[y|\nart\n|##.|\n|##.|\n|##.|\nend\n"}});
  Call();
  Show(Take());
  std::string all;
  for (int r = 1; r <= 24; ++r) all += Row(r) + "\n";
  EXPECT_NE(all.find("faults in its pages"), std::string::npos) << all;
  EXPECT_NE(all.find("prestel/1a.txt:2: unknown code ?purple"), std::string::npos) << all;
  EXPECT_NE(all.find("prestel/1a.txt:3: '?' shows as"), std::string::npos) << all;
}

TEST_F(DemoHost, TheEchoSideSendsBackWhatItGets) {
  Call("echo");
  EXPECT_EQ(Take(), "");
  Key("hi\r");
  EXPECT_EQ(Take(), "hi\r\n");
}

}  // namespace

namespace {

// kolvane-demo-pages as a page designer runs it.
TEST(DemoPagesTool, ListsFaultsAndWritesEveryFrame) {
  const fs::path dir =
      fs::temp_directory_path() / ("kolvane-demo-tool-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string tool = std::string(KOLVANE_BIN_DIR) + "/kolvane-demo-pages";
  int status = std::system((tool + " --out " + (dir / "out").string() + " >/dev/null").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const auto& [id, f] : Book().frames) {
    std::ifstream in(dir / "out" / (id + ".PRE"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, Frame(id)) << id;
  }
  // Pages of one's own with a fault: named with its file and line, and the exit status says so.
  fs::create_directories(dir / "pages" / "prestel");
  std::ofstream(dir / "pages" / "prestel" / "1a.txt") << "frame 1a\n|{purple}x|\n";
  status = std::system((tool + " --pages " + (dir / "pages").string() + " >/dev/null 2>" +
                        (dir / "err.txt").string())
                           .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream err(dir / "err.txt");
  std::string text((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(text.find("prestel/1a.txt:2: unknown code {purple}"), std::string::npos) << text;
  fs::remove_all(dir);
}

}  // namespace
