/*
 * Builds an output file under a temporary name and moves it into place by rename. Open creates the
 * temporary file, the caller writes to its stream, and Commit flushes, closes and renames, in that
 * order. Whatever stage is reached, the destructor uses stream_, temporary_ and committed_ to
 * decide what is left to close or delete.
 */
#include "tools/encode/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace rks {

namespace {

std::string SystemReason() {
  return std::strerror(errno);
}

// The permissions a new file gets from the umask, as open(..., 0666) would give.
mode_t NewFileMode() {
  // The umask can only be read by setting it, so the next line puts the old value back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A umask of 022 gives 0644; mkstemp alone would leave the file readable by its owner only.
  return 0666 & ~mask;
}

}  // namespace

ReplacingFile::~ReplacingFile() {
  // Commit sets stream_ to null after closing, so the file is not closed twice.
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacingFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  const std::filesystem::path destination(path);
  const std::filesystem::path folder =
      destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  // A hidden name beside the destination, so that the rename stays on one file system.
  std::string pattern = (folder / ("." + destination.filename().string() + ".XXXXXX")).string();
  // mkstemp writes the chosen name over the X characters, so it needs a writable, terminated
  // buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());  // O_CREAT | O_EXCL: never through a link
  if (fd < 0) {
    error = "cannot write: " + SystemReason();
    return false;
  }
  // Stored before the later steps, so the destructor removes the file even if fdopen fails.
  temporary_.assign(name.data());
  ::fchmod(fd, NewFileMode());
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    error = "cannot write: " + SystemReason();
    ::close(fd);
    return false;
  }
  return true;
}

int ReplacingFile::descriptor() const {
  return stream_ != nullptr ? ::fileno(stream_) : -1;
}

bool ReplacingFile::Commit(std::string& error) {
  if (stream_ == nullptr) {
    error = "cannot write: the file is not open";
    return false;
  }
  errno = 0;
  // ferror catches a write that failed earlier, which a successful fflush would hide.
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  // Saved at once because fclose may change errno. If no reason was recorded, EIO is reported.
  const int flushReason = errno;
  const bool closed = std::fclose(stream_) == 0;
  const int closeReason = errno;
  stream_ = nullptr;
  if (!flushed || !closed) {
    const int reason = !flushed ? flushReason : closeReason;
    error = std::string("cannot write: ") + std::strerror(reason != 0 ? reason : EIO);
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = "cannot write: " + SystemReason();
    return false;
  }
  committed_ = true;
  return true;
}

bool WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes,
                        std::string& error) {
  ReplacingFile file;
  if (!file.Open(path, error)) return false;
  // An empty span may have a null pointer, so nothing is written and an empty file is committed.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    error = "cannot write: " + SystemReason();
    return false;
  }
  return file.Commit(error);
}

}  // namespace rks
