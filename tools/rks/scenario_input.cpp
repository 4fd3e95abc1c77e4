/*
 * Checks a scenario before it runs and then hands out readers for it. Prepare must succeed before
 * Open is called: it settles whether the source is a file or standard input, and in the second
 * case fills the buffer that each later reader starts from. A named file is only tested, and is
 * opened anew by each Open.
 */
#include "tools/rks/scenario_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rks {

bool ScenarioInput::Prepare(const std::string& path, std::string& error) {
  path_ = path;
  standardInput_ = path == "-";
  if (standardInput_) {
    bytes_.clear();
    uint8_t chunk[1 << 16];
    for (;;) {
      const size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
      bytes_.insert(bytes_.end(), chunk, chunk + got);
      // Tested after each chunk of 65536 bytes, so the buffer passes the limit by at most one
      // chunk. Exactly 256 MiB is still accepted.
      if (bytes_.size() > kMostStandardInput) {
        error = "-: standard input holds more than " + std::to_string(kMostStandardInput >> 20) +
                " MiB, more than rks reads from it (name the file instead)";
        return false;
      }
      // fread gives less than it was asked for only at the end or on an error; ferror below tells
      // the two apart.
      if (got < sizeof chunk) break;
    }
    if (std::ferror(stdin)) {
      error = std::string("-: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = path + ": " + std::strerror(EISDIR);
    return false;
  }
  // Comes before fopen, since opening a named pipe that has no writer would block.
  if (!S_ISREG(status.st_mode)) {
    error = path + ": not a regular file (give \"-\" and redirect it to read a pipe or device)";
    return false;
  }
  // stat succeeds without read permission on the file, so only a trial opening shows whether it
  // can be read.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  return true;
}

std::unique_ptr<rkora::ByteReader> ScenarioInput::Open() const {
  if (standardInput_) return std::make_unique<rkora::MemoryReader>(bytes_);
  return rkora::FileReader::Open(path_);
}

}  // namespace rks
