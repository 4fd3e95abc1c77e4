// Script bytes as text for display. Scenario scripts were written in code page 932 (Shift JIS
// as Windows extends it); glibc's iconv decodes it. A line that does not decode is shown byte
// for byte (each byte as the Latin-1 character of its value), so that nothing is ever hidden.
#pragma once

#include <QtCore/QString>
#include <cstddef>
#include <cstdint>

namespace rkora::app {

class CodePageText {
 public:
  CodePageText();
  ~CodePageText();
  CodePageText(const CodePageText&) = delete;
  CodePageText& operator=(const CodePageText&) = delete;

  // Whether iconv knows code page 932 on this system.
  bool available() const { return available_; }

  // The bytes decoded from code page 932, or nothing (a null QString) when they do not decode.
  QString Decode(const uint8_t* bytes, size_t length) const;
  // For display: the decoded text, else the bytes as Latin-1.
  QString Display(const uint8_t* bytes, size_t length) const;

 private:
  void* converter_;  // an iconv_t
  bool available_ = false;
};

}  // namespace rkora::app
