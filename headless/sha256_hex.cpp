/*
 * Hashes a byte buffer with one call to OpenSSL's EVP interface and passes the raw digest to
 * HexDigest.
 */
#include "headless/sha256_hex.h"

#include <openssl/evp.h>

#include "driver/sha256.h"

namespace rkora::headless {

std::string Sha256Hex(const uint8_t* data, size_t size) {
  rkora::Sha256Digest digest{};
  unsigned int length = 0;
  EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr);
  return rkora::HexDigest(digest);
}

}  // namespace rkora::headless
