/*
 * Appends fields to a byte vector and reads them back in the same order, low byte first whatever
 * the machine's byte order. Reads go through Take, which clears ok_ at the first shortfall, so a
 * caller can read a whole record and test ok() once.
 */
#include "driver/binary_form.h"

#include <algorithm>
#include <cstring>

namespace rkora::binary_form {

void Writer::Little(uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Writer::Varint(uint64_t value) {
  // 300 becomes 0xAC 0x02: the low seven bits with the top bit set, then the remaining 2.
  while (value >= 0x80) {
    bytes.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<uint8_t>(value));
}

void Writer::String(std::string_view text) {
  Varint(text.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
}

bool Reader::Take(size_t n) {
  // Compares with the bytes left instead of computing at_ + n, which a huge n could wrap around.
  if (!ok_ || bytes_.size() - at_ < n) {
    ok_ = false;
    return false;
  }
  return true;
}

uint64_t Reader::Little(int size) {
  if (!Take(static_cast<size_t>(size))) return 0;
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= uint64_t{bytes_[at_ + i]} << (8 * i);
  at_ += static_cast<size_t>(size);
  return value;
}

uint64_t Reader::Varint() {
  uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (!Take(1)) return 0;
    const uint8_t byte = bytes_[at_++];
    value |= uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
  ok_ = false;  // more than ten bytes: no number of ours
  return 0;
}

void Reader::Bytes(std::span<uint8_t> out) {
  if (!Take(out.size())) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    return;
  }
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + at_, out.size());
  at_ += out.size();
}

std::string Reader::String(size_t maxLength) {
  const uint64_t length = Varint();
  // Checked before the narrowing to size_t and the allocation, so a corrupt length reserves no
  // memory.
  if (length > maxLength) ok_ = false;
  if (!ok_ || !Take(static_cast<size_t>(length))) return {};
  std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<size_t>(length));
  at_ += static_cast<size_t>(length);
  return text;
}

}  // namespace rkora::binary_form
