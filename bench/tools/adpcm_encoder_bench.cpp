// The ADPCM encoder of `rks pack`: samples per second, and the SNR of what the player decodes
// (counters "snr_db"), on a clean tone and on a sound like the demo's chime (decaying partials
// with some noise); by the search's width, and with the SSE4.1 and portable searches (taken on
// machines without AVX2) beside the fastest one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "codecs/adpcm.h"
#include "tools/encode/adpcm_encoder.h"

namespace {

constexpr int kRate = 16540;
constexpr size_t kSamples = 10 * kRate;

std::vector<float> Tone() {
  std::vector<float> s(kSamples);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / kRate));
  }
  return s;
}

std::vector<float> Chime() {
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.01f);
  std::vector<float> s(kSamples);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i % (2 * kRate)) / kRate;  // a strike every two seconds
    double v = 0;
    for (const double f : {523.25, 1046.5, 1568.0, 2637.0}) {
      v += 0.22 * std::exp(-t * f / 700) * std::sin(2 * std::numbers::pi * f * t);
    }
    s[i] = float(v) + noise(random);
  }
  return s;
}

void Encode(benchmark::State& state, const std::vector<float>& signal, rks::AdpcmSearch version) {
  if (!rks::EncodeAdpcmWith(version, std::vector<float>(2))) {
    state.SkipWithError("this machine cannot run this version");
    return;
  }
  std::vector<uint8_t> data;
  for (auto _ : state) {
    data = *rks::EncodeAdpcmWith(version, signal, int(state.range(0)));
    benchmark::DoNotOptimize(data.data());
  }
  std::vector<uint8_t> decoded(data.size() * 2);
  rkora::AdpcmState decoder;
  rkora::DecodeAdpcm(data.data(), data.size(), decoded.data(), decoder);
  state.counters["snr_db"] = rks::SignalToNoiseDb(signal, decoded);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(signal.size()));
}

// The version EncodeAdpcm takes on this machine.
rks::AdpcmSearch Fastest() {
  const std::vector<float> probe(2);
  return rks::EncodeAdpcmWith(rks::AdpcmSearch::kAvx2, probe) ? rks::AdpcmSearch::kAvx2
                                                              : rks::AdpcmSearch::kPortable;
}

void BM_EncodeTone(benchmark::State& state) {
  Encode(state, Tone(), Fastest());
}
void BM_EncodeChime(benchmark::State& state) {
  Encode(state, Chime(), Fastest());
}
void BM_EncodeToneSse41(benchmark::State& state) {
  Encode(state, Tone(), rks::AdpcmSearch::kSse41);
}
void BM_EncodeChimeSse41(benchmark::State& state) {
  Encode(state, Chime(), rks::AdpcmSearch::kSse41);
}
void BM_EncodeTonePortable(benchmark::State& state) {
  Encode(state, Tone(), rks::AdpcmSearch::kPortable);
}
void BM_EncodeChimePortable(benchmark::State& state) {
  Encode(state, Chime(), rks::AdpcmSearch::kPortable);
}

BENCHMARK(BM_EncodeTone)->Arg(rks::kDefaultAdpcmSearchWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeChime)
    ->Arg(rks::kDefaultAdpcmSearchWidth)
    ->Arg(4)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeToneSse41)->Arg(rks::kDefaultAdpcmSearchWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeChimeSse41)->Arg(rks::kDefaultAdpcmSearchWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeTonePortable)->Arg(rks::kDefaultAdpcmSearchWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeChimePortable)
    ->Arg(rks::kDefaultAdpcmSearchWidth)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
