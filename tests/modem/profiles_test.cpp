/*
 * Checks how the program recognises a modem, finds its port and picks the commands to send it. The
 * first tests call the pure lookups directly; the others power on a simulated machine whose COM
 * ports hold the built-in modem, nothing, or a peer program that logs what it receives. Results
 * are read mostly from shared globals (modem::detection, modem::profile, core::config,
 * serial::line), so a test must set or reset those it depends on before the call. Detection yields
 * a port number, with 0 for none, and SelectModem builds on it by storing the port and writing the
 * settings.
 */
#include "modem/profiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "platform/com/serial.h"
#include "platform/dos/dos.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
#include "serial/port_layer.h"
#include "tests/serial/line_fixture.h"
#include "tests/serial/peer.h"

namespace {

using testing_support::MachineTest;
using Probes = std::vector<std::pair<uint8_t, uint16_t>>;

// The rows fix precedence as well as matching. Letter case is ignored and the name may stand
// anywhere in the reply. "240" wins over a maker's name, so "FEMA 2400" gives NOVIKAR, and BELKO
// wins over QX8146 when both occur. A reply that matches nothing, or an empty one, falls back to
// TORVA.
TEST(ModemTypes, IdentificationRepliesNameTheType) {
  struct Case {
    const char* reply;
    const char* type;
  } cases[] = {
      {"2400", "NOVIKAR"},        {"\r\n240", "NOVIKAR"}, {"Holvent XS 2.1", "KR7700"},
      {"orlanda 1200", "KR7700"}, {"FEMA V23", "FEMA"},   {"Belko", "BELKO"},
      {"GASPELIN", "GASPELIN"},   {"qx8146", "QX8146"},   {"FEMA 2400", "NOVIKAR"},
      {"BELKO QX8146", "BELKO"},  {"Acme 9600", "TORVA"}, {"", "TORVA"},
  };
  for (const Case& c : cases) EXPECT_EQ(modem::IdentifyModem(c.reply), c.type) << c.reply;
}

// TORVA and SELMAR take the five user strings in the order 300, 1200, 2400, 1275, probe. A type
// that lacks a speed repeats another command, as GASPELIN does with ATV21 for 1200 and 2400. Only
// QX8146 and NOVIKAR replace the link commands; the others leave the configured LON and LOFF
// alone.
TEST(ModemTypes, EachTypeFillsItsCommands) {
  struct Case {
    const char* name;
    const char *c300, *c1200, *c2400, *c1275, *probe, *link_on, *link_off;
  } cases[] = {
      {"BELKO", "ATV21", "ATV22", "ATV22", "ATV23", "AT", "LON", "LOFF"},
      {"KR7700", "ATB4", "ATB8", "ATB8", "ATB1", "ATB0", "LON", "LOFF"},
      {"FEMA", "ATV21", "ATV22", "ATV22", "ATV22", "AT", "LON", "LOFF"},
      {"GASPELIN", "ATV21", "ATV21", "ATV21", "ATV23", "AT", "LON", "LOFF"},
      {"QX8146", "AT", "AT", "AT", "AT", "AT", "AT", "AT"},
      {"NOVIKAR", "ATV21", "ATV22", "ATV22B", "ATV23", "AT", "AT&E1", "AT&E0"},
      {"TORVA", "U1", "U2", "U3", "U4", "U5", "LON", "LOFF"},
      {"SELMAR", "U1", "U2", "U3", "U4", "U5", "LON", "LOFF"},
      {"UNKNOWN", "x", "x", "x", "x", "x", "LON", "LOFF"},  // nothing changes
  };
  for (const Case& c : cases) {
    // Both globals are rebuilt for each row, because FillModemCommands may leave fields untouched
    // and a value from the previous type would then pass for this one's. The "x" marks show which
    // fields were really written; the UNKNOWN row expects all five to survive.
    core::config = core::Config{};
    core::config.ModemName = c.name;
    core::config.UserModemStrings = {"U1", "U2", "U3", "U4", "U5"};
    core::config.LinkOnCommand = "LON";
    core::config.LinkOffCommand = "LOFF";
    modem::profile = modem::ModemProfile{};
    modem::profile.Cmd300 = modem::profile.Cmd1200 = modem::profile.Cmd2400 = "x";
    modem::profile.Cmd1200_75 = modem::profile.ProbeCommand = "x";
    modem::FillModemCommands();
    const auto& p = modem::profile;
    EXPECT_EQ(p.Cmd300, c.c300) << c.name;
    EXPECT_EQ(p.Cmd1200, c.c1200) << c.name;
    EXPECT_EQ(p.Cmd2400, c.c2400) << c.name;
    EXPECT_EQ(p.Cmd1200_75, c.c1275) << c.name;
    EXPECT_EQ(p.ProbeCommand, c.probe) << c.name;
    EXPECT_EQ(core::config.LinkOnCommand, c.link_on) << c.name;
    EXPECT_EQ(core::config.LinkOffCommand, c.link_off) << c.name;
  }
}

// The oldest characters are dropped, not the newest: after 1000 x's the final OK must still sit at
// positions 253 and 254, or a long reply would hide the answer being waited for.
TEST(ModemTypes, RepliesKeepTheirLast255Characters) {
  std::string reply;
  for (int i = 0; i < 1000; ++i) modem::AppendReply(reply, 'x');
  modem::AppendReply(reply, 'O');
  modem::AppendReply(reply, 'K');
  EXPECT_EQ(reply.size(), 255u);
  EXPECT_EQ(reply.substr(253), "OK");
}

class ModemTest : public MachineTest {
 protected:
  void StartWith(std::vector<std::string> com) {
    bool peer = false;
    // The specs are examined before the move below, after which the strings in com can no longer
    // be relied on.
    for (const auto& c : com) peer = peer || testing_support::IsLoggingPeer(c);
    Start(std::move(com));
    if (peer) testing_support::WaitForPeer(home_.string());
    modem::SetFixedTexts();
    // Detection records its probes in a global, so those of an earlier test in the same process
    // would otherwise be counted here.
    modem::detection = modem::DetectionState{};
    core::support.MessageTable[51] = "Looking for a modem on COM";
    core::support.MessageTable[52] = "Modem found on COM";
    core::support.MessageTable[97] = "No modem found";
    platform::dos::ChDir("\\VIDEOTEX");
  }
  // A program on the line that answers OK to every command and logs it.
  std::string PeerSpec(const std::string& ident = "") {
    return testing_support::WritePeer(home_.string(), ident);
  }
  std::vector<std::string> PeerLog() { return testing_support::ReadPeerLog(home_.string()); }
  // The peer log with repeated probes folded into one: the peer is a real program answering
  // in real time, so on a busy machine a probe can time out and be sent again.
  std::vector<std::string> ProbeLog() {
    std::vector<std::string> log = PeerLog(), folded;
    // Only neighbouring AT lines are merged: AT, AT, ATI3 becomes AT, ATI3, while a repeat of any
    // other command stays visible and fails the comparison.
    for (const auto& line : log)
      if (folded.empty() || line != "AT" || folded.back() != "AT") folded.push_back(line);
    return folded;
  }
};

// With no port configured COM2 is probed before COM1, so finding the modem on COM1 takes two
// probes, both at 2400.
TEST_F(ModemTest, DetectionFindsTheBuiltInModemOnCom1At2400) {
  StartWith({"modem"});
  EXPECT_EQ(modem::DetectModem(), 1);
  EXPECT_EQ(modem::detection.Probed, (Probes{{2, 2400}, {1, 2400}}));
  EXPECT_EQ(serial::line.CurrentPort, 1);
  EXPECT_EQ(serial::line.ModemLine.speed, 2400);
  EXPECT_EQ(serial::line.ModemLine.data_bits, 8);
  EXPECT_EQ(serial::line.ModemLine.stop_bits, 1);
  EXPECT_EQ(serial::line.ModemLine.parity, 0);
  EXPECT_FALSE(core::config.ModemName.empty());
}

// The configured port is put in front of the usual order 2, 1 and does not replace it.
TEST_F(ModemTest, DetectionBeginsAtTheConfiguredPort) {
  StartWith({"modem"});
  core::config.ConfiguredPort = 3;
  EXPECT_EQ(modem::DetectModem(), 1);
  EXPECT_EQ(modem::detection.Probed, (Probes{{3, 2400}, {2, 2400}, {1, 2400}}));
}

TEST_F(ModemTest, WithoutAnyModemEverySpeedAndPortIsTried) {
  StartWith({"none"});
  core::config.ConfiguredPort = 3;
  EXPECT_EQ(modem::DetectModem(), 0);
  Probes expected;
  // Speed is the outer loop: all ports are tried at 2400 before any at 1200. Port 3 comes up twice
  // per speed, once as the configured port and once in its usual place, which makes 15 probes.
  for (uint16_t speed : {2400, 1200, 300})
    for (uint8_t port : {3, 2, 1, 3, 4}) expected.emplace_back(port, speed);
  EXPECT_EQ(modem::detection.Probed, expected);
  EXPECT_EQ(serial::line.ModemLine.speed, 300);  // the speed tried last
  EXPECT_EQ(core::config.ModemName, "TORVA");
}

// The key is already waiting when detection starts, and the empty probe list shows that it is
// noticed before the first port is tried. The result 0 is the same as for no modem found.
TEST_F(ModemTest, AKeyPressedDuringDetectionEndsItWithoutAPort) {
  StartWith({"modem"});
  platform::PushKey(testing_support::SpaceKey());
  EXPECT_EQ(modem::DetectModem(), 0);
  EXPECT_TRUE(modem::detection.Probed.empty());
}

struct IdentCase {
  const char* ati3;
  const char* type;
};
// The reply is a machine option, so it is set in the fixture's hook and not in the test body,
// where StartWith has already started the machine.
class IdentificationTest : public ModemTest, public ::testing::WithParamInterface<IdentCase> {
  void BeforePowerOn() override { platform::Options().modem_ati3 = GetParam().ati3; }
};

TEST_P(IdentificationTest, TheBuiltInModemsAnswerNamesTheType) {
  StartWith({"modem"});
  EXPECT_EQ(modem::DetectModem(), 1);
  EXPECT_EQ(core::config.ModemName, GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, IdentificationTest,
    ::testing::Values(IdentCase{"2400", "NOVIKAR"}, IdentCase{"HOLVENT XS 2.1", "KR7700"},
                      IdentCase{"Orlanda", "KR7700"}, IdentCase{"FEMA V23", "FEMA"},
                      IdentCase{"BELKO M1", "BELKO"}, IdentCase{"GASPELIN", "GASPELIN"},
                      IdentCase{"QX8146", "QX8146"}, IdentCase{"Acme Modem", "TORVA"}));

// The peer would identify itself as BELKO, so a name that stays TORVA and a log without ATI3 both
// show that the question was skipped.
TEST_F(ModemTest, ATorvaModemIsNeverAskedWhoItIs) {
  // The peer is on COM2, the first port tried.
  StartWith({"none", PeerSpec("BELKO")});
  core::config.ModemName = "TORVA";
  EXPECT_EQ(modem::DetectModem(), 2);
  EXPECT_EQ(core::config.ModemName, "TORVA");
  EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"AT"}));
}

TEST_F(ModemTest, AnUnknownModemIsAskedAndIdentified) {
  StartWith({"none", PeerSpec("BELKO")});
  EXPECT_EQ(modem::DetectModem(), 2);
  EXPECT_EQ(core::config.ModemName, "BELKO");
  EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"AT", "ATI3"}));
}

// SelectModem does not return here but leaves by throwing ProgramExit. No port is configured, so
// each speed covers the four ports 2, 1, 3, 4, and three runs at three speeds give 36 probes.
TEST_F(ModemTest, NoModemAnywhereIsFatalErrorFourWithMessage97) {
  StartWith({"none"});
  try {
    modem::SelectModem();
    FAIL() << "SelectModem returned";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  // Three detection runs of five ports at three speeds.
  EXPECT_EQ(modem::detection.Probed.size(), 3u * 3u * 4u);
  std::string screen;
  // Text memory alternates character and attribute bytes, so the even offsets of 2000 cells give
  // the 80 by 25 screen as one string.
  for (int i = 0; i < 2000; ++i) screen.push_back(char(platform::Read8(0xB800, uint16_t(2 * i))));
  EXPECT_NE(screen.find("No modem found"), std::string::npos);
}

TEST_F(ModemTest, SelectionStoresThePortAndWritesTheSettings) {
  StartWith({"modem"});
  modem::SelectModem();
  EXPECT_EQ(serial::line.CurrentPort, 1);
  EXPECT_EQ(core::config.ConfiguredPort, 1);
  EXPECT_EQ(core::config.LastPort, 1);
  std::string sys = ReadHostFile("VIDEOTEX/VIDEOTEX.SYS");
  // The size is asserted first so that a missing or short file stops the test before it is
  // decoded.
  ASSERT_EQ(sys.size(), size_t(core::kConfigSize));
  core::Config saved = core::DecodeConfig(std::vector<uint8_t>(sys.begin(), sys.end()));
  EXPECT_EQ(saved.ConfiguredPort, 1);
  EXPECT_EQ(saved.ModemName, core::config.ModemName);
}

struct ArgsCase {
  std::vector<std::string> args;
  uint8_t port;
  uint16_t speed;
};
class ParameterTest : public ModemTest, public ::testing::WithParamInterface<ArgsCase> {};

// "COM2" selects port 2 and "12" port 1; "x" gives port 0, which is stored all the same. The speed
// 9600 is not taken over, so that row keeps the 1275 set beforehand.
TEST_P(ParameterTest, TwoParametersTakeTorvaWithoutDetection) {
  StartWith({"none", "modem"});
  platform::Options().program_args = GetParam().args;
  serial::line.ActiveLine.speed = 1275;  // what the settings held
  modem::SelectModem();
  EXPECT_TRUE(modem::detection.Probed.empty());
  EXPECT_EQ(core::config.ModemName, "TORVA");
  EXPECT_EQ(serial::line.CurrentPort, GetParam().port);
  EXPECT_EQ(serial::line.ModemLine.speed, GetParam().speed);
  EXPECT_EQ(core::config.ConfiguredPort, GetParam().port);
  // Only COM2 has a modem behind it in this setup, so the other rows cannot expect an answer.
  if (GetParam().port == 2) {
    // The port is open and the modem on it answers.
    EXPECT_TRUE(platform::SerialLines(2).dtr);
    std::string reply;
    modem::InstructModem("", reply);
    EXPECT_NE(reply.find("OK"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Args, ParameterTest,
                         ::testing::Values(ArgsCase{{"COM2", "1200"}, 2, 1200},
                                           ArgsCase{{"COM2", "2400"}, 2, 2400},
                                           ArgsCase{{"12", "1200"}, 1, 1200},
                                           ArgsCase{{"x", "9600"}, 0, 1275}));

TEST_F(ModemTest, OneOrThreeParametersMeanDetection) {
  StartWith({"modem"});
  for (auto args :
       {std::vector<std::string>{"COM2"}, std::vector<std::string>{"COM2", "1200", "x"}}) {
    // Cleared on each pass, so that the second argument list has to cause probes of its own.
    modem::detection = modem::DetectionState{};
    platform::Options().program_args = args;
    modem::SelectModem();
    EXPECT_FALSE(modem::detection.Probed.empty());
    EXPECT_EQ(serial::line.CurrentPort, 1);
  }
}

// Each command is preceded by its own AT. The peer's log keeps growing, so the second expectation
// holds the two lines of the first run followed by four new ones.
TEST_F(ModemTest, InitialisationSendsAndC1ThenTheExtraCommand) {
  StartWith({PeerSpec()});
  core::config.ModemName = "TORVA";
  serial::line.CurrentPort = 1;
  ASSERT_EQ(modem::OpenAtSpeed(1, 1200), 0);
  modem::InitialiseModem();
  EXPECT_EQ(PeerLog(), (std::vector<std::string>{"AT", "AT&C1"}));
  core::config.ExtraInitCommand = "ATX3";
  modem::InitialiseModem();
  EXPECT_EQ(PeerLog(), (std::vector<std::string>{"AT", "AT&C1", "AT", "AT&C1", "AT", "ATX3"}));
}

// "A" is one character long and leaves no trace in the log. AT&E0 goes out alone, without the AT
// that InitialiseModem sends ahead of its commands.
TEST_F(ModemTest, LinkCommandsShorterThanTwoCharactersAreNotSent) {
  StartWith({PeerSpec()});
  core::config.ModemName = "TORVA";
  serial::line.CurrentPort = 1;
  ASSERT_EQ(modem::OpenAtSpeed(1, 1200), 0);
  core::config.LinkOnCommand = "A";
  core::config.LinkOffCommand = "AT&E0";
  modem::SendLinkCommand(true);
  modem::SendLinkCommand(false);
  platform::Delay(500);
  EXPECT_EQ(PeerLog(), (std::vector<std::string>{"AT&E0"}));
}

TEST_F(ModemTest, InitialisingTheBuiltInModemGetsItsAcknowledgements) {
  StartWith({"modem"});
  modem::SelectModem();
  core::config.ExtraInitCommand = "ATS7=20";
  // Taken after SelectModem, so that the time spent on detection does not count towards the limit
  // of 360 ticks.
  uint32_t start = platform::TickCount();
  modem::InitialiseModem();
  EXPECT_LT(platform::TickCount() - start, 18u * 20);  // no wait runs into a time-out
}

}  // namespace
