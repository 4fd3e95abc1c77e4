// A file's bytes mapped into memory, read-only: extract and pack look at a whole scenario or
// record file without copying it to the heap, so that what they hold besides stays small.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rks {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps a regular file; false and the system's reason otherwise. An empty file maps to no
  // bytes.
  bool Open(const std::string& path, std::string& error);
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }
  // Lets the system drop the pages of `part` (a part of bytes()) that it has read, so that what
  // a pass over a large file has looked at does not stay counted against the process. They are
  // read again if looked at again.
  void Release(std::string_view part) const;

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace rks
