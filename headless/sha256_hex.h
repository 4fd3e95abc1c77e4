// SHA-256 as the trace writes it: 64 lower-case hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rkora::headless {

// The SHA-256 of `size` bytes at `data`, in lower-case hex (a HexDigest for the trace's lines).
std::string Sha256Hex(const uint8_t* data, size_t size);

}  // namespace rkora::headless
