// Waits, time bases, time marks and the tick rate on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

using TimingStatementsTest = test::RunFixture;

struct TimingCase {
  std::string body;
  // Calls at these milliseconds after the start of the run; the last one is the first to finish
  // the script (variable 1 set, false), every earlier one gives true with variable 1 at 0.
  std::vector<uint32_t> calls;
};

TEST_F(TimingStatementsTest, WaitsTimeBasesAndTimeMarks) {
  const TimingCase cases[] = {
      {"t0 =@1,1", {0}},
      {"t60 =@1,1", {0, 990, 1000}},  // one second at 6000
      {"tc120 =@1,1", {0, 1990, 2000}},
      {"t30c120 =@1,1", {0, 490, 500, 2490, 2500}},  // restart at 500, then tick 120
      {"tc 120 =@1,1", {0}},                         // the 120 is an ignored number
      {"t90c =@1,1", {0, 1490, 1500}},
      {"t90c=@1,1", {0, 1490, 1500}},
      {"tc5 10 =@1,1", {0, 80, 90}},             // only the first number is a time mark
      {"count3000 t60 =@1,1", {0, 1990, 2000}},  // half speed
      {"tT+10 =@1,1", {0, 1000, 100000}},        // never due (the last call checks 1 too)
      {"t42950 =@1,1", {0, 10}},                 // 42950 x 100000 wraps to a small target
      {"t", {0}},                                // no expression left: tick 0
  };
  for (const TimingCase& c : cases) {
    Load(c.body);
    const bool neverDue = c.body.starts_with("tT");
    for (size_t i = 0; i < c.calls.size(); ++i) {
      const bool last = i + 1 == c.calls.size() && !neverDue;
      EXPECT_EQ(CallAt(c.calls[i]), !last) << c.body << " at " << c.calls[i];
      if (!last) {
        EXPECT_EQ(player.variables[1], 0) << c.body << " at " << c.calls[i];
      }
    }
    if (!neverDue && c.body != "t") {
      EXPECT_EQ(player.variables[1], 1) << c.body;
    }
  }
}

TEST_F(TimingStatementsTest, WaitingStatementsResumeOnTheirFirstByte) {
  Load("=@1,1 t60");
  EXPECT_TRUE(CallAt(0));
  EXPECT_EQ(player.cursor, 6u);
  Load("tc120");
  EXPECT_TRUE(CallAt(0));
  EXPECT_EQ(player.cursor, 2u);  // on the time mark's first digit
  EXPECT_EQ(player.waitPending, 1u);
  EXPECT_FALSE(CallAt(2000));
  EXPECT_EQ(player.waitPending, 0u);
  // elapsedTicks is taken once at the start of each call.
  Load("t60 tc");
  EXPECT_TRUE(CallAt(0));
  EXPECT_FALSE(CallAt(1500));
  EXPECT_EQ(player.elapsedTicks, 90u);
  EXPECT_EQ(player.startTime, kStart + 1500);
}

// A clock started while the host clock reads 0, by the run's first call or by "tc", counts as not
// started: the next call starts it again.
TEST_F(TimingStatementsTest, AClockStartedAtHostTimeZeroStartsAgainAtTheNextCall) {
  for (const std::string_view body : {"t60 =@1,1", "t0c t60 =@1,1"}) {
    Load(body);
    host.clock.Set(0);
    EXPECT_TRUE(RunTick(player)) << body;
    EXPECT_FALSE(player.clockStarted) << body;
    host.clock.Set(10);
    EXPECT_TRUE(RunTick(player)) << body;
    EXPECT_TRUE(player.clockStarted) << body;
    EXPECT_EQ(player.startTime, 10u) << body;
    host.clock.Set(1000);  // 59 ticks since the start at 10
    EXPECT_TRUE(RunTick(player)) << body;
    host.clock.Set(1010);
    EXPECT_FALSE(RunTick(player)) << body;
    EXPECT_EQ(player.variables[1], 1) << body;
  }
}

}  // namespace
}  // namespace rkora
