/*
 * Maps a regular file for reading through open, fstat and mmap, hands its pages back to the system
 * piece by piece, and unmaps it when the object ends.
 */
#include "tools/pack/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace rks {

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

void MappedFile::Release(std::string_view part) const {
  if (data_ == nullptr || part.empty()) return;
  static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(part.data());
  const auto end = begin + part.size();
  const auto mapped = reinterpret_cast<uintptr_t>(data_);
  if (begin < mapped || end > mapped + size_) return;  // not of this file
  // Rounds inwards, so that pages shared with neighbouring bytes stay: with 4096-byte pages, bytes
  // 100 to 10000 give up only 4096 to 8192, and a part shorter than a page gives up nothing.
  const uintptr_t from = (begin + page - 1) / page * page, to = end / page * page;
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

bool MappedFile::Open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  size_ = static_cast<size_t>(status.st_size);
  // mmap refuses a length of zero, so an empty file keeps a null data_, which the destructor and
  // Release pass over.
  if (size_ != 0) {
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      error = std::strerror(errno);
      ::close(fd);
      size_ = 0;
      return false;
    }
    data_ = data;
    // Read once from start to end, mostly.
    ::madvise(data_, size_, MADV_SEQUENTIAL);
  }
  ::close(fd);
  return true;
}

}  // namespace rks
