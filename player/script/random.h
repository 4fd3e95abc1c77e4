// The scripts' random generator: s = s x 1103515245 + 12345 (mod 2^32), each draw
// (s >> 16) & 0x7FFF.
#pragma once

#include <cstdint>

namespace rkora {

class RandomGenerator {
 public:
  void Seed(uint32_t seed) { state_ = seed; }
  // The state the next draw starts from (what a snapshot keeps, and Seed puts back).
  uint32_t state() const { return state_; }
  int32_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_ = 1;  // until a host seeds it
};

}  // namespace rkora
