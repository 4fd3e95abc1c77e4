// The browser build's speed workloads in the native build: prints the time of each as JSON, for
// engine_speed.mjs to set beside the WebAssembly times.
//   web_engine_speed_native DEMO.rks PICTURE_ROUNDS STATEMENTS REPEATS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/web/engine_workloads.h"

namespace {

template <typename Work>
double BestMs(int repeats, Work work) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    volatile uint64_t sink = work();
    (void)sink;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DEMO.rks PICTURE_ROUNDS STATEMENTS REPEATS\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> demo((std::istreambuf_iterator<char>(in)), {});
  const int rounds = std::atoi(argv[2]);
  const uint64_t statements = std::strtoull(argv[3], nullptr, 10);
  const int repeats = std::atoi(argv[4]);
  const double drawMs = BestMs(repeats, [&] { return rkora::bench::DrawPictures(demo, rounds); });
  const double runMs = BestMs(repeats, [&] { return rkora::bench::RunStatements(statements); });
  std::printf("{\"pictures_ms\":%.3f,\"statements_ms\":%.3f}\n", drawMs, runMs);
  return 0;
}
