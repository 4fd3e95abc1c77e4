#include "headless/sha256_lanes.h"

// GCC 12's AVX-512 intrinsics start their results from _mm512_undefined_*(), which its own
// uninitialised-use warnings then flag inside the headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "driver/sha256.h"

// GCC's reassociation of the rounds' additions would undo the order that keeps each round's
// longest path short (about 15% of the lanes' speed).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-reassoc")
#endif

namespace rkora::headless {

namespace {

#define RKS_LANES __attribute__((target("avx512f,avx512bw")))

RKS_LANES inline __m512i Xor3(__m512i a, __m512i b, __m512i c) {
  return _mm512_ternarylogic_epi32(a, b, c, 0x96);
}

// The 64-byte block at offset `at` of every lane as sixteen vectors of big-endian words: w[t]
// holds word t of every lane. Each lane's block is loaded whole and the 16 x 16 words are
// transposed in registers.
RKS_LANES inline void LoadBlock(const int64_t (&lanes)[kSha256Lanes], int64_t at,
                                __m512i (&w)[16]) {
  __m512i r[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i)
    r[i] = _mm512_loadu_si512(reinterpret_cast<const void*>(lanes[i] + at));
  __m512i a[16];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    a[2 * i] = _mm512_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = _mm512_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
  }
  // b[4i + m] holds, in 128-bit lane k, word 4k + m of rows 4i to 4i + 3.
  __m512i b[16];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    b[4 * i] = _mm512_unpacklo_epi64(a[4 * i], a[4 * i + 2]);
    b[4 * i + 1] = _mm512_unpackhi_epi64(a[4 * i], a[4 * i + 2]);
    b[4 * i + 2] = _mm512_unpacklo_epi64(a[4 * i + 1], a[4 * i + 3]);
    b[4 * i + 3] = _mm512_unpackhi_epi64(a[4 * i + 1], a[4 * i + 3]);
  }
  const __m512i byteSwap = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
#pragma GCC unroll 4
  for (int m = 0; m < 4; ++m) {
    const __m512i c1 = _mm512_shuffle_i32x4(b[m], b[4 + m], 0x44);
    const __m512i c2 = _mm512_shuffle_i32x4(b[m], b[4 + m], 0xEE);
    const __m512i d1 = _mm512_shuffle_i32x4(b[8 + m], b[12 + m], 0x44);
    const __m512i d2 = _mm512_shuffle_i32x4(b[8 + m], b[12 + m], 0xEE);
    w[m] = _mm512_shuffle_epi8(_mm512_shuffle_i32x4(c1, d1, 0x88), byteSwap);
    w[4 + m] = _mm512_shuffle_epi8(_mm512_shuffle_i32x4(c1, d1, 0xDD), byteSwap);
    w[8 + m] = _mm512_shuffle_epi8(_mm512_shuffle_i32x4(c2, d2, 0x88), byteSwap);
    w[12 + m] = _mm512_shuffle_epi8(_mm512_shuffle_i32x4(c2, d2, 0xDD), byteSwap);
  }
}

// One 64-byte block of every lane, at address lanes[i] + at.
RKS_LANES void CompressBlock(__m512i (&state)[8], const int64_t (&lanes)[kSha256Lanes],
                             int64_t at) {
  // Fully unrolled, so that the message schedule and the working variables stay in registers.
  __m512i w[16];
  LoadBlock(lanes, at, w);
  __m512i a = state[0], b = state[1], c = state[2], d = state[3];
  __m512i e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
  for (int t = 0; t < 64; ++t) {
    __m512i wt;
    if (t < 16) {
      wt = w[t];
    } else {
      const __m512i w15 = w[(t - 15) & 15];
      const __m512i w2 = w[(t - 2) & 15];
      const __m512i s0 =
          Xor3(_mm512_ror_epi32(w15, 7), _mm512_ror_epi32(w15, 18), _mm512_srli_epi32(w15, 3));
      const __m512i s1 =
          Xor3(_mm512_ror_epi32(w2, 17), _mm512_ror_epi32(w2, 19), _mm512_srli_epi32(w2, 10));
      wt = _mm512_add_epi32(_mm512_add_epi32(w[t & 15], s0), _mm512_add_epi32(w[(t - 7) & 15], s1));
      w[t & 15] = wt;
    }
    // h + K[t] + W[t] and Ch(e, f, g) do not wait for Sigma1(e): added first, they keep the
    // round's longest path (through Sigma1) to two additions before the next e.
    const __m512i hkw =
        _mm512_add_epi32(h, _mm512_add_epi32(wt, _mm512_set1_epi32(int(rkora::kSha256Round[t]))));
    const __m512i choose = _mm512_ternarylogic_epi32(e, f, g, 0xCA);
    const __m512i x = _mm512_add_epi32(hkw, choose);
    const __m512i sum1 =
        Xor3(_mm512_ror_epi32(e, 6), _mm512_ror_epi32(e, 11), _mm512_ror_epi32(e, 25));
    const __m512i sum0 =
        Xor3(_mm512_ror_epi32(a, 2), _mm512_ror_epi32(a, 13), _mm512_ror_epi32(a, 22));
    const __m512i majority = _mm512_ternarylogic_epi32(a, b, c, 0xE8);
    const __m512i t1 = _mm512_add_epi32(x, sum1);
    h = g;
    g = f;
    f = e;
    e = _mm512_add_epi32(d, t1);
    d = c;
    c = b;
    b = a;
    a = _mm512_add_epi32(t1, _mm512_add_epi32(sum0, majority));
  }
  state[0] = _mm512_add_epi32(state[0], a);
  state[1] = _mm512_add_epi32(state[1], b);
  state[2] = _mm512_add_epi32(state[2], c);
  state[3] = _mm512_add_epi32(state[3], d);
  state[4] = _mm512_add_epi32(state[4], e);
  state[5] = _mm512_add_epi32(state[5], f);
  state[6] = _mm512_add_epi32(state[6], g);
  state[7] = _mm512_add_epi32(state[7], h);
}

// Hashes `count` buffers of `length` bytes, each held in pieces of `pieceSize` bytes (a multiple
// of 64; the last piece may be shorter): pieceOf(i, k) is piece k of buffer i.
template <typename PieceOf>
RKS_LANES void HashLanes(size_t count, size_t length, size_t pieceSize, PieceOf pieceOf,
                         std::span<Sha256Digest> digests) {
  int64_t lanes[kSha256Lanes];
  __m512i state[8];
  for (int i = 0; i < 8; ++i) state[i] = _mm512_set1_epi32(int(rkora::kSha256Initial[i]));
  const size_t whole = length / 64;
  for (size_t piece = 0; piece * pieceSize < whole * 64; ++piece) {
    for (size_t i = 0; i < kSha256Lanes; ++i) {
      lanes[i] = reinterpret_cast<int64_t>(pieceOf(i < count ? i : 0, piece));  // spares repeat 0
    }
    const size_t blocks = std::min(pieceSize / 64, whole - piece * pieceSize / 64);
    for (size_t block = 0; block < blocks; ++block) {
      CompressBlock(state, lanes, static_cast<int64_t>(block * 64));
    }
  }

  // The tail: the last bytes, 0x80, zeros, and the length in bits, in one or two blocks.
  const size_t rest = length % 64;
  const size_t tailBlocks = rest < 56 ? 1 : 2;
  alignas(64) static thread_local uint8_t tails[kSha256Lanes][128];
  const uint64_t bits = uint64_t{length} * 8;
  for (size_t i = 0; i < kSha256Lanes; ++i) {
    uint8_t* tail = tails[i];
    std::memset(tail, 0, sizeof tails[i]);
    if (rest > 0) {
      const size_t at = whole * 64;
      std::memcpy(tail, pieceOf(i < count ? i : 0, at / pieceSize) + at % pieceSize, rest);
    }
    tail[rest] = 0x80;
    for (int b = 0; b < 8; ++b)
      tail[tailBlocks * 64 - 1 - b] = static_cast<uint8_t>(bits >> (8 * b));
    lanes[i] = reinterpret_cast<int64_t>(tail);
  }
  for (size_t block = 0; block < tailBlocks; ++block) {
    CompressBlock(state, lanes, static_cast<int64_t>(block * 64));
  }

  alignas(64) uint32_t words[8][kSha256Lanes];
  for (int i = 0; i < 8; ++i) _mm512_store_si512(words[i], state[i]);
  for (size_t lane = 0; lane < count; ++lane) {
    for (int i = 0; i < 8; ++i) {
      const uint32_t word = words[i][lane];
      digests[lane][4 * i] = static_cast<uint8_t>(word >> 24);
      digests[lane][4 * i + 1] = static_cast<uint8_t>(word >> 16);
      digests[lane][4 * i + 2] = static_cast<uint8_t>(word >> 8);
      digests[lane][4 * i + 3] = static_cast<uint8_t>(word);
    }
  }
}

}  // namespace

bool Sha256LanesAvailable() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

void Sha256Lanes(std::span<const uint8_t* const> buffers, size_t length,
                 std::span<Sha256Digest> digests) {
  if (buffers.empty()) return;
  // One piece as long as the buffers.
  const size_t pieceSize = std::max<size_t>(64, (length + 63) / 64 * 64);
  HashLanes(
      std::min(buffers.size(), kSha256Lanes), length, pieceSize,
      [&](size_t i, size_t) { return buffers[i]; }, digests);
}

Sha256LaneStates::Sha256LaneStates() {
  for (size_t lane = 0; lane < kSha256Lanes; ++lane) Set(lane, rkora::kSha256Initial);
}

void Sha256LaneStates::Set(size_t lane, const rkora::Sha256State& state) {
  for (size_t w = 0; w < 8; ++w) words_[w][lane] = state[w];
}

rkora::Sha256State Sha256LaneStates::Get(size_t lane) const {
  rkora::Sha256State state;
  for (size_t w = 0; w < 8; ++w) state[w] = words_[w][lane];
  return state;
}

RKS_LANES void Sha256LaneStates::Compress(const std::array<const uint8_t*, kSha256Lanes>& blocks,
                                          size_t count) {
  int64_t lanes[kSha256Lanes];
  for (size_t i = 0; i < kSha256Lanes; ++i) lanes[i] = reinterpret_cast<int64_t>(blocks[i]);
  __m512i state[8];
  for (size_t w = 0; w < 8; ++w) state[w] = _mm512_load_si512(words_[w]);
  for (size_t block = 0; block < count; ++block) {
    CompressBlock(state, lanes, static_cast<int64_t>(block * 64));
  }
  for (size_t w = 0; w < 8; ++w) _mm512_store_si512(words_[w], state[w]);
}

void Sha256LanesOfPieces(std::span<const uint8_t* const* const> pieces, size_t pieceSize,
                         size_t length, std::span<Sha256Digest> digests) {
  if (pieces.empty()) return;
  HashLanes(
      std::min(pieces.size(), kSha256Lanes), length, pieceSize,
      [&](size_t i, size_t k) { return pieces[i][k]; }, digests);
}

}  // namespace rkora::headless
