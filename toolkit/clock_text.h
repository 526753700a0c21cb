// The clock and date texts of the header and the printed directory, and the conversion of a
// time text back into BIOS timer ticks (used to set the tick count at start).
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

// " 9:05:07" style: hour right-aligned in two places, minutes and seconds in two digits.
std::string TimeText();
std::string TimeTextOf(int hour, int minute, int second);
// " 5 JAN 94" style: day right-aligned in two places, month name, the last two digits of the
// year (" 1 JAN 00", "20 DEC 26"): nine characters, within the ten cells the header gives it.
std::string DateText();
std::string DateTextOf(int year, int month, int day);
// "07", "7", " 7" -> "JUL"; a text that is no number comes back unchanged.
std::string MonthName(const std::string& text);
// Ticks since midnight of a time text (18.2 a second, nearest whole tick); 0 if unreadable.
uint32_t TimeTextToTicks(const std::string& text);

}  // namespace toolkit
