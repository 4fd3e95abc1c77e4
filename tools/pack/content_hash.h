// SHA-256 as lower-case hex, the manifest's way to tell an edited file from one left alone.
#pragma once

#include <string>
#include <string_view>

namespace rks {

std::string Sha256Hex(std::string_view bytes);

}  // namespace rks
