#include "player/script/expression.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "player/script/random.h"
#include "tests/player/script/script_fixture.h"

namespace rkora {
namespace {

class ExpressionTest : public ::testing::Test {
 protected:
  ExpressionTest() : player(host.host(), 0) {
    player.variables[1] = 10;
    player.variables[2] = 4;
    player.variables[5] = 6;
    player.variables[7] = -1;  // stored as 0xFFFF
    player.variables[11] = 500;
    player.arguments = {"/path/film.rks", "/D", "-t30", "-ab"};
  }
  int32_t Evaluate(const std::string& text) {
    test::SetScript(player, text);
    return EvaluateExpression(player);
  }
  int Condition(const std::string& text) {
    test::SetScript(player, text);
    return EvaluateCondition(player);
  }

  test::ScriptHost host;
  Player player;
};

struct Reading {
  std::string text;
  int32_t value;
  uint32_t cursor;
};

TEST_F(ExpressionTest, ReadsTermsAndLeftToRightOperators) {
  const Reading readings[] = {
      {"1+2*3", 1, 1},    // a number ends the expression
      {"+1+2*3", 9, 6},   // (0 + 1 + 2) * 3
      {"@1+2*3", 36, 6},  // (v1 + 2) * 3
      {"@1+@2", 12, 5},   // the "@" of a right operand is passed over
      {"@1 +2", 10, 2},   // a blank ends the expression
      {"@@5+1", 10, 5},   // v[v5 + 1]: the inner index takes the operator
      {"-@1", 0, 1},
      {"*5", 0, 2},
      {"5*2", 5, 1},
      {"+5*2", 10, 4},
      {"@1/3", 3, 4},
      {"@1/-3", -3, 5},
      {"@1-5", 5, 4},
      {"@1--5", 15, 5},
      {"x", 0, 0},  // no term: 0, nothing consumed
      {"", 0, 0},
      {"+2147483647+1", INT32_MIN, 13},
      {"+65536*65536", 0, 12},
      // Decided: an index outside 0-1023 reads 0.
      {"@1024", 0, 5},
      {"@-1", 0, 3},
      // Decided: "/" by 0 leaves the value as it was; INT_MIN / -1 wraps to INT_MIN.
      {"@1/0", 10, 4},
      {"+-2147483648/-1", INT32_MIN, 15},
  };
  player.variables[7] = 10;  // so that "@@5+1" reads v[6 + 1] = 10
  for (const Reading& r : readings) {
    EXPECT_EQ(Evaluate(r.text), r.value) << r.text;
    EXPECT_EQ(player.cursor, r.cursor) << r.text;
  }
  player.variables[7] = -1;
  EXPECT_EQ(Evaluate("@7"), -1);  // widened with its sign
}

TEST_F(ExpressionTest, RandomTermDrawsBeforeItsBound) {
  // The generator: s = s * 1103515245 + 12345, draw (s >> 16) & 0x7FFF; from state 1 the draws
  // are 16838, 5758, 10113, 17515. A new player's generator starts at state 1.
  EXPECT_EQ(Evaluate("R6+1"), 16838 % 6 + 1);
  EXPECT_EQ(player.cursor, 4u);
  EXPECT_EQ(Evaluate("R@2+1"), 5758 % 5);
  EXPECT_EQ(player.cursor, 5u);
  // The outer draw comes first: 10113 % (17515 % 100).
  EXPECT_EQ(Evaluate("RR100"), 10113 % (17515 % 100));
  player.random.Seed(1);
  EXPECT_EQ(Evaluate("R1"), 0);
  EXPECT_EQ(Evaluate("R-6"), 5758 % 6);  // sign of the draw: 0 to 5
  // Decided: a bound of 0 gives 0, and still takes its draw.
  EXPECT_EQ(Evaluate("R0"), 0);
  EXPECT_EQ(player.random.Next(), 17515);
}

TEST_F(ExpressionTest, DeepNestingNeedsNoStack) {
  std::string text(60000, '@');
  text += "5+1";
  // The innermost index is v5 + 1 = 7, and every outer level reads v7 = 7 again.
  player.variables[7] = 7;
  EXPECT_EQ(Evaluate(text), 7);
  EXPECT_EQ(player.cursor, text.size());
}

TEST_F(ExpressionTest, TimerAndSwitchTerms) {
  player.startTime = 1000;
  host.clock.Set(2000);  // one second at 6000: 60 ticks
  EXPECT_EQ(Evaluate("T"), 60);
  EXPECT_EQ(Evaluate("T/60"), 1);
  EXPECT_EQ(player.cursor, 4u);
  test::SetScript(player, "T");
  player.tickRate = 3000;
  EXPECT_EQ(EvaluateExpression(player), 30);
  // The product wraps modulo 2^32: 715828 ms at 6000 gives a small count again.
  host.clock.Set(1000 + 715828);
  EXPECT_EQ(Evaluate("T"), static_cast<int32_t>((715828u * 6000u) / 100000u));

  const Reading readings[] = {
      {"Od+1", 1, 2},                    // flag form: no operators
      {"Ox", 0, 2},    {"O2t", 30, 3},   // number form
      {"O2x+4", 0, 3}, {"Ot3+4", 1, 2},  // a lower-case letter and no second one: flag form
      {"OT3+4", 5, 5},                   // pair form takes operators
      {"Oab", 1, 3},   {"OAB", 1, 3},   {"Od", 1, 2},  // a flag at the end of the text
      {"O", 0, 1},  // forms cut off by the end of the text give 0
      {"OT", 0, 2},    {"O2", 0, 2},
  };
  for (const Reading& r : readings) {
    EXPECT_EQ(Evaluate(r.text), r.value) << r.text;
    EXPECT_EQ(player.cursor, r.cursor) << r.text;
  }
}

TEST_F(ExpressionTest, PlayingTermWithNothingStarted) {
  player.currentSound = -1;
  EXPECT_EQ(Evaluate("P+3"), 3);
  EXPECT_EQ(player.cursor, 3u);
}

struct KeyCase {
  std::string text;
  std::vector<int> down;
  int32_t value;
  uint32_t cursor;
};

TEST_F(ExpressionTest, KeyListsAreMasksInListOrder) {
  const KeyCase cases[] = {
      {"KSR", {}, 0, 3},
      {"KSR", {vk::kSpace}, 1, 3},
      {"KSR", {vk::kEnter}, 2, 3},
      {"KSR", {vk::kSpace, vk::kEnter}, 3, 3},
      {"KAS", {vk::kSpace}, 3, 3},
      {"KAS", {vk::kSpace, vk::kEnter}, 4, 3},
      {"K,", {vk::kSpace}, 0, 1},
      {"K ", {vk::kSpace}, 0, 1},
      {"Ks", {vk::kLetterA + 18}, 1, 2},  // lower case: the letter key S
      {"KS", {vk::kLetterA + 18}, 0, 2},  // upper S is the Space bar
      {"KTBx", {vk::kTab, vk::kBackspace}, 3, 4},
      {"K?a", {vk::kLetterA}, 2, 3},  // an unknown byte still takes a weight
      {"K05,", {vk::kNumpad0 + 5}, 2, 3},
      {"KF1F12,", {vk::kF1 + 11}, 2, 6},
      {"KF1+", {vk::kF1}, 1, 4},              // "+" is one more item, not an operator
      {"Kab\tc,", {vk::kLetterA + 2}, 8, 5},  // only "," and space end a list
      // Decided: the end of the text ends a list like ",".
      {"Ka", {vk::kLetterA}, 1, 2},
      {"K", {}, 0, 1},
      {"KF", {vk::kF1}, 0, 2},
  };
  for (const KeyCase& c : cases) {
    host.keys.ReleaseAll();
    for (int key : c.down) host.keys.Press(key);
    EXPECT_EQ(Evaluate(c.text), c.value) << c.text;
    EXPECT_EQ(player.cursor, c.cursor) << c.text;
  }
  // A player without a key state sees every key up.
  Host noKeys = host.host();
  noKeys.keys = nullptr;
  Player keyless(noKeys, 0);
  test::SetScript(keyless, "KSRA");
  EXPECT_EQ(EvaluateExpression(keyless), 0);
}

struct ConditionCase {
  std::string text;
  int result;
  uint32_t cursor;
};

TEST_F(ExpressionTest, ConditionsCompareSignedAndTheTimeWindow) {
  player.startTime = 1000;
  host.clock.Set(2000);      // the count now: 60
  player.elapsedTicks = 50;  // the count at the start of this call
  const ConditionCase cases[] = {
      {"=1+1,2", 1, 4},  // the "+" is the separator: 1 = 1
      {"=@1,@2", 0, 6},   {"=@1+1,11", 1, 8},
      {"!@1,10", 0, 6},   {"<@7,0", 1, 5},  // -1 < 0: signed
      {"<=@1,10", 1, 7},  {">@1,10", 0, 6},
      {">=@1,10", 1, 7},  {"<T,100", 1, 6},  // "T" after "<" is the timer
      {"=T,55", 1, 5},                       // 50 <= 55 <= 60
      {"=T,61", 0, 5},    {"=T,49", 0, 5},
      {"=T,-1", 1, 5},  // -1 as unsigned is above every count
      {"!T,55", 0, 5},    {"!T,61", 1, 5},
      {"=T+10,65", 1, 8}, {"x=1,2", 1, 0},  // no operator: true, nothing consumed
      {"", 1, 0},         {"=", 1, 1},      // cut off: 0 = 0
  };
  for (const ConditionCase& c : cases) {
    EXPECT_EQ(Condition(c.text), c.result) << c.text;
    EXPECT_EQ(player.cursor, c.cursor) << c.text;
  }
}

}  // namespace
}  // namespace rkora
