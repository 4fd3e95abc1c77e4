// Text in code page 932, the Japanese Windows encoding that scenario files of this kind use for
// their comments and names, converted by the C library's iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rks {

// The text as UTF-8; nothing when the bytes are not valid code page 932.
std::optional<std::string> DecodeCodePage932(std::string_view bytes);

// UTF-8 text as code page 932; nothing when it is not valid UTF-8 or holds a character that code
// page 932 does not have.
std::optional<std::string> EncodeCodePage932(std::string_view text);

}  // namespace rks
