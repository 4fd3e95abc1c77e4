// Breakpoints: the lines of a script, and runs that stop before the first statement of a line
// they come to.
#include "driver/breakpoints.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "driver/script_text.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "tests/support/scenario_writer.h"

namespace rkora {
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

class BreakpointRunTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStart = 1000;

  BreakpointRunTest() : devices(kStart), driver(devices.host(), 0, nullptr) {}

  // Plays `body` with breakpoints on the given lines of it (counted from its first line).
  void Arm(const std::string& body, const std::vector<uint32_t>& lines) {
    file = test::Scenario(test::Script({}, body)).Build();
    MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    ASSERT_TRUE(driver.LoadFrom(&reader));
    driver.Start();
    first = driver.breakpoints().LineOf(driver.player().scriptBody);
    for (uint32_t line : lines) driver.breakpoints().Set(first + line, true);
    driver.ArmBreakpoints(true);
  }
  // Slices at kStart + ms until the run ends, going on after every stop: @1 at each stop.
  std::vector<int> StopsSeen(uint32_t ms = 0) {
    devices.clock.Set(kStart + ms);
    std::vector<int> seen;
    for (int slices = 0; slices < 100; ++slices) {
      const SliceEnd end = driver.RunSlice();
      if (end == SliceEnd::kEnded) break;
      if (end == SliceEnd::kBreak) {
        EXPECT_TRUE(driver.paused());
        seen.push_back(driver.player().variables[1]);
        driver.Resume();
      }
    }
    return seen;
  }
  int16_t Var(int i) const { return driver.player().variables[i]; }

  VirtualHost devices;
  RunDriver driver;
  test::Bytes file;
  uint32_t first = 0;
};

TEST_F(BreakpointRunTest, StopsBeforeTheFirstStatementOfTheLineOnce) {
  Arm("=@1,1\r\n=@1,2 =@2,@1\r\n=@3,3 \\", {1});
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kBreak);
  EXPECT_EQ(driver.player().cursor, driver.breakpoints().LineStart(first + 1));  // not yet run
  EXPECT_EQ(Var(1), 1);
  // Going on runs that statement and the rest of its line without stopping again.
  driver.Resume();
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kEnded);
  EXPECT_EQ(driver.player().runEnd, RunEnd::kMark);
  EXPECT_EQ(Var(2), 2);
  EXPECT_EQ(Var(3), 3);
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
      // A loop on one line: every pass goes back on the line and stops, a jump or a counted one.
      {"#1 +@1,1 jmp<@1,3 1 \\", {0}, {0, 1, 2}},
      {"[l3 +@1,1 ] \\", {0}, {0, 1, 2}},
      {"=@9,1 [l3 +@1,1 ] \\", {0}, {0, 1, 2}},
      // A jump forward within the line stays on it.
      {"jmp=1,1 5 +@1,1 #5 +@1,2 \\", {0}, {0}},
      // A line with no statement never stops the run; nor does the end of the text.
      {"+@1,1\r\n\r\n+@1,1\r\n", {1, 3}, {}},
  };
  for (const Case& c : cases) {
    Arm(c.body, c.lines);
    EXPECT_EQ(StopsSeen(), c.stops) << c.body;
  }
}

TEST_F(BreakpointRunTest, AWaitOnTheLineStopsOnlyOnArrival) {
  Arm("=@1,1\r\nt5 =@1,2 \\", {1});
  EXPECT_EQ(StopsSeen(0), std::vector<int>{1});  // then waits, slice after slice
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(StopsSeen(100), std::vector<int>{});  // due: no new stop
  EXPECT_EQ(Var(1), 2);
}

// A pause the breakpoints did not make, before a statement whose line has a breakpoint set while
// the run stood: going on from it runs that statement without a stop; otherwise it stops there.
TEST_F(BreakpointRunTest, GoingOnFromAPauseRunsTheStatementThere) {
  for (const bool goOn : {false, true}) {
    Arm("=@1,0\r\n+@1,1 +@1,1 \\", {});
    driver.ArmBreakpoints(false);
    EXPECT_EQ(driver.RunSlice(2), SliceEnd::kMore);
    const uint32_t at = driver.player().cursor;  // the second "+@1,1"
    driver.breakpoints().Set(first + 1, true);
    driver.ArmBreakpoints(true);
    if (goOn) driver.breakpoints().GoOnFrom(at);
    EXPECT_EQ(StopsSeen(), goOn ? std::vector<int>{} : std::vector<int>{1}) << goOn;
    EXPECT_EQ(Var(1), 2);
  }
}

// Breakpoints with conditions, hit counts, log messages and on one statement, on the loop
// "[l6 +@1,1 +@2,10 ]" of line 0: @1 at each stop, and what the log points said.
TEST_F(BreakpointRunTest, ConditionsHitCountsLogPointsAndStatements) {
  struct Case {
    const char* what;
    Breakpoint breakpoint;  // its line is counted from the body's first line
    std::vector<int> stops;
    std::vector<std::string> log;
  };
  const std::string body = "=@3,5 [l6 +@1,1 +@2,10 ]\r\n\\";
  const uint32_t second = static_cast<uint32_t>(body.find("+@2"));
  const std::vector<Case> cases = {
      {"condition, operator first", {.condition = ">@1,3"}, {4, 5}, {}},
      {"condition between its operands", {.condition = "@1 >= 4"}, {4, 5}, {}},
      {"condition naming another variable", {.condition = "=@2,@1*10"}, {0, 1, 2, 3, 4, 5}, {}},
      {"an expression alone", {.condition = "@1"}, {1, 2, 3, 4, 5}, {}},
      {"on the third hit only", {.hitRule = HitRule::kOnNth, .hitCount = 3}, {2}, {}},
      {"on every second hit", {.hitRule = HitRule::kEachNth, .hitCount = 2}, {1, 3, 5}, {}},
      {"from the fourth hit on", {.hitRule = HitRule::kFromNth, .hitCount = 4}, {3, 4, 5}, {}},
      {"a log point never stops",
       {.condition = "<@1,2", .logMessage = "@1={@1} @2={@2} {nothing"},
       {},
       {"@1=0 @2=0 {nothing", "@1=1 @2=10 {nothing"}},
      {"a place that does not read",
       {.hitRule = HitRule::kOnNth, .hitCount = 2, .logMessage = "{xyz} at {T}"},
       {},
       {"{?} at 0"}},
      {"one statement: before +@2 on every pass", {.statement = second}, {1, 2, 3, 4, 5, 6}, {}},
  };
  for (const Case& c : cases) {
    Arm(body, {});
    Breakpoint breakpoint = c.breakpoint;
    breakpoint.line = first;
    if (breakpoint.statement != Breakpoint::kWholeLine) {
      breakpoint.statement += driver.player().scriptBody;
    }
    std::vector<std::string> log;
    driver.breakpoints().set_log_sink([&](const LogEntry& entry) {
      EXPECT_EQ(entry.line, first);
      log.push_back(entry.text);
    });
    ASSERT_TRUE(driver.breakpoints().Add(breakpoint).has_value()) << c.what;
    EXPECT_EQ(StopsSeen(), c.stops) << c.what;
    EXPECT_EQ(log, c.log) << c.what;
    // Conditions and places leave the run as it was.
    EXPECT_EQ(Var(1), 6) << c.what;
    EXPECT_EQ(driver.player().runEnd, RunEnd::kMark) << c.what;
  }
}

TEST_F(BreakpointRunTest, DataBreakpointsStopAfterTheStatementThatChangedTheVariable) {
  const std::string body = "=@2,7 [l4 +@1,1 =@2,@1*2 ] =@2,4 \\";
  struct Case {
    std::optional<int16_t> becomes;
    std::vector<int> stops;  // @1 at each stop
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, {0, 1, 2, 3, 4, 4}}, {4, {2, 4}}}) {
    Arm(body, {});
    driver.breakpoints().AddData(DataBreakpoint{.variable = 2, .becomes = c.becomes},
                                 driver.player());
    devices.clock.Set(kStart);
    std::vector<int> seen;
    for (int slices = 0; slices < 100; ++slices) {
      const SliceEnd end = driver.RunSlice();
      if (end == SliceEnd::kEnded) break;
      if (end != SliceEnd::kBreak) continue;
      const BreakpointStop& stop = driver.breakpoints().lastStop();
      EXPECT_EQ(stop.kind, BreakpointStop::Kind::kData);
      EXPECT_EQ(stop.after, Var(2));
      seen.push_back(Var(1));
      // An edit while paused is no change to stop for.
      driver.player().variables[2] = 99;
      driver.Resume();
    }
    EXPECT_EQ(seen, c.stops);
    EXPECT_EQ(Var(1), 4);
  }
}

TEST(ScriptTextTest, ConditionsExpressionsAndMessagesReadAsTheScriptReadsThem) {
  VirtualHost devices(1000);
  RunDriver driver(devices.host(), 0, nullptr);
  const test::Bytes file = test::Scenario(test::Script({}, "\\")).Build();
  MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
  ASSERT_TRUE(driver.LoadFrom(&reader));
  driver.Start();
  Player& player = driver.player();
  player.variables[3] = 150;
  player.variables[4] = -2;
  const uint32_t cursor = player.cursor;
  struct Case {
    const char* text;
    int value;
    bool complete;
  };
  const std::vector<Case> conditions = {
      {">@3,100", 1, true}, {"@3>100", 1, true},  {"@3 < 100", 0, true},     {"@3==150", 1, true},
      {"@4!=-2", 0, true},  {"<=@4,-2", 1, true}, {"@4", 1, true},           {"@5", 0, true},
      {"KS", 0, true},      {"xyz", 0, false},    {"@3>100 junk", 1, false},
  };
  for (const Case& c : conditions) {
    const TextValue value = EvaluateConditionText(player, c.text);
    EXPECT_EQ(value.value, c.value) << c.text;
    EXPECT_EQ(value.complete, c.complete) << c.text;
  }
  EXPECT_EQ(EvaluateExpressionText(player, "@3+2*2").value, 304);
  EXPECT_EQ(FormatMessage(player, "{@3} and {@4+1}"), "150 and -1");
  // A random term draws, and the generator is put back: the script draws what it would have.
  RandomGenerator untouched = player.random;
  EvaluateExpressionText(player, "R100");
  EXPECT_EQ(player.random.Next(), untouched.Next());
  EXPECT_EQ(player.cursor, cursor);
  EXPECT_EQ(ScriptTextError(player, "@3>", true), "");
  EXPECT_NE(ScriptTextError(player, "abc", false), "");
}

TEST(ArmedSliceTest, EndsWhereTheUnarmedSliceEnds) {
  // A statement budget, passes of a conditional loop, a wait, the tick clock and the end: slice
  // for slice, an armed run with no breakpoint set holds what the unarmed one holds.
  const test::Bytes file = test::Scenario(test::Script({},
                                                       "#1 +@2,1 =@3,T jmp<@2,50 1\r\n"
                                                       "[<@1,3 +@1,1 ]\r\n"
                                                       "t10 =@4,T \\"))
                               .Build();
  VirtualHost devices[2] = {VirtualHost(1000), VirtualHost(1000)};
  RunDriver plain(devices[0].host(), 0, nullptr);
  RunDriver armed(devices[1].host(), 0, nullptr);
  for (RunDriver* driver : {&plain, &armed}) {
    MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    ASSERT_TRUE(driver->LoadFrom(&reader));
    driver->Start();
  }
  armed.ArmBreakpoints(true);
  const std::vector<std::pair<uint32_t, uint64_t>> slices = {
      {20, 40},     {30, 1},      {500, 20000}, {510, 20000},
      {520, 20000}, {530, 20000}, {600, 20000}, {700, 20000}};
  for (const auto& [ms, budget] : slices) {
    for (VirtualHost& host : devices) host.clock.Set(1000 + ms);
    const SliceEnd expected = plain.RunSlice(budget);
    EXPECT_EQ(armed.RunSlice(budget), expected) << ms;
    EXPECT_EQ(armed.player().runEnd, plain.player().runEnd) << ms;
    EXPECT_EQ(armed.player().cursor, plain.player().cursor) << ms;
    EXPECT_EQ(armed.player().elapsedTicks, plain.player().elapsedTicks) << ms;
    EXPECT_EQ(armed.player().variables, plain.player().variables) << ms;
  }
  EXPECT_EQ(plain.player().runEnd, RunEnd::kMark);
  EXPECT_GT(plain.player().variables[4], 10);
}

}  // namespace
}  // namespace rkora
