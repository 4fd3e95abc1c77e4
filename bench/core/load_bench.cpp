// LoadScenario of a 10 MB scenario that is mostly sound, from memory and from a file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <span>

#include "core/byte_reader.h"
#include "core/player.h"
#include "core/scenario_loader.h"
#include "core/virtual_platform.h"
#include "tests/support/scenario_writer.h"

namespace {

using rkora::test::Bytes;

// 8 MB of ADPCM in eight clips, 1 MB of signed PCM, and 100 pictures of 10 KB with a palette.
const Bytes& BigScenario() {
  // Built once, on the first call, and shared by both benchmarks, which fetch it before their
  // timed loops.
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
    // With these the payload comes to 9 * 1,048,576 bytes of sound, 768 of palette and 1,000,000
    // of pictures: 10,437,952 in all.
    for (int i = 0; i < 100; ++i) images.Picture(rkora::test::PictureData(noise(10000)));
    const std::string script =
        rkora::test::Script({"pictures.nak", "sounds.pkn"}, "; the body\r\npcm0 t60\r\n\\");
    // Images come before sounds, the order in which the script names the two files.
    return rkora::test::Scenario(script).Section(images.Build()).Section(sounds.Build()).Build();
  }();
  return file;
}

// clock is declared first because wave is built from it. Host() hands out pointers into this
// object, so it must outlive the player made from them.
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
  // One player takes all the loads, so from the second pass on the time includes replacing the
  // scenario loaded before.
  rkora::Player player(host.Host(), 0);
  for (auto _ : state) {
    // A new reader starts each pass at the first byte.
    rkora::MemoryReader reader{std::span<const uint8_t>(file)};
    if (rkora::LoadScenarioFrom(player, &reader) != 1) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void BM_LoadFromFile(benchmark::State& state) {
  const Bytes& file = BigScenario();
  const auto path = std::filesystem::temp_directory_path() / "rkora_load_bench.rks";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the first load opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  BenchHost host;
  rkora::Player player(host.Host(), 0);
  for (auto _ : state) {
    if (rkora::LoadScenario(player, path.string()) != 1) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_LoadFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
