/*
 * Builds the little-endian field reads on the virtual Read, and serves memory by advancing
 * position_ through a span.
 */
#include "platform/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace rkora {

bool ByteReader::ReadU8(uint8_t& value) {
  uint8_t b = 0;
  if (Read(&b, 1) != 1) return false;
  value = b;
  return true;
}

bool ByteReader::ReadU16(uint16_t& value) {
  uint8_t b[2];
  // A failed read still consumes what it got: with one byte left, that byte is gone.
  if (Read(b, 2) != 2) return false;
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ByteReader::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (Read(b, 4) != 4) return false;
  // Widening before the shift keeps a top byte of 0x80 or more out of int's sign bit.
  value = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  return true;
}

size_t MemoryReader::Read(uint8_t* out, size_t n) {
  // position_ never exceeds the size, so this cannot wrap.
  const size_t count = std::min(n, bytes_.size() - position_);
  if (count > 0) std::memcpy(out, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

uint64_t MemoryReader::Skip(uint64_t n) {
  const uint64_t count = std::min<uint64_t>(n, bytes_.size() - position_);
  position_ += static_cast<size_t>(count);
  return count;
}

}  // namespace rkora
