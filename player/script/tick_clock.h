// The tick clock of a run: ticks = (now - startTime) x tickRate / 100000, every step unsigned
// 32-bit and wrapping modulo 2^32, with tickRate widened with its sign.
#pragma once

#include <cstdint>

#include "player/player.h"

namespace rkora {

// The host's millisecond clock (0 without one).
inline uint32_t NowMs(const Player& player) {
  return player.host.clock != nullptr ? player.host.clock->Milliseconds() : 0;
}

// Starts the tick clock at `now` (the first RunTick of a run, and "tc"). A start taken while the
// host clock reads 0 counts as none: the next RunTick starts the clock again.
inline void StartClock(Player& player, uint32_t now) {
  player.startTime = now;
  player.clockStarted = now != 0;
}

// (now - startTime) x tickRate, modulo 2^32.
inline uint32_t ElapsedProduct(const Player& player, uint32_t now) {
  return (now - player.startTime) * static_cast<uint32_t>(static_cast<int32_t>(player.tickRate));
}

inline uint32_t TicksAt(const Player& player, uint32_t now) {
  return ElapsedProduct(player, now) / 100000u;
}

// The wait test: a wait for tick `target` is due unless (now - startTime) x tickRate is below
// target x 100000, both products unsigned modulo 2^32. The clock is read afresh.
inline bool WaitIsDue(const Player& player, int32_t target) {
  return ElapsedProduct(player, NowMs(player)) >= static_cast<uint32_t>(target) * 100000u;
}

}  // namespace rkora
