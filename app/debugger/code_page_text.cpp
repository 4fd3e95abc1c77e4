/*
 * Turns script bytes into a QString through one iconv converter, opened in the constructor and
 * closed in the destructor. Decode() reports failure as a null string, and Display() relies on
 * that to fall back to Latin-1. The converter carries state between calls, so Decode() resets it
 * first even though it is const.
 */
#include "app/debugger/code_page_text.h"

#include <iconv.h>

#include <vector>

namespace rkora::app {

namespace {

iconv_t Converter(void* handle) {
  return static_cast<iconv_t>(handle);
}

}  // namespace

CodePageText::CodePageText() : converter_(iconv_open("UTF-8", "CP932")) {
  // iconv_open reports failure as (iconv_t)-1 and not as null; the destructor must not close that
  // value.
  available_ = Converter(converter_) != reinterpret_cast<iconv_t>(-1);
}

CodePageText::~CodePageText() {
  if (available_) iconv_close(Converter(converter_));
}

QString CodePageText::Decode(const uint8_t* bytes, size_t length) const {
  if (!available_) return QString();
  // Non-null on purpose: Display() takes a null string for a failed decoding.
  if (length == 0) return QString(QStringLiteral(""));
  // Every character of code page 932 takes at most three bytes of UTF-8 per byte of its own.
  std::vector<char> out(length * 3 + 4);
  // iconv's parameter is not const, but it only moves the pointer and leaves the input bytes
  // alone.
  char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
  size_t inLeft = length;
  char* to = out.data();
  size_t outLeft = out.size();
  iconv(Converter(converter_), nullptr, nullptr, nullptr, nullptr);  // a fresh start
  const size_t result = iconv(Converter(converter_), &in, &inLeft, &to, &outLeft);
  // An invalid or cut-off character fails the whole text; the part converted up to there is
  // dropped.
  if (result == static_cast<size_t>(-1) || inLeft != 0) return QString();
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(to - out.data()));
}

QString CodePageText::Display(const uint8_t* bytes, size_t length) const {
  const QString decoded = Decode(bytes, length);
  if (!decoded.isNull()) return decoded;
  return QString::fromLatin1(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
}

}  // namespace rkora::app
