// The speed workloads of bench/web in WebAssembly, for bench/web/engine_speed.mjs.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bench/web/engine_workloads.h"
#include "web/engine/browser_imports.h"

RKORA_EXPORT(bench_alloc) uint8_t* bench_alloc(size_t size) {
  // malloc(0) may return null, so an empty request takes one byte and null means only that memory
  // ran out.
  return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

RKORA_EXPORT(bench_draw_pictures)
double bench_draw_pictures(const uint8_t* scenario, size_t length, int32_t rounds) {
  // The 64-bit count leaves as a double, a plain JavaScript number, exact up to 2^53.
  return static_cast<double>(
      rkora::bench::DrawPictures(std::span<const uint8_t>(scenario, length), rounds));
}

RKORA_EXPORT(bench_run_statements) double bench_run_statements(double statements) {
  // The cast drops any fraction, so 2.9 runs 2 statements; a negative count is undefined.
  return static_cast<double>(rkora::bench::RunStatements(static_cast<uint64_t>(statements)));
}
