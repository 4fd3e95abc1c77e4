// Breakpoints in the statement loop, and the read-only views of calls, loops and brackets that an
// inspector shows when the run stops.
#include "player/script/breakpoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/script/scan_cache.h"
#include "player/script/script_views.h"
#include "tests/player/script/run_fixture.h"

namespace rkora::test {
namespace {

TEST(BreakpointLinesTest, LinesEndAfterEachLineFeed) {
  const std::string text = "ab\r\ncd\n\nx";
  Breakpoints lines;
  lines.SetText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(lines.lineCount(), 4u);
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {{0, 0}, {3, 0}, {4, 1}, {6, 1},
                                                            {7, 2}, {8, 3}, {9, 3}, {60000, 3}};
  for (const auto& [pos, line] : cases) EXPECT_EQ(lines.LineOf(pos), line) << "at " << pos;
  EXPECT_EQ(lines.LineStart(3), 8u);
  lines.Set(2, true);
  lines.Set(99, true);  // no such line: nothing
  EXPECT_EQ(lines.Lines(), std::vector<uint32_t>{2});
  lines.SetText(nullptr, 0);  // another text clears them
  EXPECT_TRUE(lines.Lines().empty());
  EXPECT_EQ(lines.lineCount(), 1u);
}

class BreakpointRunTest : public RunFixture {
 protected:
  void Arm(std::string_view body, std::vector<uint32_t> lines) {
    Load(body);
    breakpoints.SetText(player.text(), player.scriptLength);
    for (uint32_t line : lines) breakpoints.Set(line, true);
    player.breakpoints = &breakpoints;
  }
  // Runs until the run stops at a breakpoint or ends; the variable @1 at each stop.
  std::vector<int> StopsSeen(uint32_t ms = 0) {
    std::vector<int> seen;
    for (int calls = 0; calls < 100 && CallAt(ms); ++calls) {
      if (player.runEnd == RunEnd::kBreak) seen.push_back(player.variables[1]);
    }
    return seen;
  }
  Breakpoints breakpoints;
};

TEST_F(BreakpointRunTest, StopsBeforeTheFirstStatementOfTheLineOnce) {
  Arm("=@1,1\r\n=@1,2 =@2,@1\r\n=@3,3 \\", {1});
  EXPECT_TRUE(CallAt(0));
  EXPECT_EQ(player.runEnd, RunEnd::kBreak);
  EXPECT_EQ(player.cursor, 7u);  // on "=@1,2", not yet run
  EXPECT_EQ(player.variables[1], 1);
  // Going on runs that statement and the rest of its line without stopping again.
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.runEnd, RunEnd::kMark);
  EXPECT_EQ(player.variables[2], 2);
  EXPECT_EQ(player.variables[3], 3);
}

TEST_F(BreakpointRunTest, EveryArrivalAtTheLineStops) {
  struct Case {
    const char* body;
    std::vector<uint32_t> lines;
    std::vector<int> stops;  // @1 at each stop
  };
  const std::vector<Case> cases = {
      // A loop coming round to the line.
      {"[l3\r\n+@1,1\r\n] \\", {1}, {0, 1, 2}},
      // The first statement of the run comes from no line.
      {"+@1,1 \\", {0}, {0}},
      // A call leaves the line and the return comes back to it.
      {"call7 +@1,1 \\\r\n#7 +@1,5 ret", {0}, {0, 5}},
      // A jump within the line stays on it.
      {"#1 +@1,1 jmp<@1,3 1 \\", {0}, {0}},
      // A line with no statement never stops the run.
      {"+@1,1\r\n\r\n+@1,1 \\", {1}, {}},
  };
  for (const Case& c : cases) {
    Arm(c.body, c.lines);
    EXPECT_EQ(StopsSeen(), c.stops) << c.body;
    EXPECT_NE(player.runEnd, RunEnd::kBreak) << c.body;
  }
}

TEST_F(BreakpointRunTest, AWaitOnTheLineStopsOnlyOnArrival) {
  Arm("=@1,1\r\nt5 =@1,2 \\", {1});
  EXPECT_EQ(StopsSeen(0), std::vector<int>{1});  // then waits, call after call
  EXPECT_EQ(player.variables[1], 1);
  EXPECT_FALSE(CallAt(100));  // due: no new stop
  EXPECT_EQ(player.variables[1], 2);
}

TEST_F(BreakpointRunTest, UnarmedBreakpointsAreNotLookedAt) {
  Arm("=@1,1\r\n=@1,2 \\", {0, 1});
  player.breakpoints = nullptr;
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.variables[1], 2);
}

TEST_F(RunFixture, ViewsShowCallsLoopsAndBracketsAtTheStop) {
  const std::string body = "call1 \\\r\n#1 [l3 { [l2\r\n+@3,1 ] } ] ret";
  Load(body);
  Breakpoints breakpoints;
  breakpoints.SetText(player.text(), player.scriptLength);
  breakpoints.Set(2, true);
  player.breakpoints = &breakpoints;
  ASSERT_TRUE(CallAt(0));
  ASSERT_EQ(player.runEnd, RunEnd::kBreak);
  const uint32_t outer = static_cast<uint32_t>(body.find("[l3"));
  const uint32_t brace = static_cast<uint32_t>(body.find('{'));
  const uint32_t inner = static_cast<uint32_t>(body.find("[l2"));
  EXPECT_EQ(OpenCalls(player), std::vector<uint32_t>{5});  // right after "call1"
  std::vector<OpenLoop> loops = OpenLoops(player);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0].start, outer);
  EXPECT_EQ(loops[0].remaining, 3);
  EXPECT_EQ(loops[1].start, inner);
  EXPECT_EQ(loops[1].remaining, 2);
  const std::vector<OpenBracket> around = EnclosingBrackets(player, player.cursor);
  ASSERT_EQ(around.size(), 3u);
  EXPECT_EQ(around[0].at, outer);
  EXPECT_EQ(around[1].at, brace);
  EXPECT_EQ(around[1].kind, '{');
  EXPECT_EQ(around[2].at, inner);
  // The inner loop goes round on the line it stopped on; the next arrival is the outer loop's
  // second pass, with a new inner loop.
  ASSERT_TRUE(CallAt(0));
  ASSERT_EQ(OpenLoops(player).size(), 2u);
  EXPECT_EQ(OpenLoops(player)[0].remaining, 2);
  EXPECT_EQ(OpenLoops(player)[1].remaining, 2);
  EXPECT_EQ(player.variables[3], 2);
  EXPECT_TRUE(EnclosingBrackets(player, static_cast<uint32_t>(body.find("} ]"))).size() == 2);
  // Depths outside the stacks show only what the stacks hold.
  player.callDepth = 200;
  player.loopDepth = -3;
  EXPECT_EQ(OpenCalls(player).size(), 64u);
  EXPECT_TRUE(OpenLoops(player).empty());
}

TEST(LabelListTest, LabelsInTextOrderAsTheSearchMeetsThem) {
  const std::string text = "#1 x #20 #1 #";
  const auto labels = LabelsInTextOrder(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const std::vector<std::pair<int32_t, uint32_t>> expected = {{1, 2}, {20, 8}, {1, 11}};
  EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace rkora::test
