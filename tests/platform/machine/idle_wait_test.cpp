// What an idle program waits for: the wake-up times its clock reads announce, what the idle
// waits saw of them on the simulated clock while the program waits for a key as the main
// screen does, and how long a wait on the host clock would block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/keyscript.h"
#include "platform/machine/machine.h"
#include "toolkit/keys.h"

namespace {

constexpr uint64_t kTick = 54925;  // microseconds, rounded down
constexpr uint64_t kSecond = 1000000;

class IdleWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& o = platform::Options();
    o = platform::MachineOptions{};
    o.clock = platform::ClockKind::Simulated;
    o.frontend = platform::FrontendKind::Headless;
    home_ = std::filesystem::temp_directory_path() / ("kolvane-idle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    o.home = home_.string();
    platform::PowerOn();
    platform::LoadKeyScriptText("wait 3600\n");  // keeps the headless machine on
  }
  void TearDown() override {
    platform::PowerDown(0);
    std::filesystem::remove_all(home_);
  }
  std::filesystem::path home_;
};

TEST_F(IdleWaitTest, ClockReadsAnnounceWhenTheyNextChange) {
  platform::SetTickCount(1000);
  platform::ClearWakeDue();
  const uint64_t now = platform::NowMicros();
  platform::TickStamp();
  EXPECT_EQ(platform::WakeDue(), UINT64_MAX) << "a time stamp needs no wake-up";
  platform::TickCountFor(1000 + 91);
  const uint64_t at_timeout = platform::WakeDue();
  EXPECT_GE(at_timeout, now + 91 * kTick);
  EXPECT_LE(at_timeout, now + 92 * kTick);
  platform::TickCount();
  EXPECT_GT(platform::WakeDue(), now);
  EXPECT_LE(platform::WakeDue(), now + kTick + 2) << "a plain read needs the next tick";
  platform::ClearWakeDue();
  platform::GetTimeToSecond();
  EXPECT_LE(platform::WakeDue(), now + kSecond) << "a time shown to the second";
  EXPECT_GT(platform::WakeDue(), now);
  platform::ClearWakeDue();
  // A due tick behind the count (across midnight too) is taken as passed: the next tick.
  platform::SetTickCount(5);
  platform::TickCountFor(platform::kTicksPerDay - 3);
  EXPECT_LE(platform::WakeDue(), now + kTick + 2);
}

// The main screen's key wait: a five-second time-out with an idle procedure that shows the
// time to the second. Every idle wait is told to wake at the next second or at the time-out,
// never at the next tick, and the time-out still comes on time.
TEST_F(IdleWaitTest, KeyWaitWithAClockSleepsUntilTheNextSecond) {
  static std::vector<std::pair<uint64_t, uint64_t>> seen;  // (now, due) at each idle call
  seen.clear();
  toolkit::KeyCode key = 0;
  const uint64_t start = platform::NowMicros();
  toolkit::ReadKeyTimeout(
      key, 5,
      [] {
        seen.push_back({platform::NowMicros(), platform::LastIdleDue()});
        platform::GetTimeToSecond();
        platform::GetDate();
      },
      0);
  EXPECT_TRUE(toolkit::keys.TimedOut);
  const uint64_t took = platform::NowMicros() - start;
  EXPECT_GE(took, 5 * kSecond);
  EXPECT_LE(took, 5 * kSecond + 2 * kTick);
  ASSERT_GT(seen.size(), 10u);
  const uint64_t timeout_at = start + 92 * kTick;
  for (size_t i = 2; i < seen.size(); ++i) {
    const uint64_t before = seen[i - 1].first, due = seen[i].second;
    const uint64_t next_second = (before / kSecond + 1) * kSecond;
    EXPECT_TRUE(due == next_second || (due >= timeout_at && due <= timeout_at + kTick))
        << "idle call " << i << " at " << before << " was due " << due;
  }
}

TEST_F(IdleWaitTest, HostWaitBlocksForWhatIsDue) {
  const uint64_t now = 10 * kSecond, never = UINT64_MAX;
  // Until what the program waits for, or an earlier deadline, or the caller's limit.
  EXPECT_EQ(platform::HostWaitUntil(now, never, now + 3 * kSecond, false, never),
            now + 3 * kSecond);
  EXPECT_EQ(platform::HostWaitUntil(now, now + 500, now + 3 * kSecond, false, never), now + 500);
  EXPECT_EQ(platform::HostWaitUntil(now, never, now + 3 * kSecond, false, 2000), now + 2000);
  // A program that read no clock is moved on after a tick; one waiting for a key alone sleeps
  // until input.
  EXPECT_EQ(platform::HostWaitUntil(now, never, never, false, never), now + 54925);
  EXPECT_EQ(platform::HostWaitUntil(now, never, now + kSecond, true, never), never);
  EXPECT_EQ(platform::HostWaitUntil(now, now + 700, never, true, never), now + 700);
}

}  // namespace
