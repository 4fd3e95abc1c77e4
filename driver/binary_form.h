// Little-endian fields and variable-length numbers, written to and read from byte vectors: the
// binary forms of snapshots and recordings.
//
// A varint holds 7 bits per byte, low bits first, the top bit set on every byte but the last. A
// zigzag number maps signed to unsigned (0, -1, 1, -2, ... to 0, 1, 2, 3, ...) so that small
// differences of either sign stay short.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rkora::binary_form {

class Writer {
 public:
  void U8(uint8_t value) { bytes.push_back(value); }
  void U16(uint16_t value) { Little(value, 2); }
  void U32(uint32_t value) { Little(value, 4); }
  void U64(uint64_t value) { Little(value, 8); }
  void Varint(uint64_t value);
  void Zigzag(int64_t value) {
    Varint(static_cast<uint64_t>(value) << 1 ^ static_cast<uint64_t>(value >> 63));
  }
  void Bytes(std::span<const uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  // A varint length, then the bytes.
  void String(std::string_view text);

  std::vector<uint8_t> bytes;

 private:
  void Little(uint64_t value, int size);
};

// Reads fields in order; past the end of the bytes, or at a malformed varint, every read gives 0
// and ok() turns false for good.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
  uint64_t U64() { return Little(8); }
  uint64_t Varint();
  int64_t Zigzag() {
    const uint64_t raw = Varint();
    return static_cast<int64_t>(raw >> 1 ^ (~(raw & 1) + 1));
  }
  // `out.size()` bytes.
  void Bytes(std::span<uint8_t> out);
  // A String as Writer::String wrote it, of at most maxLength bytes.
  std::string String(size_t maxLength);

  // Marks the bytes as malformed (a count out of bounds, say).
  void Fail() { ok_ = false; }
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == bytes_.size(); }
  size_t position() const { return at_; }

 private:
  uint64_t Little(int size);
  bool Take(size_t n);

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace rkora::binary_form
