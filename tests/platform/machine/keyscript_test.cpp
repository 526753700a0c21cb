// Key scripts: parsing, feeding on the simulated clock, snapshots, and the end of a headless
// run at the first key wait after the script is used up.
#include "platform/machine/keyscript.h"

#include <chrono>
#include <fstream>

#include "platform/machine/clock.h"
#include "platform/machine/key_names.h"
#include "platform/machine/keyboard.h"
#include "platform/video/crt.h"
#include "platform/video/video.h"
#include "tests/platform/fixture.h"

namespace {

using platform::KeyWord;
using testing_support::MachineTest;

class KeyScript : public MachineTest {
 protected:
  // Reads keys the way a program does, until the script is used up and the buffer empty.
  std::vector<uint16_t> ReadAll() {
    std::vector<uint16_t> keys;
    while (!platform::KeyScriptExhausted() || platform::KeyBufferCount() > 0) {
      if (platform::KeyWaiting()) keys.push_back(platform::TakeKey());
    }
    return keys;
  }
};

TEST(KeyNames, NamesGiveBiosKeyWords) {
  struct Case {
    const char* name;
    uint16_t key;
  } cases[] = {
      {"F1", 0x3B00},     {"F10", 0x4400},  {"S-F7", 0x5A00},  {"C-F2", 0x5F00},
      {"A-F10", 0x7100},  {"Up", 0x4800},   {"down", 0x5000},  {"Left", 0x4B00},
      {"Right", 0x4D00},  {"Home", 0x4700}, {"End", 0x4F00},   {"PgUp", 0x4900},
      {"PgDn", 0x5100},   {"Ins", 0x5200},  {"Del", 0x5300},   {"Enter", 0x1C0D},
      {"Esc", 0x011B},    {"Tab", 0x0F09},  {"S-Tab", 0x0F00}, {"Backspace", 0x0E08},
      {"Space", 0x3920},  {"a", 0x1E61},    {"A", 0x1E41},     {"7", 0x0837},
      {"A-x", 0x2D00},    {"A-Q", 0x1000},  {"A-1", 0x7800},   {"C-c", 0x2E03},
      {"C-PgUp", 0x8400}, {"F11", 0x8500},
  };
  for (const auto& c : cases) {
    auto k = platform::KeyByName(c.name);
    ASSERT_TRUE(k.has_value()) << c.name;
    EXPECT_EQ(*k, c.key) << c.name;
  }
  for (const char* bad : {"F0", "F13", "S-", "X-F1", "S-S-F1", "Enter2", "A-é", "C-1", "S-Esc"})
    EXPECT_FALSE(platform::KeyByName(bad).has_value()) << bad;
}

TEST_F(KeyScript, BadLinesNameTheLine) {
  struct Case {
    std::string text;
    const char* what;
  } cases[] = {
      {"F1\nF99\n", "key script:2: unknown key name: F99"},
      {"# c\n\n\"abc\n", "key script:3: text has no closing quote"},
      {"wait\n", "key script:1: wait needs"},
      {"wait -1\n", "key script:1: wait needs"},
      {"wait 2s\n", "key script:1: wait needs"},
      {"snapshot\n", "key script:1: snapshot needs"},
      {"waitfor \"Choice\"\n", "key script:1: waitfor needs a number"},
      {"waitfor 0 \"Choice\"\n", "key script:1: waitfor needs a number"},
      {"waitfor 5\n", "key script:1: waitfor needs a text in quotes"},
      {"waitfor 5 Choice\n", "key script:1: waitfor needs a text in quotes"},
      {"waitfor 5 \"\"\n", "key script:1: waitfor needs a text in quotes"},
      {"waitfor 5 \"Choice\" F1\n", "key script:1: waitfor needs a text in quotes"},
      {"F1 F2\n", "key script:1: one key a line"},
      {"\"\xE2\x82\xAC\"\n", "key script:1: text holds a character"},  // euro sign
      // Seconds are decimal: no hexadecimal, exponent, sign or second point.
      {"wait 0x10\n", "key script:1: wait needs"},
      {"wait 1e3\n", "key script:1: wait needs"},
      {"wait +2\n", "key script:1: wait needs"},
      {"wait 1.2.3\n", "key script:1: wait needs"},
      {"wait .\n", "key script:1: wait needs"},
      {"wait inf\n", "key script:1: wait needs"},
      // A snapshot name needs a file part, or it would write hidden .png and .txt files.
      {"snapshot shots/\n", "key script:1: snapshot needs a file name, not a folder"},
      {"snapshot shots/.png\n", "key script:1: snapshot needs a file name, not a folder"},
      {"snapshot .TXT\n", "key script:1: snapshot needs a file name, not a folder"},
      {"snapshot shots/..\n", "key script:1: snapshot needs a file name, not a folder"},
      // Control bytes of a bad line are shown escaped, and a NUL does not cut the message.
      {std::string("\x1b[2J\0x\n", 7), "key script:1: unknown key name: \\x1B[2J\\x00x"},
  };
  for (const auto& c : cases) {
    try {
      platform::LoadKeyScriptText(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(platform::LoadKeyScript((home_ / "none.keys").string()), std::runtime_error);
  // A folder is no script, as a missing file is none.
  try {
    platform::LoadKeyScript(home_.string());
    ADD_FAILURE() << "a folder was read as a script";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("folder"), std::string::npos) << e.what();
  }
}

TEST_F(KeyScript, DecimalWaitsAndAByteOrderMarkAreTaken) {
  // An editor's byte-order mark at the start of the file is no item.
  const std::string file = (home_ / "bom.keys").string();
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF"
                                           "F1\nwait 2.5\nwait .5\nwait 3\nF2\n";
  platform::LoadKeyScript(file);
  EXPECT_EQ(ReadAll(), (std::vector<uint16_t>{0x3B00, 0x3C00}));
  EXPECT_GE(platform::NowMicros(), 6000000u);
}

TEST_F(KeyScript, ItemsAreFedInOrderOnMachineTime) {
  platform::LoadKeyScriptText(
      "# a comment\n"
      "F1\n"
      "wait 2.5   # seconds of machine time\n"
      "\"Hé !\"\n"
      "A-x\n");
  EXPECT_FALSE(platform::KeyScriptExhausted());
  uint64_t t0 = platform::NowMicros();
  std::vector<uint16_t> keys;
  std::vector<uint64_t> times;
  while (!platform::KeyScriptExhausted() || platform::KeyBufferCount() > 0) {
    if (platform::KeyWaiting()) {
      keys.push_back(platform::TakeKey());
      times.push_back(platform::NowMicros() - t0);
    }
  }
  std::vector<uint16_t> want = {
      0x3B00, KeyWord(0x23, 'H'), KeyWord(0, 0x82), KeyWord(0x39, ' '), KeyWord(0x02, '!'), 0x2D00};
  EXPECT_EQ(keys, want);
  ASSERT_EQ(times.size(), want.size());
  EXPECT_LT(times[0], 100000u);
  EXPECT_GE(times[1] - times[0], 2500000u);  // the wait
  EXPECT_LT(times[1] - times[0], 2700000u);
  EXPECT_TRUE(platform::KeyScriptExhausted());
}

TEST_F(KeyScript, KeysWaitForRoomInTheBuffer) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "x\n";
  platform::LoadKeyScriptText(text);
  platform::Delay(5000);  // the program does not read for five seconds
  EXPECT_EQ(platform::KeyBufferCount(), 15);
  EXPECT_FALSE(platform::KeyScriptExhausted());
  EXPECT_EQ(ReadAll().size(), 20u);
}

TEST_F(KeyScript, SnapshotWaitsUntilTheProgramTookTheKeys) {
  auto file = home_ / "shot.png";
  platform::LoadKeyScriptText("a\nsnapshot " + file.string() + "\n");
  platform::Delay(1000);
  EXPECT_FALSE(std::filesystem::exists(file));  // 'a' still in the buffer
  platform::crt::Write(std::string(1, char(platform::crt::ReadKey())));
  platform::Delay(1000);
  EXPECT_TRUE(std::filesystem::exists(file));
  std::string dump = ReadFile(home_ / "shot.txt");
  EXPECT_EQ(dump.substr(0, 2), "a ");
}

// A service behind the line, in real time: it puts its text on the screen some real
// milliseconds after it was started, however much machine time has passed by then.
class SlowService : public platform::EventSource {
 public:
  explicit SlowService(int ms)
      : due_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {
    platform::AddEventSource(this);
  }
  ~SlowService() override { platform::RemoveEventSource(this); }
  void Pump() override {
    if (!shown_ && std::chrono::steady_clock::now() >= due_) {
      shown_ = true;
      platform::crt::GotoXY(1, 5);
      platform::crt::Write("Choice: # \"quoted\"");
    }
  }
  bool shown_ = false;

 private:
  std::chrono::steady_clock::time_point due_;
};

TEST_F(KeyScript, WaitforHoldsTheScriptUntilTheTextShows) {
  SlowService service(150);
  // A comment after the closing quote; quotes and a # inside the text are the text's own.
  platform::LoadKeyScriptText("a\nwaitfor 60 \"# \"quoted\"\"   # the prompt\nb\n");
  std::vector<uint16_t> keys;
  bool shown_when_b_came = false;
  const uint64_t t0 = platform::NowMicros();
  while (!platform::KeyScriptExhausted() || platform::KeyBufferCount() > 0) {
    if (!platform::KeyWaiting()) continue;
    keys.push_back(platform::TakeKey());
    if (keys.size() == 2) shown_when_b_came = service.shown_;
  }
  EXPECT_EQ(keys, (std::vector<uint16_t>{KeyWord(0x1E, 'a'), KeyWord(0x30, 'b')}));
  EXPECT_TRUE(shown_when_b_came);
  // Machine time kept to the service's pace instead of racing through the 60 seconds.
  EXPECT_LT(platform::NowMicros() - t0, 30000000u);
}

TEST_F(KeyScript, AWaitforWhoseTextNeverShowsIsReportedAndTheScriptGoesOn) {
  platform::LoadKeyScriptText("waitfor 0.05 \"never\"\nc\n");
  testing::internal::CaptureStderr();
  const std::vector<uint16_t> keys = ReadAll();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys, (std::vector<uint16_t>{KeyWord(0x2E, 'c')}));
  EXPECT_NE(err.find("\"never\" did not show within 0.05 seconds"), std::string::npos) << err;
  EXPECT_GE(platform::NowMicros(), 50000u);
}

// A program that shows a counter and waits for keys with a time-out, as every screen does.
int TinyProgram() {
  int keys = 0;
  for (;;) {
    platform::BeginKeyWait();
    uint64_t end = platform::NowMicros() + 10000000;
    while (!platform::KeyWaiting() && platform::NowMicros() < end) {
    }
    if (platform::KeyWaiting()) {
      platform::TakeKey();
      ++keys;
    }
    platform::crt::GotoXY(1, 1);
    platform::crt::Write("keys " + std::to_string(keys));
  }
}

TEST_F(KeyScript, HeadlessRunEndsAtTheFirstKeyWaitAfterTheScript) {
  platform::LoadKeyScriptText("a\nb\nwait 30\nc\n");
  int code = -1;
  try {
    TinyProgram();
  } catch (const platform::PowerOff& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  int cols, rows;
  auto cells = platform::TextCells(&cols, &rows);
  std::string first;
  for (int i = 0; i < 6; ++i) first += char(cells[i].ch);
  EXPECT_EQ(first, "keys 3");
  EXPECT_GE(platform::NowMicros(), 30000000u);
}

}  // namespace
