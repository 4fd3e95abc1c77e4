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

class Sha256 {
 public:
  Sha256();
  void Update(std::span<const uint8_t> bytes);
  // The digest of everything given; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;  // bytes waiting in buffer_ for a whole block
  uint64_t length_ = 0;  // bytes given so far
};

Sha256Digest Sha256Of(std::span<const uint8_t> bytes);
// Lower-case hex, 64 characters.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace rkora
