// LoadScenario of a 10 MB scenario that is mostly sound, from memory and from a file, beside
// reading the same file into memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>

#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "tests/support/scenario_writer.h"

namespace {

using rkora::test::Bytes;

// 8 MB of ADPCM in eight clips, 1 MB of signed PCM, and 100 pictures of 10 KB with a palette.
const Bytes& BigScenario() {
  static const Bytes file = [] {
    std::mt19937 random(3);
    auto noise = [&](size_t n) {
      Bytes b(n);
      for (uint8_t& x : b) x = static_cast<uint8_t>(random());
      return b;
    };
    rkora::test::SoundBank sounds;
    for (int i = 0; i < 8; ++i) sounds.Record(1, noise(1u << 20));
    sounds.Record(0, noise(1u << 20));
    rkora::test::ImageBank images;
    images.Palette(0, noise(768));
    for (int i = 0; i < 100; ++i) images.Picture(rkora::test::PictureData(noise(10000)));
    const std::string script =
        rkora::test::Script({"pictures.nak", "sounds.pkn"}, "; the body\r\npcm0 t60\r\n\\");
    return rkora::test::Scenario(script).Section(images.Build()).Section(sounds.Build()).Build();
  }();
  return file;
}

struct BenchHost {
  rkora::VirtualClock clock;
  rkora::VirtualWaveDevice wave{clock};
  rkora::RecordingMessages messages;
  rkora::Host Host() {
    rkora::Host h;
    h.clock = &clock;
    h.wave = &wave;
    h.messages = &messages;
    return h;
  }
};

void BM_LoadFromMemory(benchmark::State& state) {
  const Bytes& file = BigScenario();
  BenchHost host;
  rkora::Player player(host.Host(), 0);
  for (auto _ : state) {
    rkora::MemoryReader reader{std::span<const uint8_t>(file)};
    if (!rkora::LoadScenarioFrom(player, &reader)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// The scenario written to a file of its own, removed when the benchmark is over.
class ScenarioFile {
 public:
  ScenarioFile()
      : path_(std::filesystem::temp_directory_path() /
              ("rkora_load_bench_" + std::to_string(::getpid()) + ".rks")) {
    const Bytes& file = BigScenario();
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  ~ScenarioFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The yardstick of a load: the same bytes read from the file into memory, and nothing else.
void BM_ReadFile(benchmark::State& state) {
  const ScenarioFile scenario;
  const size_t size = BigScenario().size();
  for (auto _ : state) {
    std::FILE* in = std::fopen(scenario.path().c_str(), "rb");
    if (in == nullptr) {
      state.SkipWithError("cannot open the file");
      break;
    }
    Bytes bytes(size);
    if (std::fread(bytes.data(), 1, size, in) != size) state.SkipWithError("short read");
    std::fclose(in);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_LoadFromFile(benchmark::State& state) {
  const Bytes& file = BigScenario();
  const ScenarioFile scenario;
  const std::string path = scenario.path();
  BenchHost host;
  rkora::Player player(host.Host(), 0);
  for (auto _ : state) {
    if (!rkora::LoadScenario(player, path)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// A hostile-shaped image bank of n bytes: one-byte records, small palettes and small pictures
// far past the table sizes, so nearly every record is read and dropped.
Bytes ManyRecords(size_t n) {
  Bytes bank = rkora::test::ImageBank().Build();
  const Bytes palette = {0, 0, 0, 0, 0, 6, 0, 1, 2, 3, 4, 5, 6};
  const Bytes picture = {1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; bank.size() < n; ++i) {
    if (i % 3 == 0) bank.push_back(static_cast<uint8_t>(4 + i % 250));
    if (i % 3 == 1) rkora::test::Append(bank, palette);
    if (i % 3 == 2) rkora::test::Append(bank, picture);
  }
  return rkora::test::Scenario(rkora::test::Script({"many.nak"}, "\\")).Section(bank, 0).Build();
}

// Load time against file size for many small records: the fitted complexity should be O(N).
void BM_LoadManyRecords(benchmark::State& state) {
  const Bytes file = ManyRecords(static_cast<size_t>(state.range(0)));
  BenchHost host;
  rkora::Player player(host.Host(), 0);
  for (auto _ : state) {
    rkora::MemoryReader reader{std::span<const uint8_t>(file)};
    if (!rkora::LoadScenarioFrom(player, &reader)) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetComplexityN(static_cast<int64_t>(file.size()));
}

}  // namespace

BENCHMARK(BM_LoadManyRecords)
    ->RangeMultiplier(4)
    ->Range(1 << 18, 16 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
