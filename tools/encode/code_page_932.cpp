#include "tools/encode/code_page_932.h"

#include <iconv.h>

#include <cerrno>

namespace rks {
namespace {

std::optional<std::string> Convert(const char* to, const char* from, std::string_view in) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buffer[256];
  char* source = const_cast<char*>(in.data());
  size_t sourceLeft = in.size();
  bool ok = true;
  // The final call with no input flushes any shift state the conversion holds.
  for (bool flushing = false;;) {
    char* target = buffer;
    size_t targetLeft = sizeof buffer;
    const size_t result = flushing ? iconv(cd, nullptr, nullptr, &target, &targetLeft)
                                   : iconv(cd, &source, &sourceLeft, &target, &targetLeft);
    out.append(buffer, size_t(target - buffer));
    if (result != size_t(-1)) {
      if (flushing) break;
      flushing = true;
    } else if (errno != E2BIG) {
      ok = false;  // an invalid or incomplete sequence, or a character the target lacks
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> DecodeCodePage932(std::string_view bytes) {
  return Convert("UTF-8", "CP932", bytes);
}

std::optional<std::string> EncodeCodePage932(std::string_view text) {
  return Convert("CP932", "UTF-8", text);
}

}  // namespace rks
