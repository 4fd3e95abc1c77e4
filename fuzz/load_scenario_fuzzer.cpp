// Loads arbitrary bytes as a scenario file: the load must succeed or fail with its messages,
// within the bytes it was given.
//
// One player serves every input: a load releases whatever the one before left and reopens the
// wave device, so each input starts alike, and the 384000-byte frame buffer is not allocated
// (and cleared) again per input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_host.h"
#include "platform/byte_reader.h"
#include "player/player.h"
#include "player/scenario_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static rkora::fuzz::FuzzHost fuzzHost;
  static rkora::Player player(fuzzHost.host(), 0);
  fuzzHost.messages.shown.clear();
  rkora::MemoryReader reader(std::span<const uint8_t>(data, size));
  rkora::LoadScenarioFrom(player, &reader);
  return 0;
}
