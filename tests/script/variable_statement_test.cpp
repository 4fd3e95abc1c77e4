// The statement loop reads the common variable statements itself; it must do exactly what the
// general statement does with the same text.
#include "script/variable_statement.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "script/statements.h"
#include "tests/script/script_fixture.h"

namespace rkora {
namespace {

TEST(VariableStatementTest, LiteralReadingAgreesWithTheGeneralStatement) {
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
    uint32_t pos = 0;
    if (!TryLiteralVariableStatement(fast, fast.text(), fast.scriptLength, pos)) {
      EXPECT_EQ(pos, 0u) << text;
      continue;
    }
    ++literal;
    VariableStatement(general);
    EXPECT_EQ(pos, general.cursor) << text;
    EXPECT_EQ(fast.variables, general.variables) << text;
  }
  EXPECT_GT(literal, 1000);  // the random texts did reach the literal reading
}

}  // namespace
}  // namespace rkora
