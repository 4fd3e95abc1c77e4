// Interpreter speed: plain statements, and jumps and loops across a 60 KB text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/script/run_tick.h"
#include "player/script/scan_cache.h"

namespace {

struct BenchHost {
  rkora::VirtualClock clock{1000};
  rkora::VirtualKeys keys;
  rkora::RecordingBeeper beeper;
  rkora::VirtualWindow window;
  rkora::VirtualWaveDevice wave{clock};
  rkora::Host host() {
    rkora::Host h;
    h.clock = &clock;
    h.keys = &keys;  // the ESC test before every statement reads this table
    h.beeper = &beeper;
    h.window = &window;
    h.wave = &wave;
    return h;
  }
};

void SetScript(rkora::Player& player, const std::string& text) {
  player.scriptText = std::make_unique<uint8_t[]>(text.size());
  std::memcpy(player.scriptText.get(), text.data(), text.size());
  player.scriptLength = static_cast<uint16_t>(text.size());
  player.scriptBody = 0;
  player.tickRate = rkora::kDefaultTickRate;
  player.scanCache.reset();
  rkora::ResetPlayer(player);
}

// Runs `statements` statements per RunTick call and reports statements per second.
void RunStatements(benchmark::State& state, const std::string& script) {
  BenchHost host;
  rkora::Player player(host.host(), 0);
  SetScript(player, script);
  constexpr uint64_t kBudget = 10000000;
  for (auto _ : state) {
    player.statementBudget = kBudget;
    host.clock.Advance(10);
    if (!rkora::RunTick(player) || player.runEnd != rkora::RunEnd::kLimit) {
      state.SkipWithError("the script ended");
      break;
    }
  }
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(kBudget) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// A counted loop of the nine variable statements, repeated for ever.
void BM_VariableStatements(benchmark::State& state) {
  std::string body;
  for (int i = 0; i < 6; ++i) {
    body += "+@1,1 -@2,3 =@3,@1 ^@4,255 *@5,3 &@6,@5 |@7,12 %@8,7 /@9,2 ";
  }
  RunStatements(state, "#1 [l0 " + body + "] jmp 1");
}
BENCHMARK(BM_VariableStatements)->Unit(benchmark::kMillisecond);

// The same statement again and again: the interpreter's floor.
void BM_OneVariableStatement(benchmark::State& state) {
  std::string body;
  for (int i = 0; i < 54; ++i) body += "+@1,1 ";
  RunStatements(state, "#1 [l0 " + body + "] jmp 1");
}
BENCHMARK(BM_OneVariableStatement)->Unit(benchmark::kMillisecond);

// Jumps, calls, returns, a loop end and a skipped block whose targets and partners lie some 30 KB
// away in a 60 KB text: once found, each costs a lookup, not a scan.
void BM_JumpsAndLoopsIn60KB(benchmark::State& state) {
  std::string filler;
  while (filler.size() < 29000) filler += "words that are passed over\r\n";
  const std::string script =
      "#1 [l0 +@1,1 jmp 9 " + filler + "#9 {=@1,-1 " + filler + "} call 5 ] jmp 1 #5 +@2,1 ret";
  RunStatements(state, script);
  state.counters["text bytes"] = static_cast<double>(script.size());
}
BENCHMARK(BM_JumpsAndLoopsIn60KB)->Unit(benchmark::kMillisecond);

// For comparison: what one jump to a label near the end of that text would cost if the text were
// searched every time.
void BM_LabelSearchWithoutCache(benchmark::State& state) {
  std::string text;
  while (text.size() < 60000) text += "words #1 that are passed over\r\n";
  text += "#9 ";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(rkora::SearchLabel(bytes, static_cast<uint32_t>(text.size()), 9));
  }
}
BENCHMARK(BM_LabelSearchWithoutCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
