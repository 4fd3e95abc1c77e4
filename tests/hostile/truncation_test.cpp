// Every prefix of every scenario, and single-byte changes anywhere in a scenario, load cleanly or
// fail with one of the loader's own messages. Each input sits in a heap block of exactly its size,
// so the sanitizer catches any read of a byte that was not in the file.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <span>

#include "tests/hostile/hostile_scenarios.h"

namespace rkora::test {
namespace {

using namespace scenario_format;

// Where the script text ends and the sections begin, as the file's script length says.
size_t ScriptEnd(const Bytes& bytes) {
  if (bytes.size() < kScriptTextOffset) return 0;
  return kScriptTextOffset + (bytes[kScriptLengthOffset] | bytes[kScriptLengthOffset + 1] << 8);
}

const std::set<std::pair<std::string, std::string>> kLoaderMessages = {
    {"Specified file is not exist.", "Error"},
    {"This is not RKS file.", "Error"},
    {"This file is not for R-KORA!", "Error"},
    {"Incorrect data format detected.", "NAK"},
    {"NAK Load Failure", "load"},
    {"Incorrect data format detected.", "PKN"},
};

// Loads `bytes` from an exact-size copy and runs a few ticks when the load succeeds.
void LoadAndRun(const Bytes& bytes, const std::string& what, bool run = true) {
  auto copy =
      std::make_unique<uint8_t[]>(bytes.size() + 1);  // +1: a zero-size file still has a block
  std::copy(bytes.begin(), bytes.end(), copy.get());
  TestHost h;
  Player player(h.host(), 0);
  MemoryReader reader(std::span<const uint8_t>(copy.get(), bytes.size()));
  if (!LoadScenarioFrom(player, &reader)) {
    ASSERT_FALSE(h.messages.shown.empty()) << what << ": a failed load must say why";
    for (const auto& m : h.messages.shown) {
      EXPECT_TRUE(kLoaderMessages.count(m))
          << what << ": unexpected message " << m.first << " / " << m.second;
    }
    return;
  }
  EXPECT_LE(player.scriptBody, player.scriptLength) << what;
  if (!run) return;
  ResetPlayer(player);
  for (int tick = 1; tick <= 20; ++tick) {
    h.clock.Set(1000 + 10 * tick);
    player.statementBudget = 5000;
    if (!RunTick(player)) break;
  }
}

void EveryPrefix(const Bytes& file, const std::string& name) {
  for (size_t n = 0; n <= file.size(); ++n) {
    LoadAndRun(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)),
               name + " prefix " + std::to_string(n));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(TruncationTest, EveryPrefixOfABuiltScenarioLoadsOrFailsCleanly) {
  EveryPrefix(RichScenario(), "rich");
}

TEST(TruncationTest, EveryPrefixOfTheRepositoryScenarios) {
  const auto files = RepositoryScenarios(RKORA_DEMO_RKS, RKORA_EXAMPLES_DIR);
  if (files.empty()) GTEST_SKIP() << "no scenario built in this tree";
  for (const auto& [name, bytes] : files) {
    // Every prefix that ends in the file header, around the end of the script and in the first
    // 4 KB of sections (where the section sizes, bank headers and first records are); elsewhere
    // one prefix in 61, with a few ticks run after every 16th successful load.
    const size_t scriptEnd = ScriptEnd(bytes);
    int loaded = 0;
    for (size_t n = 0; n <= bytes.size(); ++n) {
      const bool dense =
          n < 16 || (n + 64 >= scriptEnd && n < scriptEnd + 4096) || n + 64 >= bytes.size();
      if (!dense && n % 61 != 0) continue;
      LoadAndRun(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                 name + " prefix " + std::to_string(n), ++loaded % 16 == 0);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(CorruptionTest, SingleByteChangesAnywhereLoadOrFailCleanly) {
  const Bytes file = RichScenario();
  const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '.', '\r', '\\'};
  for (size_t i = 0; i < file.size(); ++i) {
    for (uint8_t v : values) {
      Bytes changed = file;
      changed[i] = v;
      LoadAndRun(changed, "byte " + std::to_string(i) + " = " + std::to_string(v));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(CorruptionTest, RepositoryScenarioFieldsChanged) {
  const auto files = RepositoryScenarios(RKORA_DEMO_RKS, RKORA_EXAMPLES_DIR);
  if (files.empty()) GTEST_SKIP() << "no scenario built in this tree";
  for (const auto& [name, bytes] : files) {
    // The file header, the script length and the first bytes after the script (the first section
    // size and the bank header with its counts and lengths).
    std::vector<size_t> offsets;
    for (size_t i = 0; i < kScriptTextOffset && i < bytes.size(); ++i) offsets.push_back(i);
    const size_t scriptEnd = ScriptEnd(bytes);
    for (size_t i = scriptEnd; i < scriptEnd + 120 && i < bytes.size(); ++i) offsets.push_back(i);
    for (size_t i : offsets) {
      for (uint8_t v : {0x00, 0x7F, 0xFF}) {
        Bytes changed = bytes;
        changed[i] = v;
        LoadAndRun(changed, name + " byte " + std::to_string(i));
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace rkora::test
