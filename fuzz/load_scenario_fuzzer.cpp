// Loads arbitrary bytes as a scenario file: the load must succeed or fail with its messages,
// within the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_host.h"
#include "platform/byte_reader.h"
#include "player/player.h"
#include "player/scenario_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rkora::fuzz::FuzzHost fuzzHost;
  rkora::Player player(fuzzHost.host(), 0);
  rkora::MemoryReader reader(std::span<const uint8_t>(data, size));
  rkora::LoadScenarioFrom(player, &reader);
  return 0;
}
