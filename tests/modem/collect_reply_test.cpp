// The wait for the modem's OK: an ERROR answer (verbose or numeric) ends it at once and is
// shown on row 25; without an answer row 25 says after three seconds what is awaited and that
// Esc goes on; a headless run whose key script is used up ends at that wait.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "modem/profiles.h"
#include "platform/machine/host_io.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "serial/port_layer.h"
#include "tests/serial/line_fixture.h"

namespace {

using testing_support::MachineTest;

// Every text row 25 of the screen shows, in turn, with the machine time it appeared at.
class RowWatcher : public platform::EventSource {
 public:
  void Pump() override {
    std::string text;
    for (int c = 0; c < 80; ++c) text += char(platform::Read8(0xB800, uint16_t(24 * 160 + c * 2)));
    while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
    if (text == last_) return;
    last_ = text;
    if (!text.empty()) shown.push_back({text, double(platform::NowMicros()) / 1e6});
  }
  struct Shown {
    std::string text;
    double at;
  };
  std::vector<Shown> shown;

 private:
  std::string last_;
};

class CollectReplyTest : public MachineTest {
 protected:
  void StartOn(const std::string& com1) {
    Start({com1});
    modem::SetFixedTexts();
    core::support.MessageTable[29] = "Waiting for OK from the modem on COM";
    core::support.MessageTable[95] = " - Esc goes on without it.";
    core::config.ModemName = "TORVA";
    serial::line.CurrentPort = 1;
    if (com1 != "none") {
      ASSERT_EQ(modem::OpenAtSpeed(1, 2400), 0);
    }
  }
  // Sends the command as start-up does and waits for its answer.
  static bool Command(const std::string& command) {
    std::string reply;
    modem::InstructModem(command, reply);
    return modem::CollectReply(reply);
  }
  void Watch() { platform::AddEventSource(&row_); }
  void TearDown() override {
    platform::RemoveEventSource(&row_);
    MachineTest::TearDown();
  }
  RowWatcher row_;
};

struct ErrorCase {
  const char* setup;  // a command sent first ("" none)
  const char* command;
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << (*c.setup ? std::string(c.setup) + " then " : "") << c.command;
}

class ErrorAnswerTest : public CollectReplyTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorAnswerTest, EndsTheWaitAndIsShown) {
  StartOn("modem");
  keys_.At(60, testing_support::EscKey());  // only so that a wait that never ends fails
  if (*GetParam().setup) {
    ASSERT_TRUE(Command(GetParam().setup));
  }
  const double start = Seconds();
  Watch();
  EXPECT_FALSE(Command(GetParam().command));
  EXPECT_FALSE(serial::line.EscPressed);
  EXPECT_LT(Seconds() - start, 10);
  ASSERT_EQ(row_.shown.size(), 1u);
  EXPECT_EQ(row_.shown[0].text, std::string("COM1: ") + GetParam().command + " - ERROR");
  EXPECT_EQ(platform::Read8(0xB800, 24 * 160), ' ') << "row 25 is given back";
}

// Verbose ERROR, and the numeric code 4 after ATV0.
INSTANTIATE_TEST_SUITE_P(Answers, ErrorAnswerTest,
                         ::testing::Values(ErrorCase{"", "AT&&&"}, ErrorCase{"ATV0", "AT&&&"}));

struct SilentCase {
  const char* com1;
  const char* command;
};
void PrintTo(const SilentCase& c, std::ostream* os) {
  *os << c.com1 << " " << platform::PrintableText(c.command);
}

class SilentModemTest : public CollectReplyTest,
                        public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentModemTest, Row25SaysWhatIsAwaitedUntilEsc) {
  StartOn(GetParam().com1);
  const double start = Seconds();
  Watch();
  keys_.At(start + 20, testing_support::EscKey());
  EXPECT_FALSE(Command(GetParam().command));
  EXPECT_TRUE(serial::line.EscPressed);
  EXPECT_GE(Seconds() - start, 20);
  ASSERT_EQ(row_.shown.size(), 1u);
  EXPECT_EQ(row_.shown[0].text, "Waiting for OK from the modem on COM1 - Esc goes on without it.");
  EXPECT_EQ(platform::Read8(0xB800, 24 * 160), ' ') << "row 25 is given back";
}

// A command that makes the modem quiet, bytes it does not take for a command, a line without
// AT, and a port with nothing behind it.
INSTANTIATE_TEST_SUITE_P(Modems, SilentModemTest,
                         ::testing::Values(SilentCase{"modem", "ATQ1"},
                                           SilentCase{"modem", "\xFF\xFF\xFF"},
                                           SilentCase{"modem", "HELLO"}, SilentCase{"none", ""}));

TEST_F(CollectReplyTest, AHeadlessRunWithItsScriptUsedUpEndsAtTheWait) {
  StartOn("none");
  platform::Options().frontend = platform::FrontendKind::Headless;
  platform::LoadKeyScriptText("wait 1\n");
  keys_.At(60, testing_support::EscKey());  // only so that a wait that never ends fails
  Watch();
  EXPECT_THROW(Command("AT&C1"), platform::PowerOff);
  // Not at once (a modem may take a moment to answer) but right after row 25 has said what
  // is awaited.
  ASSERT_EQ(row_.shown.size(), 1u);
  EXPECT_LT(Seconds() - row_.shown[0].at, 1);
}

TEST_F(CollectReplyTest, AModemThatAnswersDoesNotEndAHeadlessRun) {
  StartOn("modem");
  platform::Options().frontend = platform::FrontendKind::Headless;
  platform::LoadKeyScriptText("");
  EXPECT_TRUE(Command("AT&C1"));
  EXPECT_TRUE(Command("ATX4"));
}

}  // namespace
