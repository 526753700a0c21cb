// The small rules of the settings screens: modem commands kept tidy, the adapter labels.
#include "core/settings_screens.h"

#include <gtest/gtest.h>

namespace {

TEST(ModemCommandLines, TrimmedAndAtWhereThereIsNone) {
  // Text without an AT is replaced whole, not prefixed: S7=60 becomes AT. Either case counts, and
  // so does an AT further in, as in X AT.
  struct Case {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"  ATX1  ", "ATX1"},
      {"S7=60", "AT"},
      {"", "AT"},
      {"   ", "AT"},
      {"at&f", "at&f"},
      {"X AT", "X AT"},
      {"AT&C1 S0=0", "AT&C1 S0=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(core::CorrectedModemCommand(c.typed), c.kept) << c.typed;
}

TEST(SettingsLabels, AdapterChoicesAreThirteenCells) {
  for (uint8_t choice = 2; choice <= 6; ++choice)
    EXPECT_EQ(core::AdapterLabel(choice).size(), 13u) << int(choice);
  // Blanks make up the width: 3 + 8 letters + 2 = 13.
  EXPECT_EQ(core::AdapterLabel(4), "   Hercules  ");
  // One past the last choice gives an empty label, not 13 blanks.
  EXPECT_EQ(core::AdapterLabel(7), "");
}

}  // namespace
