// Input files checked before they are read: a file that is not there, a folder, a device or a
// pipe (/dev/zero never ends), or a file larger than what it can become is refused with the
// system's reason, before a byte is read.
#pragma once

#include <cstdint>
#include <string>

namespace rks {

// The largest input that can become part of a scenario: a section's size is a 32-bit field.
inline constexpr uint64_t kLargestInput = UINT32_MAX;

// True when `path` is a regular file of at most `largest` bytes. Otherwise false and `error`:
// "No such file or directory", "not a regular file", "N bytes, more than the M it can hold".
bool CheckInputFile(const std::string& path, uint64_t largest, std::string& error);

// The whole file, after CheckInputFile.
bool ReadInputFile(const std::string& path, uint64_t largest, std::string& bytes,
                   std::string& error);

}  // namespace rks
