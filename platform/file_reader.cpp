// Reading a scenario from the file system: the disk side of the byte readers.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/byte_reader.h"

namespace rkora {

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
