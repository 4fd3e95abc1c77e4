// Jumps, calls, loops and blocks, their two script errors, and what lies beyond their limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "player/script/scan_cache.h"
#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

using ControlFlowTest = test::RunFixture;

struct FlowCase {
  std::string body;
  int16_t v1;  // variable 1 before the run
  RunEnd end;
  std::vector<int16_t> vars;  // variables 2, 3, ... afterwards
};

TEST_F(ControlFlowTest, JumpsCallsLoopsAndBlocks) {
  const FlowCase cases[] = {
      {"jmp 5 =@2,1 #5 =@3,1", 0, RunEnd::kEnd, {0, 1}},
      {"jmp5 =@2,1 #5 =@3,1", 0, RunEnd::kEnd, {0, 1}},
      {"jmp   5 =@2,1 #5 =@3,1", 0, RunEnd::kEnd, {0, 1}},
      {"jmp=@1,0 9 =@2,1 #9 =@3,1", 0, RunEnd::kEnd, {0, 1}},
      {"jmp=@1,0 9 =@2,1 #9 =@3,1", 1, RunEnd::kEnd, {1, 1}},  // not taken: on after the 9
      {"=@4,7 jmp @4 =@2,1 #7 =@3,1", 0, RunEnd::kEnd, {0, 1, 7}},
      {"jmp 5 #5 =@2,1 \\ #5 =@3,1", 0, RunEnd::kMark, {1, 0}},  // the first label wins
      {"jmp 5 =@2,1 #x #5 =@3,1", 0, RunEnd::kEnd, {0, 1}},
      {"jmp 7 =@2,1 # 7 =@3,1", 0, RunEnd::kEnd, {0, 1}},  // "# 7" is label 7
      {"jmp 3 =@2,1 #[12] #3 =@3,1", 0, RunEnd::kEnd, {0, 1}},
      {"call 7 =@2,1 \\ #7 =@3,1 ret", 0, RunEnd::kMark, {1, 1}},
      {"call=@1,1 7 =@2,1 \\ #7 =@3,1 ret", 0, RunEnd::kMark, {1, 0}},
      {"call 7 call 7 =@2,1 \\ #7 +@3,1 ret", 0, RunEnd::kMark, {1, 2}},
      {"[l3 +@2,1 ]", 0, RunEnd::kEnd, {3}},
      {"[l2 [l3 +@2,1 ] +@3,1 ]", 0, RunEnd::kEnd, {6, 2}},
      {"[l-1 +@2,1 ]", 0, RunEnd::kEnd, {-1}},                   // 65535 passes
      {"[l0 {=@2,-1 +@3,1 } +@2,1 ]", 0, RunEnd::kEnd, {0, 1}},  // 65536 passes
      {"[lR1+2 +@2,1 ]", 0, RunEnd::kEnd, {2}},
      {"[=@1,0 +@2,1 ]=@3,4", 1, RunEnd::kEnd, {0, 4}},  // skipped: "=@3,4" runs
      {"[=@1,1 abc[ ] ] =@2,1", 0, RunEnd::kEnd, {1}},   // brackets in words count
      {"{=@1,1 =@2,5 } else { =@2,6 }", 1, RunEnd::kEnd, {5}},
      {"{=@1,1 =@2,5 } else { =@2,6 }", 0, RunEnd::kEnd, {6}},
      {"{=@1,1 =@2,5 } else {=@1,2 =@2,6 }", 2, RunEnd::kEnd, {6}},
      {"{=@1,1 =@2,5 } else {=@1,2 =@2,6 }", 0, RunEnd::kEnd, {0}},
      {"{ =@2,5 } else { =@2,6 } =@3,1", 0, RunEnd::kEnd, {5, 1}},
      {"{=@1,1 { =@2,5 } } =@3,1", 0, RunEnd::kEnd, {0, 1}},
      {"{=@1,1 =@2,5 }\r\n else\r\n { =@2,6 }", 0, RunEnd::kEnd, {6}},
      {"{=@1,1 =@2,5 } else{ =@2,6 }", 0, RunEnd::kEnd, {6}},
      // Script errors: the beep, and the run ends.
      {"ret", 0, RunEnd::kError, {}},
      {"{ =@2,5 } else x", 0, RunEnd::kError, {5}},
      {"{=@1,1 } else =@2,5", 0, RunEnd::kError, {0}},
      {"{=@1,1 } else", 0, RunEnd::kError, {}},
      {"{=@1,1 } elsewhere { =@2,6 }", 0, RunEnd::kError, {0}},  // "else", then "w"
      // Decided: beyond the limits the run ends as a script error.
      {"jmp 9 #8", 0, RunEnd::kError, {}},  // no such label
      {"jmp 9 #", 0, RunEnd::kError, {}},
      {"call 9", 0, RunEnd::kError, {}},
      {"#1 +@2,1 call 1", 0, RunEnd::kError, {65}},      // 65 calls
      {"#1 +@2,1 [l2 jmp 1", 0, RunEnd::kError, {65}},   // 65 counted loops
      {"jmp 1 [l2 #1 +@2,1 ]", 0, RunEnd::kError, {1}},  // "]" with no counter open
      {"+@2,1 ]", 0, RunEnd::kError, {1}},               // "]" without "["
      {"[=@1,1 +@2,1", 0, RunEnd::kError, {0}},          // skipped loop without "]"
      {"{=@1,1 +@2,1", 0, RunEnd::kError, {0}},          // skipped block without "}"
      {"} else { +@2,1", 0, RunEnd::kError, {0}},        // skipped else without "}"
  };
  for (const FlowCase& c : cases) {
    Load(c.body);
    player.variables[1] = c.v1;
    const int beepsBefore = host.beeper.count;
    EXPECT_FALSE(CallAt(0)) << c.body;
    EXPECT_EQ(player.runEnd, c.end) << c.body;
    EXPECT_EQ(host.beeper.count - beepsBefore, c.end == RunEnd::kError ? 1 : 0) << c.body;
    for (size_t i = 0; i < c.vars.size(); ++i) {
      EXPECT_EQ(player.variables[2 + i], c.vars[i]) << c.body << " variable " << 2 + i;
    }
  }
}

TEST_F(ControlFlowTest, ErrorsLeaveTheCursorOnTheStatement) {
  struct Where {
    std::string body;
    uint32_t cursor;
  };
  const Where cases[] = {
      {"=@2,1 ret", 6},  {"=@2,1 cret", 7},  // the "r" of the recognised "ret"
      {"jmp 9", 0},      {"x call 9", 2},
      {"{ } else x", 9},  // on the byte that should have been "{"
      {"]", 0},          {"[=@1,1 ", 0},
  };
  for (const Where& c : cases) {
    Load(c.body);
    player.variables[1] = 0;
    EXPECT_FALSE(CallAt(0)) << c.body;
    EXPECT_EQ(player.runEnd, RunEnd::kError) << c.body;
    EXPECT_EQ(player.cursor, c.cursor) << c.body;
  }
}

TEST_F(ControlFlowTest, LabelsAreSearchedInTheWholeText) {
  // The header before the body counts like any other text.
  Load("jmp 5 =@2,1 #5 =@3,1", "#5 =@4,1 \\\r\n");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.runEnd, RunEnd::kMark);
  EXPECT_EQ(player.variables[4], 1);
  EXPECT_EQ(player.variables[3], 0);
  // A "#" that ParseNumber passed over on its way to the previous label's number is never seen:
  // "#" "#4" reads as one label 4, so the "#4" is not a second one.
  Load("jmp 4 \\ # #4 =@2,1 \\ #4 =@3,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.variables[2], 1);
}

TEST_F(ControlFlowTest, ConditionalLoopsRunOnePassPerCall) {
  Load("[ +@2,1 ]");
  EXPECT_TRUE(CallAt(0));
  EXPECT_EQ(player.variables[2], 1);
  EXPECT_TRUE(CallAt(10));
  EXPECT_EQ(player.variables[2], 2);

  Load("[=@1,0 +@2,1 ] =@3,1");
  EXPECT_TRUE(CallAt(0));
  EXPECT_TRUE(CallAt(10));
  EXPECT_EQ(player.variables[2], 2);
  player.variables[1] = 1;
  EXPECT_FALSE(CallAt(20));  // skipped at its "[": on in the same call
  EXPECT_EQ(player.variables[2], 2);
  EXPECT_EQ(player.variables[3], 1);

  // The condition after the "]" decides whether to go round again.
  Load("[ +@2,1 ]<@2,3 =@3,1");
  EXPECT_TRUE(CallAt(0));
  EXPECT_TRUE(CallAt(10));
  EXPECT_TRUE(CallAt(20));  // third pass: 3 < 3 fails, the call ends after the condition
  EXPECT_EQ(player.variables[2], 3);
  EXPECT_EQ(player.variables[3], 0);
  EXPECT_FALSE(CallAt(30));
  EXPECT_EQ(player.variables[3], 1);
}

TEST_F(ControlFlowTest, StacksSurviveJumpsOutOfThem) {
  Load("call 1 \\ #1 jmp 2 #2 =@2,1 ret");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.runEnd, RunEnd::kMark);
  EXPECT_EQ(player.callDepth, 0);
  // A counted loop left by a jump keeps its counter until the next reset.
  Load("[l5 jmp 1 ] #1 =@2,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.loopDepth, 1);
  EXPECT_EQ(player.loopCounters[0], 5);
}

// The cache must give what the scans give, also for unbalanced and nested text.
TEST(ScanCacheTest, AgreesWithTheScansOnRandomText) {
  std::mt19937 random(7);
  const std::string alphabet = "[]{}#l 0123-x";
  for (int round = 0; round < 50; ++round) {
    std::string text(200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<uint32_t>(text.size());
    ScanCache cache(bytes, length);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the tables
      for (uint32_t pos = 0; pos <= length; ++pos) {
        ASSERT_EQ(cache.CloseBracket(pos), ScanForward(bytes, length, pos, '[', ']'));
        ASSERT_EQ(cache.CloseBrace(pos), ScanForward(bytes, length, pos, '{', '}'));
        ASSERT_EQ(cache.OpenBracket(pos), ScanBackToOpenBracket(bytes, length, pos));
      }
      for (int32_t label = -40; label < 400; ++label) {
        ASSERT_EQ(cache.Label(label), SearchLabel(bytes, length, label)) << label;
      }
    }
  }
}

}  // namespace
}  // namespace rkora
