/*
 * Refuses unsuitable paths from their metadata, then reads accepted files in chunks under the same
 * size limit. Errors carry the reason without the path.
 */
#include "tools/encode/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rks {

// stat follows symbolic links, so a link to a regular file passes.
bool CheckInputFile(const std::string& path, uint64_t largest, std::string& error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "not a regular file";
    return false;
  }
  // A file of exactly `largest` bytes passes.
  if (static_cast<uint64_t>(status.st_size) > largest) {
    error = std::to_string(status.st_size) + " bytes, more than the " + std::to_string(largest) +
            " it can hold";
    return false;
  }
  return true;
}

// `bytes` is untouched if the check or the open fails, but holds partial data after a later
// failure.
bool ReadInputFile(const std::string& path, uint64_t largest, std::string& bytes,
                   std::string& error) {
  if (!CheckInputFile(path, largest, error)) return false;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  char chunk[1 << 16];
  // Checking after each 65536-byte chunk limits the overshoot to one chunk.
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
    bytes.append(chunk, got);
    // A file that grew after the check is still held to the bound.
    if (bytes.size() > largest) {
      error = "more than the " + std::to_string(largest) + " bytes it can hold";
      return false;
    }
  }
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  if (std::ferror(file.get())) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace rks
