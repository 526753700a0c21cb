#include "toolkit/clock_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockText, TimeText) {
  EXPECT_EQ(toolkit::TimeTextOf(9, 5, 7), " 9:05:07");
  EXPECT_EQ(toolkit::TimeTextOf(0, 0, 0), " 0:00:00");
  EXPECT_EQ(toolkit::TimeTextOf(14, 30, 0), "14:30:00");
}

TEST(ClockText, DateText) {
  EXPECT_EQ(toolkit::DateTextOf(1994, 1, 5), " 5 JAN 94");
  EXPECT_EQ(toolkit::DateTextOf(1993, 3, 31), "31 MAR 93");
  EXPECT_EQ(toolkit::DateTextOf(2000, 1, 1), " 1 JAN 100");
  EXPECT_EQ(toolkit::DateTextOf(2025, 12, 24), "24 DEC 125");
}

TEST(ClockText, MonthName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"07", "JUL"}, {"7", "JUL"},  {" 7", "JUL"}, {"AB", "AB"},
               {"12", "DEC"}, {"01", "JAN"}, {"13", "13"},  {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::MonthName(c.in), c.out) << c.in;
}

TEST(ClockText, TimeTextToTicks) {
  struct Case {
    const char* in;
    uint32_t ticks;
  } cases[] = {{" 9:05:07", 595267}, {"00:01:00", 1092},    {"xx:01:00", 0}, {"12:00", 786240},
               {" 0:00:00", 0},      {"23:59:59", 1572462}, {"1", 0}};
  for (const Case& c : cases) EXPECT_EQ(toolkit::TimeTextToTicks(c.in), c.ticks) << c.in;
}

}  // namespace
