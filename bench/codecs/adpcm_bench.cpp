// ADPCM decoding speed over 10 MB of data, in samples per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "codecs/adpcm.h"

namespace {

constexpr size_t kDataBytes = 10u << 20;

std::vector<uint8_t> RandomNibbles() {
  std::mt19937 random(1);
  std::vector<uint8_t> data(kDataBytes);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  return data;
}

// Small steps around the middle, like quiet speech: the step index mostly stays low.
std::vector<uint8_t> QuietNibbles() {
  std::mt19937 random(2);
  std::vector<uint8_t> data(kDataBytes);
  // 0x33 keeps the two low bits of each nibble and 0x88 its sign bit. The bit worth a whole step
  // stays clear, so the magnitudes run from 0 to 3 with either sign.
  for (uint8_t& b : data) b = static_cast<uint8_t>((random() & 0x33) | (random() & 0x88));
  return data;
}

// One nibble through the decoder's state, for the encoder below.
int StepNibble(rkora::AdpcmState& state, int nibble) {
  const int step = rkora::kAdpcmStepTable[state.stepIndex];
  // Each part is truncated by itself: step 50 with nibble 5 gives 6 + 12 + 50 = 68. Even nibble 0
  // adds an eighth of the step.
  int diff = step / 8 + (nibble & 1 ? step / 4 : 0) + (nibble & 2 ? step / 2 : 0) +
             (nibble & 4 ? step : 0);
  state.predictor = static_cast<int16_t>(
      std::clamp(nibble & 8 ? state.predictor - diff : state.predictor + diff, 0, 4095));
  // The sign bit has no say in the step index, and the new index counts from the next nibble on.
  state.stepIndex = static_cast<int16_t>(
      std::clamp(state.stepIndex + rkora::kAdpcmIndexAdjust[nibble & 7], 0, 48));
  return state.predictor;
}

// A greedy encoding of a synthetic sound (two drifting tones under a slow swell up to 80% of full
// scale, with noise):
// data that behaves like a real recording, clamping only now and then.
std::vector<uint8_t> EncodedSound() {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 40);
  std::vector<uint8_t> data(kDataBytes);
  rkora::AdpcmState state;
  double phase1 = 0, phase2 = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    for (int half = 0; half < 2; ++half) {
      const double t = static_cast<double>(2 * i + half);
      // The swell runs from 0.10 to 0.80, so the tones reach at most 0.8 * 1900 = 1520 from the
      // middle, 2048, which leaves the noise room before 0 or 4095.
      const double swell = 0.45 + 0.35 * std::sin(t * 3e-5);
      const double target =
          2048 + swell * (1300 * std::sin(phase1) + 600 * std::sin(phase2)) + noise(random);
      phase1 += 0.05 + 0.02 * std::sin(t * 1e-5);
      phase2 += 0.31;
      int best = 0;
      double bestError = 1e9;
      for (int nibble = 0; nibble < 16; ++nibble) {
        // Each candidate starts from a copy. Only the winner advances the real state, below, so
        // the encoder follows the state a decoder would have and its errors do not build up.
        rkora::AdpcmState trial = state;
        const double error = std::abs(StepNibble(trial, nibble) - target);
        if (error < bestError) {
          bestError = error;
          best = nibble;
        }
      }
      StepNibble(state, best);
      // The first sample goes into the low nibble, the second into the high one; data starts
      // zeroed, so OR is enough.
      data[i] = static_cast<uint8_t>(data[i] | (best << (4 * half)));
    }
  }
  return data;
}

template <auto Decode>
void Run(benchmark::State& state, const std::vector<uint8_t>& data) {
  // Each byte holds two nibbles, and each nibble becomes one output byte.
  std::vector<uint8_t> out(2 * data.size());
  for (auto _ : state) {
    // A fresh state makes every pass decode the same way.
    rkora::AdpcmState decoder;
    Decode(data.data(), data.size(), out.data(), decoder);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_AdpcmRandom(benchmark::State& state) {
  static const std::vector<uint8_t> data = RandomNibbles();
  Run<rkora::DecodeAdpcm>(state, data);
}
void BM_AdpcmQuiet(benchmark::State& state) {
  static const std::vector<uint8_t> data = QuietNibbles();
  Run<rkora::DecodeAdpcm>(state, data);
}
void BM_AdpcmEncodedSound(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count, and the encoder tries 16 nibbles for each of 20,971,520 samples.
  static const std::vector<uint8_t> data = EncodedSound();
  Run<rkora::DecodeAdpcm>(state, data);
}
void BM_AdpcmReferenceRandom(benchmark::State& state) {
  // The same seed gives the same bytes as in BM_AdpcmRandom, so the two times compare directly.
  static const std::vector<uint8_t> data = RandomNibbles();
  Run<rkora::DecodeAdpcmReference>(state, data);
}

}  // namespace

BENCHMARK(BM_AdpcmRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdpcmQuiet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdpcmEncodedSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdpcmReferenceRandom)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
