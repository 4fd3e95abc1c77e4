/*
 * One generator state shared by all callers: seeding replaces it, each draw advances it and
 * returns 0-32767.
 */
#include "player/script/random.h"

namespace rkora {

namespace {
uint32_t randomState = 1;
}  // namespace

void SeedRandom(uint32_t seed) {
  randomState = seed;
}

int32_t NextRandom() {
  randomState = randomState * 1103515245u + 12345u;
  return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}

}  // namespace rkora
