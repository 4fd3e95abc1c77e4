// The decoded statements against the text: random scripts made of the words of the language (the
// script fuzzer's dictionary, numbers, labels and blanks) run call by call twice, once from their
// decoded form and once with every statement read from the text, must leave the two players alike
// after every call.
#include "player/script/decoded_statement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "player/script/run_tick.h"
#include "player/script/scan_cache.h"
#include "tests/player/script/script_fixture.h"

namespace rkora {
namespace {

// The quoted words of a libFuzzer dictionary, with their escapes (\\, \" and \xNN) read.
std::vector<std::string> ReadDictionary(const char* path) {
  std::vector<std::string> words;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::string word;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 >= close) {
        word += line[i];
      } else if (line[i + 1] == 'x' && i + 3 < close) {
        word += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        word += line[++i];
      }
    }
    words.push_back(word);
  }
  return words;
}

// What a run can change that the statements see or the hosts show.
void ExpectAlike(const Player& decoded, const Player& text, const std::string& script) {
  EXPECT_EQ(decoded.cursor, text.cursor) << script;
  EXPECT_EQ(decoded.runEnd, text.runEnd) << script;
  EXPECT_EQ(decoded.statementBudget, text.statementBudget) << script;
  EXPECT_EQ(decoded.variables, text.variables) << script;
  EXPECT_EQ(decoded.callDepth, text.callDepth) << script;
  EXPECT_EQ(decoded.callStack, text.callStack) << script;
  EXPECT_EQ(decoded.loopDepth, text.loopDepth) << script;
  EXPECT_EQ(decoded.loopCounters, text.loopCounters) << script;
  EXPECT_EQ(decoded.loopStarts, text.loopStarts) << script;
  EXPECT_EQ(decoded.waitPending, text.waitPending) << script;
  EXPECT_EQ(decoded.frameWaited, text.frameWaited) << script;
  EXPECT_EQ(decoded.currentPalette, text.currentPalette) << script;
  EXPECT_EQ(decoded.currentSound, text.currentSound) << script;
  EXPECT_EQ(decoded.tickRate, text.tickRate) << script;
  EXPECT_EQ(decoded.screenMode, text.screenMode) << script;
  for (size_t i = 0; i < kDiagnosticKinds; ++i) {
    EXPECT_EQ(decoded.diagnostics.counts[i].count, text.diagnostics.counts[i].count) << script;
    EXPECT_EQ(decoded.diagnostics.counts[i].first, text.diagnostics.counts[i].first) << script;
  }
}

TEST(DecodedStatementTest, RunsAsTheTextOnRandomScripts) {
  std::vector<std::string> words = ReadDictionary(RKORA_SCRIPT_DICTIONARY);
  ASSERT_GT(words.size(), 40u);
  // Operands, labels and the blanks between statements, more often than the dictionary's words.
  for (const char* word :
       {"0",  "1",  "2",  "3",     "5",    "-1",   "1023", "1024", "40000", "4294967297", "@1",
        "@2", "@3", "@0", "@1023", "#1",   "#2",   "#3",   "l",    " ",     " ",          " ",
        " ",  "\t", ",",  ",",     "\r\n", "else", "@1,",  "@2,1", "=@1,",  "+@1,1"}) {
    words.push_back(word);
  }
  std::mt19937 random(5);
  int decodedPositions = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string script;
    // Often a loop, a block or a subroutine around the soup, so that the runs reach them.
    const int shape = static_cast<int>(random() % 5);
    // Conditions on small values, so that both ways of each are taken.
    const auto condition = [&] {
      const char* const tests[] = {"=", "!", "<", "<=", ">", ">="};
      const char* const operands[] = {"@1", "@2", "0", "1", "-1", "@1023", "@1024"};
      return std::string(tests[random() % 6]) + operands[random() % 7] + "," +
             operands[random() % 7];
    };
    const auto soup = [&] {
      std::string part;
      for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) {
        switch (random() % 8) {
          case 0: {
            const char* const heads[] = {"jmp", "call", "{", "[", "=@1,", "+@1,", "-@2,"};
            const int head = static_cast<int>(random() % 7);
            part += heads[head];
            part += head < 4 ? condition() : std::to_string(random() % 3);
            if (head < 2) part += " " + std::to_string(1 + random() % 3);
            break;
          }
          default:
            part += words[random() % words.size()];
            break;
        }
        if (random() % 3 != 0) part += ' ';
      }
      return part;
    };
    if (shape == 1) script = "#1 [l3 " + soup() + " ] " + soup() + " jmp 1";
    if (shape == 2) script = "{=@1," + std::to_string(random() % 2) + " " + soup() + "} " + soup();
    if (shape == 3) script = "call 2 " + soup() + " \\ #2 " + soup() + " ret " + soup();
    if (shape == 4) script = "[l2 [" + condition() + " " + soup() + " ]" + condition() + " ] ";
    script += soup();
    test::ScriptHost decodedHost;
    test::ScriptHost textHost;
    Player decoded(decodedHost.host(), 0);
    Player text(textHost.host(), 0);
    for (Player* player : {&decoded, &text}) {
      player->arguments = {"/tmp/a.rks", "/d", "-t30"};
      test::SetScript(*player, script);
      ResetPlayer(*player);
    }
    ScanCacheFor(text).decodeStatements = false;
    const int escapeAt = random() % 4 == 0 ? static_cast<int>(random() % 20) : -1;
    for (int call = 0; call < 20; ++call) {
      for (test::ScriptHost* host : {&decodedHost, &textHost}) {
        host->clock.Set(1000 + 10 * static_cast<uint32_t>(call));
        if (call == escapeAt) host->keys.Press(vk::kEscape);
      }
      const uint64_t budget = 1 + random() % 60;
      decoded.statementBudget = text.statementBudget = budget;
      const bool decodedMore = RunTick(decoded);
      const bool textMore = RunTick(text);
      ASSERT_EQ(decodedMore, textMore) << script;
      ExpectAlike(decoded, text, script);
      if (::testing::Test::HasFailure()) return;
      if (!decodedMore) break;
    }
    EXPECT_EQ(decodedHost.beeper.count, textHost.beeper.count) << script;
    EXPECT_EQ(std::memcmp(decoded.frameBits.get(), text.frameBits.get(),
                          static_cast<size_t>(kFrameBytes)),
              0)
        << script;
    const DecodedStatement* table = ScanCacheFor(decoded).DecodedStatements();
    for (uint32_t pos = 0; pos < decoded.scriptLength; ++pos) {
      decodedPositions += table[pos].kind > DecodedKind::kGeneral ? 1 : 0;
    }
  }
  EXPECT_GT(decodedPositions, 10000);  // the random scripts did reach many decoded statements
}

}  // namespace
}  // namespace rkora
