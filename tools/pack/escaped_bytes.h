// Bytes as printable ASCII text that gives back exactly the same bytes: how the manifest keeps
// comments, header bytes and other fields that are bytes, not text.
//
//   a printable ASCII character (0x20 to 0x7E) other than '\'   stands for itself
//   \\                                                           one backslash
//   \xHH                                                         the byte 0xHH (two hex digits)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rks {

std::string EscapeBytes(std::string_view bytes);

// The bytes back; nothing when the text is not of the form above.
std::optional<std::string> UnescapeBytes(std::string_view text);

}  // namespace rks
