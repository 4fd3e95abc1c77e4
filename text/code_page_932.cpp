#include "text/code_page_932.h"

#include <iconv.h>

#include <cerrno>
#include <utility>

namespace rkora::text {
namespace {

constexpr const char* kCodePage932 = "CP932";
constexpr const char* kUtf8 = "UTF-8";

iconv_t Converter(void* handle) {
  return static_cast<iconv_t>(handle);
}

bool Opened(iconv_t converter) {
  return converter != reinterpret_cast<iconv_t>(-1);
}

// The whole of `in` through `converter`, from a fresh start; nothing when some of it does not
// convert.
std::optional<std::string> Convert(iconv_t converter, std::string_view in) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // forget what an earlier call left
  std::string out;
  char buffer[256];
  char* source = const_cast<char*>(in.data());
  size_t sourceLeft = in.size();
  // The final call with no input flushes any shift state the conversion holds.
  for (bool flushing = false;;) {
    char* target = buffer;
    size_t targetLeft = sizeof buffer;
    const size_t result = flushing ? iconv(converter, nullptr, nullptr, &target, &targetLeft)
                                   : iconv(converter, &source, &sourceLeft, &target, &targetLeft);
    out.append(buffer, size_t(target - buffer));
    if (result != size_t(-1)) {
      if (flushing) return out;
      flushing = true;
    } else if (errno != E2BIG) {
      return std::nullopt;  // an invalid or incomplete sequence, or a character the target lacks
    }
  }
}

// A one-off conversion, for callers that convert now and then.
std::optional<std::string> ConvertOnce(const char* to, const char* from, std::string_view in) {
  const iconv_t converter = iconv_open(to, from);
  if (!Opened(converter)) return std::nullopt;
  std::optional<std::string> out = Convert(converter, in);
  iconv_close(converter);
  return out;
}

}  // namespace

CodePage932Decoder::CodePage932Decoder() : converter_(iconv_open(kUtf8, kCodePage932)) {
  available_ = Opened(Converter(converter_));
}

CodePage932Decoder::~CodePage932Decoder() {
  if (available_) iconv_close(Converter(converter_));
}

std::optional<std::string> CodePage932Decoder::Decode(std::string_view bytes) const {
  if (!available_) return std::nullopt;
  return Convert(Converter(converter_), bytes);
}

std::string CodePage932Decoder::Display(std::string_view bytes) const {
  if (std::optional<std::string> decoded = Decode(bytes)) return *std::move(decoded);
  std::string latin1;
  latin1.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      latin1 += c;
    } else {  // U+0080 to U+00FF take two bytes of UTF-8
      latin1 += static_cast<char>(0xC0 | (byte >> 6));
      latin1 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return latin1;
}

std::optional<std::string> DecodeCodePage932(std::string_view bytes) {
  return ConvertOnce(kUtf8, kCodePage932, bytes);
}

std::optional<std::string> EncodeCodePage932(std::string_view text) {
  return ConvertOnce(kCodePage932, kUtf8, text);
}

}  // namespace rkora::text
