// Snapshots and recordings of the run driver: taking and restoring a snapshot, its binary form,
// and the size of a recording per minute of a desktop-like run (a timer 5 to 18 ms late, a key
// pressed or let go about twice a second).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "driver/run_driver.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "tests/support/scenario_writer.h"

namespace {

using rkora::test::Bytes;

// Full frames presented ten times a second, palettes applied and sounds played, keys read.
Bytes Scenario() {
  rkora::test::ImageBank images;
  Bytes colours;
  for (int i = 0; i < 64 * 3; ++i) colours.push_back(static_cast<uint8_t>(i * 5));
  images.Palette(0, colours).Palette(96, colours);
  rkora::test::SoundBank sounds;
  sounds.Record(0, Bytes(8000, 0x11)).Record(0, Bytes(16000, 0x22));
  const std::string body =
      "wsize0,0,320,200 pal0 box0,0,320,200,3 "
      "[l6000 "
      "  box@1,100,16,16,3 +@1,1 %@1,300 box@1,100,16,16,9 {=KS,1 +@8,1 } "
      "  +@4,1 {=@4,50 =@4,0 pcm@5 +@5,1 %@5,2 } "
      "  +@6,1 {=@6,30 =@6,0 pal@7 +@7,1 %@7,2 } "
      "  disp6 tc "
      "] \\";
  return rkora::test::Scenario(rkora::test::Script({"pics.nak", "snd.pkn"}, body))
      .Section(images.Build())
      .Section(sounds.Build())
      .Build();
}

struct Session {
  explicit Session(const Bytes& file) : driver(devices.host(), 0, nullptr) {
    rkora::MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    driver.LoadFrom(&reader);
  }
  // `ms` of a desktop-like run.
  void Play(uint32_t ms) {
    for (uint32_t played = 0; played < ms;) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const uint32_t late = 5 + state % 14;
      devices.clock.Advance(late);
      played += late;
      if (state % 50 == 0) devices.keys.SetDown('S', !devices.keys.IsDown('S'));
      driver.RunHostSlice();
    }
  }
  rkora::VirtualHost devices;
  rkora::RunDriver driver;
  uint32_t state = 2463534242u;
};

void BM_TakeSnapshot(benchmark::State& state) {
  const Bytes file = Scenario();
  Session session(file);
  session.driver.Start();
  session.Play(20000);
  for (auto _ : state) benchmark::DoNotOptimize(session.driver.TakeSnapshot());
  state.counters["bytes"] = double(rkora::EncodeSnapshot(session.driver.TakeSnapshot()).size());
}
BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMicrosecond);

void BM_TakeAndEncodeSnapshot(benchmark::State& state) {
  const Bytes file = Scenario();
  Session session(file);
  session.driver.Start();
  session.Play(20000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rkora::EncodeSnapshot(session.driver.TakeSnapshot()));
  }
}
BENCHMARK(BM_TakeAndEncodeSnapshot)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndRestoreSnapshot(benchmark::State& state) {
  const Bytes file = Scenario();
  Session original(file);
  original.driver.Start();
  original.Play(20000);
  const std::vector<uint8_t> bytes = rkora::EncodeSnapshot(original.driver.TakeSnapshot());
  Session other(file);  // restored into a driver with no recording of its own to cut
  rkora::RunSnapshot snapshot;
  std::string error;
  for (auto _ : state) {
    rkora::DecodeSnapshot(bytes, snapshot, error);
    if (!other.driver.RestoreSnapshot(snapshot, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_DecodeAndRestoreSnapshot)->Unit(benchmark::kMicrosecond);

// A seek back in the run's own driver: the restore also cuts its recording back (a minute here).
void BM_RestoreSnapshotInItsOwnRun(benchmark::State& state) {
  const Bytes file = Scenario();
  Session session(file);
  session.driver.Start();
  session.Play(30000);
  const rkora::RunSnapshot snapshot = session.driver.TakeSnapshot();
  session.Play(30000);
  std::string error;
  for (auto _ : state) {
    if (!session.driver.RestoreSnapshot(snapshot, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_RestoreSnapshotInItsOwnRun)->Unit(benchmark::kMicrosecond);

// The state hash every run takes once a second.
void BM_StateHash(benchmark::State& state) {
  const Bytes file = Scenario();
  Session session(file);
  session.driver.Start();
  session.Play(5000);
  for (auto _ : state) benchmark::DoNotOptimize(rkora::StateHash(session.driver.player()));
}
BENCHMARK(BM_StateHash)->Unit(benchmark::kMicrosecond);

// The recording of a minute, and its size in the file.
void BM_RecordAMinute(benchmark::State& state) {
  const Bytes file = Scenario();
  size_t bytes = 0;
  for (auto _ : state) {
    Session session(file);
    session.driver.Start();
    session.Play(60000);
    bytes = rkora::EncodeRecording(session.driver.recording()).size();
  }
  state.counters["file_bytes_per_minute"] = double(bytes);
}
BENCHMARK(BM_RecordAMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
