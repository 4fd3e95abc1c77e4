#include "player/script/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/player/script/script_fixture.h"

namespace rkora {
namespace {

struct SkipCase {
  std::string text;
  uint32_t from;
  int result;
  uint32_t cursor;
};

TEST(ScannerTest, SkipBlanksPassesBlanksSeparatorsAndComments) {
  const SkipCase cases[] = {
      {"jmp", 0, 1, 0},                          // on a statement letter: no move
      {"ab", 2, 0, 2},                           // at the end: 0, no move
      {" \t:\r\n; note\r\n  ;x\r\n", 0, 0, 19},  // only blanks and comments
      {"; a\nb\r\nx", 0, 1, 7},                  // a lone LF does not end a comment
      {";\x82\xA0\x8D\x0A\r\nx", 0, 1, 7},       // double-byte text, ends at the real CR LF
      {";\r\nx", 0, 1, 3},                       // empty comment
      {"; runs to the end", 0, 0, 17},           // a comment cut off by the end of the text
      {"x ; c\r\n y", 1, 1, 8},
  };
  for (const SkipCase& c : cases) {
    test::ScriptHost host;
    Player player(host.host(), 0);
    test::SetScript(player, c.text, c.from);
    EXPECT_EQ(SkipBlanks(player), c.result) << c.text;
    EXPECT_EQ(player.cursor, c.cursor) << c.text;
  }
}

struct NumberCase {
  std::string text;
  int32_t value;
  uint32_t cursor;
};

TEST(ScannerTest, ParseNumberReadsTheNextSignedNumber) {
  const NumberCase cases[] = {
      {"abc 12,", 12, 6},
      {"007", 7, 3},
      {"-0", 0, 2},
      {"- 5", 0, 1},
      {"--5", 0, 1},
      {"2147483648", INT32_MIN, 10},
      {"4294967297", 1, 10},
      {"+7", 7, 2},   // "+" is passed over like any byte
      {"3.5", 3, 1},  // "." ends the number
      {"#12 jmp", 12, 3},
      // Nothing left: 0, cursor at the end of the text.
      {"abc", 0, 3},
      {"", 0, 0},
      {"x-", 0, 2},
  };
  for (const NumberCase& c : cases) {
    test::ScriptHost host;
    Player player(host.host(), 0);
    test::SetScript(player, c.text);
    EXPECT_EQ(ParseNumber(player), c.value) << c.text;
    EXPECT_EQ(player.cursor, c.cursor) << c.text;
  }
}

TEST(ScannerTest, SwitchQueriesSkipTheScenarioFile) {
  test::ScriptHost host;
  Player player(host.host(), 0);
  player.arguments = {"film.rks", "/D", "-t30"};
  EXPECT_EQ(HasSwitch(player, 'd'), 1);
  EXPECT_EQ(HasSwitch(player, 'D'), 1);
  EXPECT_EQ(HasSwitch(player, 'f'), 0);
  EXPECT_EQ(SwitchNumber(player, 't'), 30);
  EXPECT_EQ(SwitchNumber(player, 'T'), 30);
  EXPECT_EQ(SwitchNumber(player, 'x'), 0);
  EXPECT_EQ(HasSwitchPair(player, 't', '3'), 1);
  EXPECT_EQ(HasSwitchPair(player, 'd', 'x'), 0);

  // An absolute path in first place is the scenario file, not the switch /h.
  player.arguments = {"/home/film.rks"};
  EXPECT_EQ(HasSwitch(player, 'h'), 0);
  EXPECT_EQ(HasSwitchPair(player, 'h', 'o'), 0);
  EXPECT_EQ(SwitchNumber(player, 'h'), 0);

  player.arguments = {"/x/f.rks", "-T-5", "/speed=12", "/q", "-", "/n", "/n7"};
  EXPECT_EQ(SwitchNumber(player, 't'), -5);
  EXPECT_EQ(SwitchNumber(player, 's'), 12);
  EXPECT_EQ(HasSwitchPair(player, 'S', 'P'), 1);
  EXPECT_EQ(HasSwitchPair(player, 'q', 'x'), 0);  // /q has no second letter
  // The first matching switch answers even when it holds no digit.
  EXPECT_EQ(SwitchNumber(player, 'n'), 0);
  EXPECT_EQ(HasSwitch(player, 'q'), 1);

  player.arguments = {};
  EXPECT_EQ(HasSwitch(player, 'd'), 0);
  EXPECT_EQ(HasSwitchPair(player, 't', '3'), 0);
  EXPECT_EQ(SwitchNumber(player, 't'), 0);
}

}  // namespace
}  // namespace rkora
