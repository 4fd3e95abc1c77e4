/*
 * Computes SHA-256 digests, either piecewise through the Sha256 class or in one go with Sha256Of.
 * Update feeds whole 64-byte blocks to Sha256Compress and keeps the remainder in buffer_, so fewer
 * than 64 bytes wait there between calls. Finish sends the padding through Update as well, which
 * completes the last block, and so it must come last and only once.
 */
#include "driver/sha256.h"

#include <bit>
#include <cstring>

namespace rkora {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

void Sha256Compress(Sha256State& state, const uint8_t* block) {
  std::array<uint32_t, 64> w;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled next
  for (int i = 0; i < 16; ++i) w[i] = BigEndian32(block + 4 * i);
  // Each word needs the ones 2, 7, 15 and 16 places before it, so the table is filled upwards.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const uint32_t choose = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + choose + kSha256Round[i] + w[i];
    const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + majority;
    // Shifted from h down, so that each variable takes its neighbour's old value; e needs d before
    // d is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

Sha256Digest Sha256DigestOf(const Sha256State& state) {
  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state[i] >> (24 - 8 * j));
  }
  return digest;
}

Sha256::Sha256() : state_(kSha256Initial) {}

void Sha256::Update(std::span<const uint8_t> bytes) {
  // An empty span may have a null pointer, which must not reach memcpy.
  if (bytes.empty()) return;
  length_ += bytes.size();
  size_t at = 0;
  if (buffered_ > 0) {
    // Tops up the waiting block first. With 10 bytes waiting and 100 given, 54 complete the block
    // and the other 46 wait in turn.
    const size_t take = std::min(bytes.size(), 64 - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes.data(), take);
    buffered_ += take;
    at = take;
    if (buffered_ < 64) return;
    Sha256Compress(state_, buffer_.data());
    buffered_ = 0;
  }
  for (; bytes.size() - at >= 64; at += 64) Sha256Compress(state_, bytes.data() + at);
  std::memcpy(buffer_.data(), bytes.data() + at, bytes.size() - at);
  buffered_ = bytes.size() - at;
}

Sha256Digest Sha256::Finish() {
  // Taken before the Update below, which adds the padding to length_.
  const uint64_t bits = length_ * 8;
  // A 1 bit, zeros up to 56 bytes of the last block, then the length in bits, big-endian.
  std::array<uint8_t, 72> tail{};
  tail[0] = 0x80;
  // Where the length begins in the tail, the 0x80 byte counted. With 3 bytes waiting it is 53,
  // giving a tail of 61 and one full block; with 60 it is 60, and the padding runs into a second
  // block. The longest tail, at 56 waiting, is 72 bytes.
  const size_t zeros = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) tail[zeros + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(std::span(tail.data(), zeros + 8));
  return Sha256DigestOf(state_);
}

Sha256Digest Sha256Of(std::span<const uint8_t> bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Finish();
}

std::string HexDigest(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace rkora
