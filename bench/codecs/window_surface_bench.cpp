// Window surface drawing: window pixels per second for a full window at natural size and
// stretched by 2.
#include <benchmark/benchmark.h>

#include <vector>

#include "codecs/colour_model.h"
#include "codecs/window_surface.h"
#include "platform/frame_geometry.h"

namespace rkora {
namespace {

void DrawWindow(benchmark::State& state, const Transfer& transfer, int32_t width, int32_t height,
                SurfacePixels pixels = SurfacePixels::kRgb24) {
  std::vector<uint8_t> frame(kFrameBytes);
  // 7 shares no factor with 256, so the pattern runs through all 256 byte values before it
  // repeats, and neighbouring pixels differ.
  for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i * 7);
  const ColourModel colours = ColourModel::Initial();
  WindowSurface surface(width, height, pixels);
  for (auto _ : state) {
    surface.Draw(frame.data(), colours.Entries(), {&transfer, 1});
    // Naming the results keeps the drawing from being optimised away, whichever form `pixels` asks
    // for.
    benchmark::DoNotOptimize(surface.rgb().data());
    benchmark::DoNotOptimize(surface.xrgb().data());
  }
  // Counts window pixels, not source pixels, so that natural and stretched rates compare directly:
  // 307,200 a pass in each benchmark here.
  state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
}

void BM_SurfaceNatural640x480(benchmark::State& state) {
  DrawWindow(state, {0, 0, 640, 480, 0, 0, 640, 480}, 640, 480);
}
void BM_SurfaceStretched320x240(benchmark::State& state) {
  // The 320 x 240 source fills the whole window, so each source pixel covers 2 x 2 window pixels.
  DrawWindow(state, {0, 0, 320, 240, 0, 0, 640, 480}, 640, 480);
}

// The 32-bit form the desktop paints from.
void BM_SurfaceNatural640x480Xrgb(benchmark::State& state) {
  DrawWindow(state, {0, 0, 640, 480, 0, 0, 640, 480}, 640, 480, SurfacePixels::kXrgb32);
}
void BM_SurfaceStretched320x240Xrgb(benchmark::State& state) {
  DrawWindow(state, {0, 0, 320, 240, 0, 0, 640, 480}, 640, 480, SurfacePixels::kXrgb32);
}

BENCHMARK(BM_SurfaceNatural640x480);
BENCHMARK(BM_SurfaceStretched320x240);
BENCHMARK(BM_SurfaceNatural640x480Xrgb);
BENCHMARK(BM_SurfaceStretched320x240Xrgb);

}  // namespace
}  // namespace rkora

BENCHMARK_MAIN();
