// Geometry of the frame buffer: 640 x 600 palette indices in rows of 640 bytes, top row first.
// Every drawing operation addresses it linearly (y x 640 + x), so a run past column 639
// continues at column 0 of the next row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rkora {

inline constexpr int32_t kFrameWidth = 640;
inline constexpr int32_t kFrameHeight = 600;
inline constexpr int32_t kFrameBytes = kFrameWidth * kFrameHeight;  // 384000

// Copies n bytes from src to dst as a byte loop in increasing order would. Where dst lies after
// src and the two overlap, bytes written earlier are read again, so the run repeats its first
// dst - src bytes: the picture codec's short-distance copies and the block copy to the right or
// below rely on that, and memmove would give a different result there.
inline void CopyForward(uint8_t* dst, const uint8_t* src, size_t n) {
  if (dst <= src) {
    std::memmove(dst, src, n);  // reads always run ahead of the writes: a plain move
    return;
  }
  size_t distance = static_cast<size_t>(dst - src);
  if (distance >= n) {
    // Disjoint. Short runs (most of the codec's copies) load both ends before storing them.
    if (n >= 8 && n <= 16) {
      uint64_t head, tail;
      std::memcpy(&head, src, 8);
      std::memcpy(&tail, src + n - 8, 8);
      std::memcpy(dst, &head, 8);
      std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      uint32_t head, tail;
      std::memcpy(&head, src, 4);
      std::memcpy(&tail, src + n - 4, 4);
      std::memcpy(dst, &head, 4);
      std::memcpy(dst + n - 4, &tail, 4);
    } else if (n == 2 || n == 3) {
      uint16_t head;
      std::memcpy(&head, src, 2);
      const uint8_t last = src[n - 1];
      std::memcpy(dst, &head, 2);
      dst[n - 1] = last;
    } else if (n == 1) {
      *dst = *src;
    } else if (n > 16) {
      std::memcpy(dst, src, n);
    }
    return;
  }
  if (distance == 1) {
    std::memset(dst, *src, n);
    return;
  }
  if (distance == 2 || distance == 4 || distance == 8) {
    // The repeated bytes fill a 64-bit word exactly.
    uint8_t pattern[8];
    for (size_t i = 0; i < 8; ++i) pattern[i] = src[i % distance];
    size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(dst + i, pattern, 8);
    for (; i < n; ++i) dst[i] = pattern[i & 7];
    return;
  }
  // Each chunk reads only bytes already final and doubles the repeated part.
  while (n > 0) {
    const size_t chunk = std::min(n, distance);
    std::memcpy(dst, src, chunk);
    dst += chunk;
    n -= chunk;
    distance += chunk;
  }
}

}  // namespace rkora
