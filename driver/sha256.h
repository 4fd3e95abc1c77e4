// SHA-256 in portable C++, for what the driver identifies by its bytes: the scenario a snapshot
// or a recording belongs to. (The trace's frame hashes use faster code in headless/; the driver
// is built for every host, the browser's included, and hashes a file once per load.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace rkora {

using Sha256Digest = std::array<uint8_t, 32>;

// The algorithm's constants: the first state, and the word added in each of the 64 rounds.
inline constexpr std::array<uint32_t, 8> kSha256Initial = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
inline constexpr std::array<uint32_t, 64> kSha256Round = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The eight words of the state between blocks.
using Sha256State = std::array<uint32_t, 8>;
// One 64-byte block into the state: the algorithm's compression function.
void Sha256Compress(Sha256State& state, const uint8_t* block);
// The digest of the state after the last block (the padding included).
Sha256Digest Sha256DigestOf(const Sha256State& state);

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> bytes);
  // The digest of everything given; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  Sha256State state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;  // bytes waiting in buffer_ for a whole block
  uint64_t length_ = 0;  // bytes given so far
};

Sha256Digest Sha256Of(std::span<const uint8_t> bytes);
// Lower-case hex, 64 characters.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace rkora
