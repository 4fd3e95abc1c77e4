// The one random generator of the process: s = s x 1103515245 + 12345 (mod 2^32), each draw
// (s >> 16) & 0x7FFF. The state is 1 until a host seeds it.
#pragma once

#include <cstdint>

namespace rkora {

void SeedRandom(uint32_t seed);
int32_t NextRandom();

}  // namespace rkora
