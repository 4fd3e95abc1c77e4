// Copies inside the frame buffer that keep the result of a byte-by-byte loop, overlapping or
// not, at the speed of word and vector moves. The picture codec and the block copies use them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/frame_geometry.h"

namespace rkora {

namespace frame_detail {

// On the loops that move bytes within a range their caller has checked, fuzz builds leave out
// UndefinedBehaviorSanitizer's pointer-overflow test: a pair of comparisons for every pointer
// step, each of which the fuzz builds' comparison tracing then records, at many times the cost of
// the move itself. Those comparisons test the sanitizer's own sums, never the input. Every load
// and store in these loops is still checked by AddressSanitizer, and the other builds keep the
// test.
#if defined(RKORA_FUZZ_BUILD) && defined(__clang__)
#define RKORA_CHECKED_RANGE_LOOP __attribute__((no_sanitize("pointer-overflow")))
#else
#define RKORA_CHECKED_RANGE_LOOP
#endif

inline uint64_t Load8(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}
inline void Store8(uint8_t* p, uint64_t word) {
  std::memcpy(p, &word, 8);
}

// Moves of a fixed size: all N bytes are loaded into registers, then stored. The value is held in
// a vector type so that the compiler keeps it in registers (a byte array may be given a stack
// slot, which doubles the stores of every move).
#if defined(__GNUC__)
using Move16 = uint8_t __attribute__((vector_size(16)));
using Move32 = uint8_t __attribute__((vector_size(32)));
template <size_t N>
struct MoveUnit;
template <>
struct MoveUnit<8> {
  using Type = uint64_t;
};
template <>
struct MoveUnit<16> {
  using Type = Move16;
};
template <>
struct MoveUnit<32> {
  using Type = Move32;
};
template <size_t N>
inline void CopyFixed(uint8_t* dst, const uint8_t* src) {
  static_assert(sizeof(typename MoveUnit<N>::Type) == N);
  typename MoveUnit<N>::Type value;
  std::memcpy(&value, src, N);
  std::memcpy(dst, &value, N);
}
#else
template <size_t N>
inline void CopyFixed(uint8_t* dst, const uint8_t* src) {
  uint8_t buffer[N];
  std::memcpy(buffer, src, N);
  std::memcpy(dst, buffer, N);
}
#endif

// The word that holds the bytes of `word` from byte `shift` on, wrapping around: byte j of the
// result is byte (j + shift) % 8 of the word in memory.
inline uint64_t ShiftBytes(uint64_t word, unsigned shift) {
  if (std::endian::native == std::endian::little)
    return std::rotr(word, static_cast<int>(8 * shift));
  return std::rotl(word, static_cast<int>(8 * shift));
}

// Fewer than 8 bytes, disjoint: both ends are loaded before either is stored.
inline void CopySmall(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
  } else if (n >= 2) {
    uint16_t head;
    std::memcpy(&head, src, 2);
    const uint8_t last = src[n - 1];
    std::memcpy(dst, &head, 2);
    dst[n - 1] = last;
  } else if (n == 1) {
    *dst = *src;
  }
}

// dst - src = distance >= Chunk (8, 16 or 32). Moving Chunk bytes at a time in increasing order
// gives the byte loop's result, overlapping or not, because every byte a move reads lies at least
// `distance` bytes before the position being written and is final. The last move is placed to
// end at n; it rewrites some bytes with the values they already have. Runs shorter than a chunk
// are disjoint (n < Chunk <= distance) and are moved as two overlapping halves.
template <size_t Chunk>
RKORA_CHECKED_RANGE_LOOP inline void CopyChunks(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= Chunk) {
    for (size_t i = 0; i + Chunk < n; i += Chunk) CopyFixed<Chunk>(dst + i, src + i);
    CopyFixed<Chunk>(dst + n - Chunk, src + n - Chunk);
  } else if (Chunk > 16 && n >= 16) {
    uint8_t head[16], tail[16];
    std::memcpy(head, src, 16);
    std::memcpy(tail, src + n - 16, 16);
    std::memcpy(dst, head, 16);
    std::memcpy(dst + n - 16, tail, 16);
  } else if (Chunk > 8 && n >= 8) {
    const uint64_t head = Load8(src);
    const uint64_t tail = Load8(src + n - 8);
    Store8(dst, head);
    Store8(dst + n - 8, tail);
  } else {
    CopySmall(dst, src, n);
  }
}

// dst - src = distance of 2 or 4, n > distance: the run repeats the `distance` bytes before it,
// which fill a word exactly; the last word starts (n - 8) % distance bytes into them.
[[gnu::always_inline]] RKORA_CHECKED_RANGE_LOOP inline void RepeatWord(uint8_t* dst,
                                                                       const uint8_t* src,
                                                                       size_t distance, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
  uint64_t word;
  if (distance == 2) {
    uint16_t unit;
    std::memcpy(&unit, src, 2);
    word = unit * 0x0001000100010001ull;
  } else {
    uint32_t unit;
    std::memcpy(&unit, src, 4);
    word = unit * 0x0000000100000001ull;
  }
  for (size_t i = 0; i + 8 < n; i += 8) Store8(dst + i, word);
  Store8(dst + n - 8, ShiftBytes(word, static_cast<unsigned>((n - 8) % distance)));
}

}  // namespace frame_detail

// Copies n bytes from src to dst as a byte loop in increasing order would. Where dst lies after
// src and the two overlap, bytes written earlier are read again, so the run repeats its first
// dst - src bytes: the picture codec's short-distance copies and the block copy to the right or
// below rely on that, and memmove would give a different result there.
[[gnu::always_inline]] inline void CopyForward(uint8_t* dst, const uint8_t* src, size_t n) {
  using namespace frame_detail;
  if (dst <= src) {
    std::memmove(dst, src, n);  // the reads always run ahead of the writes: a plain move
    return;
  }
  const size_t distance = static_cast<size_t>(dst - src);
  if (distance >= n && n > 256) {
    std::memcpy(dst, src, n);
  } else if (distance >= 32) {
    CopyChunks<32>(dst, src, n);
  } else if (distance >= 16) {
    CopyChunks<16>(dst, src, n);
  } else if (distance >= 8) {
    CopyChunks<8>(dst, src, n);
  } else if (distance >= n) {
    CopySmall(dst, src, n);
  } else if (distance == 1) {
    std::memset(dst, *src, n);
  } else if (distance == 2 || distance == 4) {
    RepeatWord(dst, src, distance, n);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];  // other short distances: byte by byte
  }
}

}  // namespace rkora
