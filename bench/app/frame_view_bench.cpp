// One presentation of a full 640 x 480 window as the desktop shows it: the window surface drawn
// from the frame buffer, then the frame view painted into a 32-bit image (what the window's
// backing store is on a 24-bit X screen). With the surface as RGB bytes (0), which paint converts
// to 32 bits, and as 32-bit words (1), which it copies as they are. The second argument: 1 runs
// each presentation with cold caches, as between two frames of a real run, where the other
// processes on the machine have been through the caches; 0 with all in cache.
//
// Runs on Qt's offscreen platform (set QT_QPA_PLATFORM=offscreen).
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <vector>

#include "app/frame_view.h"
#include "codecs/colour_model.h"
#include "platform/frame_geometry.h"

namespace {

void BM_PresentAndPaint640x480(benchmark::State& state) {
  const auto pixels =
      state.range(0) != 0 ? rkora::SurfacePixels::kXrgb32 : rkora::SurfacePixels::kRgb24;
  std::vector<uint8_t> frame(rkora::kFrameBytes);
  for (int i = 0; i < rkora::kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i * 7);
  const rkora::ColourModel colours = rkora::ColourModel::Initial();
  rkora::WindowSurface surface(640, 480, pixels);
  rkora::app::FrameView view(surface, nullptr);
  QImage backingStore(640, 480, QImage::Format_RGB32);
  const rkora::Transfer all = {0, 0, 640, 480, 0, 0, 640, 480};
  const bool cold = state.range(1) != 0;
  std::vector<uint8_t> other(64 << 20);  // larger than the last level cache
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      for (size_t i = 0; i < other.size(); i += 64) ++other[i];
      state.ResumeTiming();
    }
    surface.Draw(frame.data(), colours.Entries(), {&all, 1});
    view.render(&backingStore);
    benchmark::DoNotOptimize(backingStore.constBits());
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_PresentAndPaint640x480)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
