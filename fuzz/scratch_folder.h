// A folder of its own for a fuzz target's files, removed when the process exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace rkora::fuzz {

// Makes /dev/shm/NAME-XXXXXX (in memory) where that file system exists, else /tmp/NAME-XXXXXX;
// aborts when neither can be made. Call it once, from LLVMFuzzerInitialize.
inline const std::string& MakeScratchFolder(const std::string& name) {
  static std::string folder;
  std::string inMemory = "/dev/shm/" + name + "-XXXXXX", onDisk = "/tmp/" + name + "-XXXXXX";
  const char* made = mkdtemp(inMemory.data());
  if (made == nullptr) made = mkdtemp(onDisk.data());
  if (made == nullptr) std::abort();
  folder = made;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return folder;
}

}  // namespace rkora::fuzz
