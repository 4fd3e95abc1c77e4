// Output files written safely: to a temporary name of their own beside the destination, created
// with O_EXCL (so a link planted under that name is never followed), then renamed over the
// destination once complete. A reader never sees half a file, a failed write leaves the earlier
// file in place, and a link planted at the destination is replaced, never written through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace rks {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~ReplacingFile();

  // Creates the temporary file for `path`. False and `error` (the system's reason) otherwise.
  bool Open(const std::string& path, std::string& error);
  // The temporary file, open for writing.
  std::FILE* stream() const { return stream_; }
  int descriptor() const;
  // Its name, for writers that open files by name (FFmpeg's).
  const std::string& temporaryPath() const { return temporary_; }
  // Flushes and closes the temporary file and renames it to the destination. False and `error`
  // when a write failed on the way or the rename did.
  bool Commit(std::string& error);

 private:
  std::string path_, temporary_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// The whole of `bytes` as the file `path`, through a ReplacingFile. Errors read "cannot write:
// REASON".
bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes,
                        std::string& error);

}  // namespace rks
