// Bounded, forward-only reading of a scenario file, from disk or from memory.
//
// Readers never hand out bytes they did not read: a short read returns how many bytes arrived.
// Remaining() tells how much the source still holds, so that a length field claiming more than
// the file can provide never makes a loader allocate more than the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace rkora {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to n bytes; returns the number read (less at the end of the source).
  virtual size_t Read(uint8_t* out, size_t n) = 0;
  // Skips up to n bytes; returns the number skipped.
  virtual uint64_t Skip(uint64_t n) = 0;
  // Bytes left between the position and the end of the source.
  virtual uint64_t Remaining() const = 0;

  // Little-endian fields. A short read yields false and leaves `value` untouched.
  bool ReadU8(uint8_t& value);
  bool ReadU16(uint16_t& value);
  bool ReadU32(uint32_t& value);
};

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* out, size_t n) override;
  uint64_t Skip(uint64_t n) override;
  uint64_t Remaining() const override { return bytes_.size() - position_; }
  size_t position() const { return position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

class FileReader final : public ByteReader {
 public:
  // Opens an existing file for reading; nullptr when it cannot be opened.
  static std::unique_ptr<FileReader> Open(const std::string& path);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  size_t Read(uint8_t* out, size_t n) override;
  uint64_t Skip(uint64_t n) override;
  uint64_t Remaining() const override { return size_ - position_; }

 private:
  FileReader(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  std::FILE* file_;
  uint64_t size_;
  uint64_t position_ = 0;
};

}  // namespace rkora
