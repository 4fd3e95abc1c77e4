// The tick clock of a run: ticks = (now - startTime) x tickRate / 100000, every step unsigned
// 32-bit and wrapping modulo 2^32, with tickRate widened with its sign.
#pragma once

#include <cstdint>
#include <optional>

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

// The ms from `now` until a wait for tick `target` is due (0: it is due at `now`), read off the
// same products as WaitIsDue. Only while (now - startTime) x tickRate climbs without wrapping:
// nothing when it would wrap before the wait is due, or with a tick rate of 0 or below.
inline std::optional<uint32_t> MsUntilDue(const Player& player, int32_t target, uint32_t now) {
  if (player.tickRate <= 0) return std::nullopt;
  const uint64_t rate = static_cast<uint64_t>(player.tickRate);
  const uint64_t product = uint64_t{now - player.startTime} * rate;
  const uint64_t due = static_cast<uint32_t>(target) * 100000u;
  if (product > UINT32_MAX) return std::nullopt;
  if (product >= due) return 0;
  const uint64_t ms = (due - product + rate - 1) / rate;
  if (product + ms * rate > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(ms);
}

}  // namespace rkora
