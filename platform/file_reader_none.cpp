// For a host without a file system (the browser player): scenarios reach the engine as bytes
// through MemoryReader, and a path names nothing that can be opened.
#include "platform/byte_reader.h"

namespace rkora {

std::unique_ptr<FileReader> FileReader::Open(const std::string&) {
  return nullptr;
}

FileReader::~FileReader() {
  (void)file_;  // never opened here
}

size_t FileReader::Read(uint8_t*, size_t) {
  return 0;
}

uint64_t FileReader::Skip(uint64_t) {
  return 0;
}

}  // namespace rkora
