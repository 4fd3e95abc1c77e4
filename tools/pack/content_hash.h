// SHA-256 as lower-case hex, the manifest's way to tell an edited file from one left alone.
#pragma once

#include <string>
#include <string_view>

namespace rks {

std::string Sha256Hex(std::string_view bytes);

// The same over bytes handed in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(std::string_view bytes);
  std::string Hex();

 private:
  void* context_;  // EVP_MD_CTX
};

}  // namespace rks
