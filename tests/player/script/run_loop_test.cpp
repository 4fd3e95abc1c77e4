// The statement loop: how runs end, recognition with partial matches, text that is no
// statement, the statement budget, waits and time marks, and the variable statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

using RunLoopTest = test::RunFixture;

struct EndCase {
  std::string body;
  RunEnd end;
  uint32_t cursor;
  int16_t v1;  // variable 1 afterwards
};

TEST_F(RunLoopTest, RunsEndAndTextThatIsNoStatementIsPassedOver) {
  const EndCase cases[] = {
      {"  ;c\r\n :\t", RunEnd::kEnd, 9, 0},  // only blanks and comments
      {"", RunEnd::kEnd, 0, 0},
      {"\\ =@1,2", RunEnd::kMark, 0, 0},
      {"=@1,2 \\", RunEnd::kMark, 6, 2},
      {"hello =@1,2", RunEnd::kEnd, 11, 2},  // a word up to the blank
      {"hello=@1,2", RunEnd::kEnd, 10, 0},   // ... which swallows what is glued to it
      {"=7 =@1,2", RunEnd::kEnd, 8, 2},      // "=" alone, then an ignored number
      {"@.'=@1,2", RunEnd::kEnd, 8, 2},      // single bytes passed over one by one
      {"j=@1,2", RunEnd::kEnd, 6, 2},        // "j" alone is consumed, "=@1,2" runs
      {"g=@1,2", RunEnd::kEnd, 6, 0},        // after "g" the variable tests are not tried again
      {"=@1,2 g", RunEnd::kEnd, 7, 2},       // a partial match at the end of the text
      {"12 34=@1,2", RunEnd::kEnd, 10, 2},
      {"#5 =@1,2", RunEnd::kEnd, 8, 2},   // a label reached by execution is a word
      {"x\\ =@1,2", RunEnd::kEnd, 8, 2},  // a backslash inside a word is no end mark
  };
  for (const EndCase& c : cases) {
    Load(c.body);
    EXPECT_FALSE(CallAt(0)) << c.body;
    EXPECT_EQ(player.runEnd, c.end) << c.body;
    EXPECT_EQ(player.cursor, c.cursor) << c.body;
    EXPECT_EQ(player.variables[1], c.v1) << c.body;
  }
}

TEST_F(RunLoopTest, PartialMatchesKeepWhatTheyConsumed) {
  Load("pwal3 crate8000 gcount3000 bowsize1,2,3,4");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.currentPalette, 3);                   // "pwal3" is "pal3"
  EXPECT_EQ(host.wave.rate(), 8000u);                    // "crate8000" is "rate8000"
  EXPECT_EQ(player.tickRate, 3000);                      // "gcount3000" is "count3000"
  EXPECT_EQ(player.views[0], (View{1, 2, 3, 4, 0, 0}));  // "bowsize" is "wsize"
  EXPECT_EQ(observer.events, (std::vector<std::string>{"rate 8000"}));
}

TEST_F(RunLoopTest, EscapeStopsTheSoundBeforeAnyStatement) {
  Load("=@1,2");
  host.keys.Press(vk::kEscape);
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.runEnd, RunEnd::kEsc);
  EXPECT_EQ(player.variables[1], 0);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"reset"}));

  // ESC also ends a run that never waits, between two statements.
  Load("[l0 [l0 +@1,1 ] ]");
  host.keys.Release(vk::kEscape);
  player.statementBudget = 5;
  host.clock.Set(kStart);
  EXPECT_TRUE(RunTick(player));
  host.keys.Press(vk::kEscape);
  EXPECT_FALSE(CallAt(10));
  EXPECT_EQ(player.runEnd, RunEnd::kEsc);
}

// ESC is read before every statement whether the host's keys offer their table or only answer
// IsDown: here it goes down during "rate8000" and the next statement does not run. Without keys
// the run goes on.
TEST(RunLoopEscapeTest, EscapeIsReadBeforeEveryStatement) {
  struct PressEscapeOnRate final : RunObserver {
    explicit PressEscapeOnRate(VirtualKeys& keysIn) : keys(keysIn) {}
    void RateChanged(int32_t) override { keys.Press(vk::kEscape); }
    VirtualKeys& keys;
  };
  struct AskingKeys final : KeyState {  // no DownTable
    explicit AskingKeys(const VirtualKeys& keysIn) : keys(keysIn) {}
    bool IsDown(int virtualKey) const override { return keys.IsDown(virtualKey); }
    const VirtualKeys& keys;
  };
  enum class Keys { kTable, kAsking, kNone };
  for (const Keys keys : {Keys::kTable, Keys::kAsking, Keys::kNone}) {
    test::ScriptHost host;
    PressEscapeOnRate observer(host.keys);
    AskingKeys asking(host.keys);
    Host h = host.host();
    h.observer = &observer;
    if (keys == Keys::kAsking) h.keys = &asking;
    if (keys == Keys::kNone) h.keys = nullptr;
    Player player(h, 0);
    test::SetScript(player, "=@1,1 rate8000 =@1,2");
    ResetPlayer(player);
    player.statementBudget = 100;
    EXPECT_FALSE(RunTick(player));
    const int which = static_cast<int>(keys);
    if (keys == Keys::kNone) {
      EXPECT_EQ(player.runEnd, RunEnd::kEnd) << which;
      EXPECT_EQ(player.variables[1], 2) << which;
    } else {
      EXPECT_EQ(player.runEnd, RunEnd::kEsc) << which;
      EXPECT_EQ(player.cursor, 14u) << which;  // right after "rate8000", before the blank
      EXPECT_EQ(player.variables[1], 1) << which;
    }
  }
}

TEST_F(RunLoopTest, StatementBudgetStopsOnTheNextStatement) {
  Load("=@1,1 ; note\r\n =@2,2 =@3,3");
  player.statementBudget = 2;
  host.clock.Set(kStart);
  EXPECT_TRUE(RunTick(player));
  EXPECT_EQ(player.runEnd, RunEnd::kLimit);
  EXPECT_EQ(player.cursor, 21u);  // on "=@3,3", after the blanks
  EXPECT_EQ(player.variables[2], 2);
  EXPECT_EQ(player.variables[3], 0);
  EXPECT_FALSE(CallAt(10));
  EXPECT_EQ(player.runEnd, RunEnd::kEnd);
  EXPECT_EQ(player.variables[3], 3);
}

struct TimingCase {
  std::string body;
  // Calls at these milliseconds after the start of the run; the last one is the first to finish
  // the script (variable 1 set, false), every earlier one gives true with variable 1 at 0.
  std::vector<uint32_t> calls;
};

TEST_F(RunLoopTest, WaitsTimeBasesAndTimeMarks) {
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

TEST_F(RunLoopTest, WaitingStatementsResumeOnTheirFirstByte) {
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
TEST_F(RunLoopTest, AClockStartedAtHostTimeZeroStartsAgainAtTheNextCall) {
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

struct VariableCase {
  std::string body;
  int index;
  int16_t value;
};

TEST_F(RunLoopTest, VariableStatementsStoreLow16Bits) {
  const VariableCase cases[] = {
      {"=@3,40000", 3, -25536},
      {"=@3,32767 +@3,1", 3, -32768},
      {"=@3,-32768 -@3,1", 3, 32767},
      {"=@1,-7 /@1,2", 1, -3},
      {"=@1,-7 %@1,2", 1, -1},
      {"=@1,7 %@1,-2", 1, 1},
      {"=@1,100 *@1,1000", 1, -31072},
      {"=@1,12 &@1,10", 1, 8},
      {"=@1,12 |@1,10", 1, 14},
      {"=@1,12 ^@1,10", 1, 6},
      {"=@1,-32768 /@1,-1", 1, -32768},  // 32768 stored in 16 bits
      {"=@1,-32768 %@1,-1", 1, 0},
      {"=@1,-5 /@1,65536", 1, 0},  // the divisor is the full 32-bit value
      {"=@2,3 =@@2,5", 3, 5},      // the index is an expression
      {"=@3x9", 3, 9},             // one separator byte, whatever it is
      // Decided: a divisor of 0 leaves the variable as it was.
      {"=@1,5 /@1,0", 1, 5},
      {"=@1,5 %@1,0", 1, 5},
      // Decided: missing arguments at the end of the text read as 0.
      {"=@1,9 =@1", 1, 0},
      {"=@1,9 +@1,", 1, 9},
  };
  for (const VariableCase& c : cases) {
    Load(c.body);
    EXPECT_FALSE(CallAt(0)) << c.body;
    EXPECT_EQ(player.variables[c.index], c.value) << c.body;
  }
}

TEST_F(RunLoopTest, VariableIndexOutsideTheTableIsIgnored) {
  // Decided: the statement is read in full (its random draw included) and the write is dropped.
  Load("=@1024,5 =@-1,6 +@70000,1 =@1,R10");
  EXPECT_FALSE(CallAt(0));
  for (int i = 0; i < kVariableCount; ++i) {
    if (i != 1) {
      EXPECT_EQ(player.variables[i], 0) << i;
    }
  }
}

}  // namespace
}  // namespace rkora
