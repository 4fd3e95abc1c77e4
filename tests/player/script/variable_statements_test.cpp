// The nine variable statements: what they store, and the statement loop's own reading of the
// common ones, which must do exactly what the general statement does with the same text.
#include "player/script/variable_statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "player/script/run_tick.h"
#include "player/script/scanner.h"
#include "player/script/statements.h"
#include "tests/player/script/run_fixture.h"
#include "tests/player/script/script_fixture.h"

namespace rkora {
namespace {

using VariableStatementsTest = test::RunFixture;

struct VariableCase {
  std::string body;
  int index;
  int16_t value;
};

TEST_F(VariableStatementsTest, StoreLow16Bits) {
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

TEST_F(VariableStatementsTest, IndexOutsideTheTableIsIgnored) {
  // Decided: the statement is read in full (its random draw included) and the write is dropped.
  Load("=@1024,5 =@-1,6 +@70000,1 =@1,R10");
  EXPECT_FALSE(CallAt(0));
  for (int i = 0; i < kVariableCount; ++i) {
    if (i != 1) {
      EXPECT_EQ(player.variables[i], 0) << i;
    }
  }
}

TEST(LiteralVariableReadingTest, LiteralReadingAgreesWithTheGeneralStatement) {
  std::mt19937 random(11);
  const std::string alphabet = "=+-&|^%/*@@@0123456789,, x";
  test::ScriptHost host;
  Player fast(host.host(), 0);
  Player general(host.host(), 0);
  int literal = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text(1 + random() % 12, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    text[0] = "=+-&|^%/*"[random() % 9];
    if (random() % 2) text.replace(1, 1, "@");
    test::SetScript(fast, text);
    test::SetScript(general, text);
    for (int i = 0; i < 16; ++i) {
      fast.variables[i] = general.variables[i] = static_cast<int16_t>(random());
    }
    const LiteralVariableRead read =
        ReadLiteralVariableStatement(fast.text(), static_cast<uint32_t>(text.size()), 0);
    if (read.form == LiteralVariableRead::kNone) continue;
    ++literal;
    const int32_t operand =
        read.form == LiteralVariableRead::kVariable ? fast.variables[read.value] : read.value;
    ApplyVariableOperator(fast, text[0], read.index, operand);
    VariableStatement(general);
    EXPECT_EQ(read.end, general.cursor) << text;
    EXPECT_EQ(fast.variables, general.variables) << text;
    EXPECT_TRUE(general.diagnostics.empty()) << text;  // what is noted is the general path's
  }
  EXPECT_GT(literal, 1000);  // the random texts did reach the literal reading
}

// The loop keeps the decoded form of each position and runs it from there on later passes. Runs of
// random variable statements, passed through twice by RunTick (the second time from the kept
// readings, with the variables changed by the first), must end where the general statement, run one
// after another, ends, with the same variables.
TEST(LiteralVariableReadingTest, DecodedStatementsAgreeWithTheGeneralStatementOnEveryPass) {
  std::mt19937 random(23);
  // Mostly well-formed statements on variables 0-3, so that they read each other's results, with
  // now and then a long number, a missing part or a stray byte.
  const auto number = [&random] {
    switch (random() % 8) {
      case 0:
        return std::string("1023");
      case 1:
        return std::to_string(random() % 100000);
      case 2:
        return std::string();
      default:
        return std::to_string(random() % 4);
    }
  };
  const std::string strays = "@,x+-*/";
  test::ScriptHost host;
  Player fast(host.host(), 0);
  Player general(host.host(), 0);
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int statement = 1 + static_cast<int>(random() % 6); statement > 0; --statement) {
      text += "=+-&|^%/*"[random() % 9];
      text += '@';
      text += number();
      text += random() % 8 != 0 ? ',' : strays[random() % strays.size()];
      if (random() % 2 != 0) text += '@';
      text += number();
      if (random() % 8 == 0) text += strays[random() % strays.size()];
      const char* const blanks[] = {" ", "\t", ":", "\r\n", "  ", " ;=@0,5\r\n", ";\n\r\n\t"};
      text += blanks[random() % std::size(blanks)];
    }
    text.resize(text.size() - random() % 4);  // also statements cut short by the end
    test::SetScript(fast, text);
    test::SetScript(general, text);
    ResetPlayer(fast);
    ResetPlayer(general);
    for (int i = 0; i < 4; ++i) {
      fast.variables[i] = general.variables[i] = static_cast<int16_t>(random());
    }
    fast.variables[1023] = general.variables[1023] = static_cast<int16_t>(random());
    bool agreed = true;
    for (int pass = 0; pass < 2 && agreed; ++pass) {
      fast.cursor = general.cursor = 0;
      fast.statementBudget = 100;
      EXPECT_FALSE(RunTick(fast)) << text;
      // The general statement one after another, as long as each leaves the cursor on blanks,
      // the end of the text or the next operator; otherwise the two are not compared.
      while (SkipBlanks(general) != 0 && IsVariableOperator(general.text()[general.cursor])) {
        VariableStatement(general);
      }
      agreed = general.cursor >= general.scriptLength;
      if (!agreed) break;
      ASSERT_EQ(fast.runEnd, RunEnd::kEnd) << text;
      EXPECT_EQ(fast.cursor, general.cursor) << text << " pass " << pass;
      EXPECT_EQ(fast.variables, general.variables) << text << " pass " << pass;
    }
    compared += agreed ? 1 : 0;
  }
  EXPECT_GT(compared, 1000) << compared;  // many random texts were run to their end both ways
}

}  // namespace
}  // namespace rkora
