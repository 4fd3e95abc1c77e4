// The read-only views of calls, loops and brackets a debugger shows where a run stands, and the
// list of labels.
#include "player/script/script_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/script/scan_cache.h"
#include "tests/player/script/run_fixture.h"

namespace rkora::test {
namespace {

// Stops the run after `statements` statements.
bool RunStatements(Player& player, uint64_t statements) {
  player.statementBudget = statements;
  return RunTick(player);
}

TEST_F(RunFixture, ViewsShowCallsLoopsAndBracketsWhereTheRunStands) {
  const std::string body = "call1 \\\r\n#1 [l3 { [l2\r\n+@3,1 ] } ] ret";
  Load(body);
  host.clock.Set(kStart);
  // "call1" (to just past the label), "[l3", "{" and "[l2": the cursor is on "+@3,1".
  ASSERT_TRUE(RunStatements(player, 4));
  ASSERT_EQ(player.cursor, body.find("+@3,1"));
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
  // Past the inner loop's "]": still in the block and the outer loop.
  EXPECT_EQ(EnclosingBrackets(player, static_cast<uint32_t>(body.find("} ]"))).size(), 2u);
  // The inner loop's second pass: one repetition less.
  ASSERT_TRUE(RunStatements(player, 2));
  EXPECT_EQ(OpenLoops(player)[1].remaining, 1);
  // Depths outside the stacks show only what the stacks hold.
  player.callDepth = 200;
  player.loopDepth = -3;
  EXPECT_EQ(OpenCalls(player).size(), 64u);
  EXPECT_TRUE(OpenLoops(player).empty());
}

TEST(LabelListTest, LabelsInTextOrderAsTheSearchMeetsThem) {
  const std::string text = "#1 x #20 #1 #";
  std::vector<std::pair<int32_t, uint32_t>> labels;
  for (const LabelMark& mark :
       ListLabels(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    labels.emplace_back(mark.value, mark.end);
  }
  const std::vector<std::pair<int32_t, uint32_t>> expected = {{1, 2}, {20, 8}, {1, 11}};
  EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace rkora::test
