// Time and date texts from the system clock, and a time text back into timer ticks.
#include "toolkit/clock_text.h"

#include <cmath>
#include <optional>

#include "platform/machine/clock.h"

namespace toolkit {

namespace {

const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string TwoPlaces(int v, char pad) {
  std::string s = std::to_string(v);
  if (s.size() < 2) s.insert(s.begin(), pad);
  return s;
}

// A decimal number with optional leading spaces, nothing else.
std::optional<long> ReadNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return std::nullopt;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > 1000000) return std::nullopt;
  }
  return v;
}

}  // namespace

std::string TimeTextOf(int hour, int minute, int second) {
  return TwoPlaces(hour, ' ') + ":" + TwoPlaces(minute, '0') + ":" + TwoPlaces(second, '0');
}

std::string TimeText() {
  platform::DosTime t = platform::GetTimeToSecond();  // shown to the second
  return TimeTextOf(t.hour, t.minute, t.second);
}

// The year is shown by its last two digits: "years since 1900" would read 126 in 2026 and
// overflow the header's ten cells.
std::string DateTextOf(int year, int month, int day) {
  std::string month_text = TwoPlaces(month, '0');
  return TwoPlaces(day, ' ') + " " + MonthName(month_text) + " " +
         TwoPlaces((year % 100 + 100) % 100, '0');
}

std::string DateText() {
  platform::DosDate d = platform::GetDate();
  return DateTextOf(d.year, d.month, d.day);
}

std::string MonthName(const std::string& text) {
  std::string s = text;
  if (!s.empty() && (s[0] == ' ' || s[0] == '0')) s = s.size() >= 2 ? s.substr(1, 1) : "";
  std::optional<long> n = ReadNumber(s);
  if (!n) return text;
  if (*n >= 1 && *n <= 12) return kMonths[*n - 1];
  // Not a month: the number text itself (the program only ever passes the system month).
  return text;
}

uint32_t TimeTextToTicks(const std::string& text) {
  auto part = [&](size_t pos) -> std::optional<long> {
    if (pos >= text.size()) return std::nullopt;
    return ReadNumber(text.substr(pos, 2));
  };
  std::optional<long> seconds = 0L;
  if (text.size() >= 6) seconds = part(6);
  std::optional<long> minutes = part(3);
  std::optional<long> hours = part(0);
  if (!seconds || !minutes || !hours) return 0;
  double ticks = double(*hours * 3600 + *minutes * 60 + *seconds) * 18.2;
  return uint32_t(std::lround(ticks));
}

}  // namespace toolkit
