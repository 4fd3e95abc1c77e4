/*
 * Converts bytes to printable ASCII and back, with a strict reader that gives up at the first
 * character or escape it does not know.
 */
#include "tools/pack/escaped_bytes.h"

namespace rks {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EscapeBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and give a wrong index into
    // kHex.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (b >= 0x20 && b <= 0x7E) {
      text += c;
    } else {
      text += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    }
  }
  return text;
}

std::optional<std::string> UnescapeBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Raw control and non-ASCII bytes are refused, since EscapeBytes writes them as escapes.
    if (b < 0x20 || b > 0x7E) return std::nullopt;
    if (text[i] != '\\') {
      bytes += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      // The bound refuses a cut-off escape such as \x4. Capital digits are accepted too, though
      // EscapeBytes writes small ones.
      i += 1;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      bytes += char(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace rks
