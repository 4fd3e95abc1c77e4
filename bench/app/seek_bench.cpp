// Seeking on the desktop: the position bar's seek in the demo and in a run of ten minutes (the
// nearest kept snapshot put back and the timeline run on to the position), the memory the
// timeline's snapshots hold once its background run is over, and one step back in the debugger
// (a snapshot of the run put back and its own recording replayed to the call before).
//
// The seeks go to positions spread over the whole run, each to a part of a second the kept
// snapshots lie furthest from (the end of a spacing); the counters give the kept snapshots'
// memory (MB) and number.
#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/run_timeline.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "tests/support/scenario_writer.h"

namespace {

using rkora::app::RunTimeline;

std::vector<uint8_t> DemoBytes() {
  QFile file(QStringLiteral(DEMO_SCENARIO));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

// Ten minutes of ticks, each drawing and presenting.
std::vector<uint8_t> TenMinutes() {
  return rkora::test::Scenario(
             rkora::test::Script({},
                                 "wsize0,0,320,200 #1 +@1,1 box0,0,320,200,@2 "
                                 "box@1,10,50,50,9 disp0 tT+1 jmp<@1,100 1 =@1,0 +@2,1 "
                                 "jmp<@2,600 1 \\"))
      .Build();
}

std::unique_ptr<RunTimeline> Finished(const std::vector<uint8_t>& file) {
  auto timeline = std::make_unique<RunTimeline>(file, "bench.rks", 0, std::vector<std::string>{},
                                                rkora::SurfacePixels::kXrgb32);
  while (timeline->Advance(std::chrono::seconds(10))) {
  }
  return timeline;
}

void Seek(benchmark::State& state, const std::vector<uint8_t>& file) {
  const std::unique_ptr<RunTimeline> timeline = Finished(file);
  const uint32_t end = timeline->endMs().value_or(timeline->reachedMs());
  const uint32_t spacing = timeline->kept().spacingMs();
  uint32_t step = 0;
  for (auto _ : state) {
    // Just before the next kept snapshot: the longest run on from the one before.
    const uint32_t at = (step * 7919u * spacing) % std::max(end, spacing) + spacing - 10;
    ++step;
    benchmark::DoNotOptimize(timeline->At(std::min(at, end)));
  }
  state.counters["kept_MB"] = double(timeline->kept().bytes()) / (1 << 20);
  state.counters["kept"] = double(timeline->kept().size());
  state.counters["spacing_ms"] = spacing;
  state.counters["run_s"] = end / 1000.0;
  if (timeline->busy()) state.SkipWithError("the run has a call longer than a slice");
}

void BM_SeekInTheDemo(benchmark::State& state) {
  Seek(state, DemoBytes());
}
BENCHMARK(BM_SeekInTheDemo)->Unit(benchmark::kMillisecond);

void BM_SeekInATenMinuteRun(benchmark::State& state) {
  Seek(state, TenMinutes());
}
BENCHMARK(BM_SeekInATenMinuteRun)->Unit(benchmark::kMillisecond)->Iterations(20);

// The debugger's Step back inside the last second: the demo played 20 s a call at a time (as
// with breakpoints armed: one statement a call), a snapshot kept a second before, then back to
// the call before the last, the whole second replayed.
void BM_StepBackInTheDemo(benchmark::State& state) {
  const std::vector<uint8_t> file = DemoBytes();
  rkora::VirtualHost devices;
  rkora::RunDriver driver(devices.host(), 0, nullptr);
  rkora::MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
  driver.LoadFrom(&reader);
  driver.Start();
  driver.ArmBreakpoints(true);
  rkora::RunSnapshot snapshot;
  while (driver.runTimeMs() < 20000) {
    devices.clock.Advance(rkora::kTickMs);
    if (driver.runTimeMs() <= 19000) snapshot = driver.TakeSnapshot();
    if (driver.RunSlice() == rkora::SliceEnd::kEnded) break;
  }
  const auto recording = std::make_shared<const rkora::RunRecording>(driver.recording());
  const uint64_t last = driver.recordedCalls();
  std::string error;
  for (auto _ : state) {
    driver.ReplayFrom(recording, snapshot, error);
    driver.ReplayTo(last - 1);
    driver.EndReplay();
  }
  state.counters["calls_replayed"] = double(last - 1 - snapshot.recording.calls);
}
BENCHMARK(BM_StepBackInTheDemo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* dump = std::getenv("RKORA_SEEK_BENCH_SCENARIO")) {
    // The ten-minute scenario, to look at with `rks trace`.
    const std::vector<uint8_t> bytes = TenMinutes();
    QFile file(QString::fromLocal8Bit(dump));
    return file.open(QIODevice::WriteOnly) &&
                   file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
                       qint64(bytes.size())
               ? 0
               : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
