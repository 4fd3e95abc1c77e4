#include "platform/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace rkora {

bool ByteReader::ReadU8(uint8_t& value) {
  uint8_t b = 0;
  if (Read(&b, 1) != 1) return false;
  value = b;
  return true;
}

bool ByteReader::ReadU16(uint16_t& value) {
  uint8_t b[2];
  if (Read(b, 2) != 2) return false;
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ByteReader::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (Read(b, 4) != 4) return false;
  value = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  return true;
}

size_t MemoryReader::Read(uint8_t* out, size_t n) {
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

std::unique_ptr<FileReader> FileReader::Open(const std::string& path) {
  // Only an existing regular file will do: a directory or a device is "not there" for a loader.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == static_cast<uintmax_t>(-1)) {
    std::fclose(file);
    return nullptr;
  }
  return std::unique_ptr<FileReader>(new FileReader(file, size));
}

FileReader::~FileReader() {
  std::fclose(file_);
}

size_t FileReader::Read(uint8_t* out, size_t n) {
  // Bounded by the size found at open, so Remaining() stays true if the file grows meanwhile.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(n, Remaining()));
  if (wanted == 0) return 0;
  const size_t got = std::fread(out, 1, wanted, file_);
  position_ += got;
  return got;
}

uint64_t FileReader::Skip(uint64_t n) {
  uint64_t count = std::min(n, Remaining());
  // fseek takes a long; step in pieces that fit it.
  uint64_t left = count;
  while (left > 0) {
    const uint64_t step = std::min<uint64_t>(left, std::numeric_limits<long>::max());
    if (std::fseek(file_, static_cast<long>(step), SEEK_CUR) != 0) {
      count -= left;
      break;
    }
    left -= step;
  }
  position_ += count;
  return count;
}

}  // namespace rkora
