// Text in code page 932 (Shift JIS as Windows extends it), the Japanese Windows encoding that
// scenario files use for their scripts, comments and names, converted to and from UTF-8 by the C
// library's iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rkora::text {

// A decoder from code page 932 to UTF-8 that keeps its conversion open, so that a caller that
// decodes many short pieces (each line of a script) opens it once.
class CodePage932Decoder {
 public:
  CodePage932Decoder();
  ~CodePage932Decoder();
  CodePage932Decoder(const CodePage932Decoder&) = delete;
  CodePage932Decoder& operator=(const CodePage932Decoder&) = delete;

  // Whether iconv knows code page 932 on this system.
  bool available() const { return available_; }

  // The bytes as UTF-8; nothing when they are not valid code page 932 (an invalid sequence or one
  // cut short) or the system cannot decode it.
  std::optional<std::string> Decode(std::string_view bytes) const;
  // For display: the decoded text, else each byte as the Latin-1 character of its value (in
  // UTF-8), so that nothing is ever hidden.
  std::string Display(std::string_view bytes) const;

 private:
  void* converter_;  // an iconv_t
  bool available_ = false;
};

// The text as UTF-8; nothing when the bytes are not valid code page 932.
std::optional<std::string> DecodeCodePage932(std::string_view bytes);

// UTF-8 text as code page 932; nothing when it is not valid UTF-8 or holds a character that code
// page 932 does not have.
std::optional<std::string> EncodeCodePage932(std::string_view text);

}  // namespace rkora::text
