// What Space does on the line-settings rows of the entry form, for the modem types that differ.
#include "directory/entry_form.h"

#include <gtest/gtest.h>

#include "core/config.h"
#include "modem/profiles.h"

namespace {

std::string Stepped(const char* modem, const std::string& settings, int field, int times = 1) {
  core::config.ModemName = modem;
  directory::DirectoryEntry e = directory::NewEntry();
  e.line_settings = settings;
  for (int i = 0; i < times; ++i) directory::StepLineSetting(e, field);
  return e.line_settings;
}

TEST(LineSettingsRows, SpaceStepsEachRow) {
  using namespace directory;
  struct Case {
    const char* modem;
    const char* before;
    int field;
    int times;
    const char* after;
  } cases[] = {
      // Terminal mode 1 -> 2 -> 3 -> 1, each with the usual line of that mode.
      {modem::kNovikar, "47122", kModeField, 1, "47123"},
      {modem::kNovikar, "47123", kModeField, 1, "48101"},
      {modem::kNovikar, "48101", kModeField, 1, "47122"},
      {modem::kFema, "48101", kModeField, 1, "48102"},  // FEMA: 8 data bits, no parity always
      // Speed: up to 2400 on NOVIKAR, 1200 on FEMA, 1200/75 on the others; GASPELIN has no 1200.
      {modem::kNovikar, "47122", kSpeedField, 1, "17122"},
      {modem::kNovikar, "17122", kSpeedField, 3, "47122"},
      {modem::kFema, "17122", kSpeedField, 1, "27122"},
      {modem::kFema, "27122", kSpeedField, 1, "17122"},
      {modem::kFema, "47122", kSpeedField, 1, "17122"},
      {modem::kGaspelin, "17122", kSpeedField, 1, "37122"},
      {modem::kGaspelin, "37122", kSpeedField, 1, "17122"},
      {modem::kBelko, "37122", kSpeedField, 1, "17122"},
      // Data bits carry the parity with them; stop bits and parity cycle.
      {modem::kNovikar, "47122", kDataBitsField, 1, "48102"},
      {modem::kNovikar, "48102", kDataBitsField, 1, "47122"},
      {modem::kNovikar, "47122", kStopBitsField, 1, "47222"},
      {modem::kNovikar, "47222", kStopBitsField, 1, "47122"},
      {modem::kNovikar, "47102", kParityField, 5, "47102"},
      {modem::kNovikar, "47142", kParityField, 1, "47102"},
      // A short field is read as the rest of a new entry's settings.
      {modem::kNovikar, "4", kStopBitsField, 1, "47222"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Stepped(c.modem, c.before, c.field, c.times), c.after)
        << c.modem << " " << c.before << " field " << c.field;
  core::config.ModemName.clear();
}

TEST(LineSettingsRows, SpeedTexts) {
  EXPECT_EQ(directory::SpeedText('1'), "300");
  EXPECT_EQ(directory::SpeedText('3'), "1200/75");
  EXPECT_EQ(directory::SpeedText('7'), "19200");
  EXPECT_EQ(directory::SpeedText('9'), "?");
}

}  // namespace
