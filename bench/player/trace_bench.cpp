// A ten-minute scenario traced end to end, as `rks trace` does it (lines to /dev/null).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "headless/trace_writer.h"
#include "tests/support/scenario_writer.h"

namespace {

// Ten minutes at 10 frames per second: a sprite moves across a backdrop and a second one bounces,
// every frame presented with "disp" and its clock restarted with "tc"; a palette change every 30
// seconds and a sound every 5 seconds.
std::string TenMinuteScenario() {
  using rkora::test::Bytes;
  rkora::test::ImageBank images;
  Bytes colours;
  for (int i = 0; i < 64 * 3; ++i) colours.push_back(static_cast<uint8_t>(i * 5));
  images.Palette(0, colours).Palette(96, colours);
  rkora::test::SoundBank sounds;
  sounds.Record(0, Bytes(8000, 0x11)).Record(0, Bytes(16000, 0x22));
  const std::string body =
      "wsize0,0,320,200 pal0 box0,0,320,200,3 "
      "[l6000 "
      "  box@1,100,16,16,3 box40,@2,16,16,3 "
      "  +@1,1 %@1,300 +@3,1 {>@3,79 =@3,-80 } =@2,@3 {<@2,0 *@2,-1 } +@2,20 "
      "  box@1,100,16,16,9 box40,@2,16,16,12 "
      "  +@4,1 {=@4,50 =@4,0 pcm@5 +@5,1 %@5,2 } "
      "  +@6,1 {=@6,300 =@6,0 pal@7 +@7,1 %@7,2 } "
      "  disp6 tc "
      "] \\";
  const std::string script = rkora::test::Script({"pics.nak", "snd.pkn"}, body);
  const Bytes file =
      rkora::test::Scenario(script).Section(images.Build()).Section(sounds.Build()).Build();
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("rkora_trace_bench_" + std::to_string(::getpid()) + ".rks");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return path.string();
}

void BM_TraceTenMinutes(benchmark::State& state) {
  const std::string file = TenMinuteScenario();
  std::FILE* out = std::fopen("/dev/null", "w");
  rkora::headless::VirtualRunOptions options;
  options.maxMs = 610000;
  for (auto _ : state) {
    if (rkora::headless::WriteTrace(file, options, out) != 0)
      state.SkipWithError("the scenario did not load");
  }
  std::fclose(out);
  std::filesystem::remove(file);
}
BENCHMARK(BM_TraceTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
