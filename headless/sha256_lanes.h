// SHA-256 of up to 16 buffers of one length at once, one buffer per 32-bit lane of the AVX-512
// registers. A trace hashes thousands of 384000-byte frames, all of the same length, and a
// single SHA-256 stream runs at a fraction of what the lanes give together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/sha256.h"

namespace rkora::headless {

using Sha256Digest = std::array<uint8_t, 32>;

inline constexpr size_t kSha256Lanes = 16;

// True when this processor can run Sha256Lanes (AVX-512 F and BW).
bool Sha256LanesAvailable();

// digests[i] := SHA-256 of the `length` bytes at buffers[i], for up to 16 buffers. Call only when
// Sha256LanesAvailable().
void Sha256Lanes(std::span<const uint8_t* const> buffers, size_t length,
                 std::span<Sha256Digest> digests);

// The same for buffers held in pieces, so that a buffer can share its unchanged pieces with
// another: pieces[i][k] is the k-th piece of buffer i, `pieceSize` bytes (a multiple of 64), and
// the buffers are `length` bytes long (their last piece may be shorter).
void Sha256LanesOfPieces(std::span<const uint8_t* const* const> pieces, size_t pieceSize,
                         size_t length, std::span<Sha256Digest> digests);

// Sixteen SHA-256 states that go on together, each over blocks of its own. A lane can be given a
// state and read back between calls, so that messages hashed from a state partway through, or
// of different lengths, share the lanes: a lane that is done takes another message while the
// others go on. Call only when Sha256LanesAvailable().
class Sha256LaneStates {
 public:
  Sha256LaneStates();  // every lane at the initial state
  void Set(size_t lane, const rkora::Sha256State& state);
  rkora::Sha256State Get(size_t lane) const;
  // Lane i hashes the `count` 64-byte blocks at blocks[i].
  void Compress(const std::array<const uint8_t*, kSha256Lanes>& blocks, size_t count);

 private:
  alignas(64) uint32_t words_[8][kSha256Lanes]{};  // word w of lane i at words_[w][i]
};

}  // namespace rkora::headless
