// The phonebook file format and number look-up.
#include "platform/hayes/phonebook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(Phonebook, ParsesEntriesOptionsAndComments) {
  auto book = platform::ParsePhonebook(
      "# a comment line\n"
      "\n"
      "  6502   telnet:example.org:6502   # a viewdata service\r\n"
      "01-234(5) tcp:127.0.0.1:23\n"
      "3615 wss://example.org:8181/ws ca=/tmp/c.pem insecure #x\n"
      "9 ws://[::1]:80/\n"
      "77 gopher:example.org:70\n"
      "78\n"
      "79 demo bogus\n"
      "12#34 demo\n");
  ASSERT_EQ(book.entries.size(), 5u);
  EXPECT_EQ(book.entries[0].number, "6502");
  EXPECT_EQ(book.entries[0].target, "telnet:example.org:6502");
  EXPECT_EQ(book.entries[0].comment, "a viewdata service");
  // Punctuation is dropped when the number is stored: "01-234(5)" becomes "012345".
  EXPECT_EQ(book.entries[1].number, "012345");
  EXPECT_EQ(book.entries[2].options, (std::vector<std::string>{"ca=/tmp/c.pem", "insecure"}));
  EXPECT_EQ(book.entries[3].target, "ws://[::1]:80/");
  EXPECT_EQ(book.entries[4].number, "12#34");  // a '#' inside a number is a digit
  ASSERT_EQ(book.errors.size(), 3u);
  EXPECT_NE(book.errors[0].find("line 7"), std::string::npos);
}

TEST(Phonebook, LookUpAndDirectDialling) {
  auto book = platform::ParsePhonebook("123 demo\n");
  EXPECT_EQ(platform::LookUpNumber(book, "123")->target, "demo");
  // The whole number must match; beginning with a listed one is not enough.
  EXPECT_FALSE(platform::LookUpNumber(book, "1234"));
  // No entry holds this number: '*' separates the four address parts and '#' introduces the port.
  EXPECT_EQ(platform::LookUpNumber(book, "127*0*0*1#6502")->target, "tcp:127.0.0.1:6502");
  // In order: three parts, no port, empty port, a part above 255, a port above 65535, an empty
  // part, two ports.
  for (const char* bad : {"127*0*0#23", "127*0*0*1", "127*0*0*1#", "300*0*0*1#23",
                          "127*0*0*1#70000", "127**0*1#23", "127*0*0*1#2#3"})
    EXPECT_FALSE(platform::LookUpNumber(book, bad)) << bad;
  EXPECT_EQ(platform::NormaliseNumber("P0,P12-P345W;"), "012345");
}

TEST(Phonebook, ShippedPhonebookIsValid) {
  std::ifstream f(KOLVANE_SOURCE_DIR "/data/phonebook.txt");
  std::stringstream ss;
  ss << f.rdbuf();
  auto book = platform::ParsePhonebook(ss.str());
  // The message is evaluated only on failure, so errors[0] is never read from an empty list.
  EXPECT_TRUE(book.errors.empty()) << book.errors[0];
  // This also catches a file that could not be opened, since its empty text yields no entries.
  EXPECT_GE(book.entries.size(), 4u);
  for (const auto& e : book.entries) EXPECT_FALSE(e.comment.empty()) << e.number;
  // The demo numbers of the shipped directory reach the demo host's three sides.
  EXPECT_EQ(platform::LookUpNumber(book, "1000")->target, "demo");
  EXPECT_EQ(platform::LookUpNumber(book, "3600")->target, "demo:teletel");
  EXPECT_EQ(platform::LookUpNumber(book, "2000")->target, "demo:ansi");
}

TEST(Phonebook, DemoTargetsNameASideInLowerCaseLetters) {
  for (const char* good : {"demo", "demo:prestel", "demo:teletel", "demo:ansi", "demo:echo"})
    EXPECT_TRUE(platform::ValidTarget(good)) << good;
  for (const char* bad : {"demo:", "demo:Ansi", "demo:a-b", "demo:1", "demos", "demo::x"})
    EXPECT_FALSE(platform::ValidTarget(bad)) << bad;
}

}  // namespace
