/*
 * Checks the clock and calendar text functions against fixed tables, with no machine behind them;
 * the blank-padded hour that TimeTextOf writes is also a form TimeTextToTicks has to read.
 */
#include "toolkit/clock_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockText, TimeText) {
  EXPECT_EQ(toolkit::TimeTextOf(9, 5, 7), " 9:05:07");
  EXPECT_EQ(toolkit::TimeTextOf(0, 0, 0), " 0:00:00");
  EXPECT_EQ(toolkit::TimeTextOf(14, 30, 0), "14:30:00");
}

TEST(ClockText, DateTextShowsTheLastTwoDigitsOfTheYear) {
  struct Case {
    int year, month, day;
    const char* text;
  } cases[] = {{1994, 1, 5, " 5 JAN 94"}, {1993, 3, 31, "31 MAR 93"},  {2000, 1, 1, " 1 JAN 00"},
               {2005, 7, 9, " 9 JUL 05"}, {2026, 12, 20, "20 DEC 26"}, {2099, 12, 31, "31 DEC 99"},
               {2100, 2, 28, "28 FEB 00"}};
  for (const Case& c : cases) {
    std::string text = toolkit::DateTextOf(c.year, c.month, c.day);
    EXPECT_EQ(text, c.text) << c.year;
    EXPECT_LE(text.size(), 10u) << "the header gives the date ten cells";
  }
}

// A leading zero or blank is accepted, and text that is no month, such as "13" or "AB", comes back
// unchanged.
TEST(ClockText, MonthName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"07", "JUL"}, {"7", "JUL"},  {" 7", "JUL"}, {"AB", "AB"},
               {"12", "DEC"}, {"01", "JAN"}, {"13", "13"},  {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::MonthName(c.in), c.out) << c.in;
}

// A second counts as 18.2 ticks, rounded to the nearest: 86399 seconds give 1572461.8, hence
// 1572462. Seconds may be missing, but unreadable hours make the whole result 0.
TEST(ClockText, TimeTextToTicks) {
  struct Case {
    const char* in;
    uint32_t ticks;
  } cases[] = {{" 9:05:07", 595267}, {"00:01:00", 1092},    {"xx:01:00", 0}, {"12:00", 786240},
               {" 0:00:00", 0},      {"23:59:59", 1572462}, {"1", 0}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::TimeTextToTicks(c.in), c.ticks) << c.in;
}

}  // namespace
