// The millisecond clock of the desktop: a monotonic count that wraps modulo 2^32.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/platform.h"

namespace rkora::app {

class SteadyClock final : public Clock {
 public:
  uint32_t Milliseconds() override { return Now(); }
  static uint32_t Now() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
  }
};

}  // namespace rkora::app
