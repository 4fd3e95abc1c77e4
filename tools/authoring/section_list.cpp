#include "tools/authoring/section_list.h"

namespace rks {
namespace {

class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text) {}

  size_t pos = 0;

  bool AtEnd() const { return pos >= text_.size(); }
  char At(size_t p) const { return p < text_.size() ? text_[p] : '\0'; }
  bool AfterLineEnd() const { return pos >= 2 && text_[pos - 2] == '\r' && text_[pos - 1] == '\n'; }

  // Passes over anything up to the next '-' or digit, then the sign and the digits.
  void SkipNumber() {
    while (!AtEnd() && At(pos) != '-' && !IsDigit(At(pos))) ++pos;
    if (At(pos) == '-') ++pos;
    while (!AtEnd() && IsDigit(At(pos))) ++pos;
  }
  // To the start of the next line (nothing moves when already at a line start).
  bool NextLine() {
    while (!AfterLineEnd()) {
      if (AtEnd()) return false;
      ++pos;
    }
    return true;
  }
  // To the next line that begins with '.'.
  bool NextDotLine() {
    while (!(AfterLineEnd() && At(pos) == '.')) {
      if (AtEnd()) return false;
      ++pos;
    }
    return true;
  }
  // Moves on by one, then until the three characters before are ".\r\n".
  bool PastClosingLine() {
    ++pos;
    while (
        !(pos >= 3 && text_[pos - 3] == '.' && text_[pos - 2] == '\r' && text_[pos - 1] == '\n')) {
      if (AtEnd()) return false;
      ++pos;
    }
    return true;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  std::string_view text_;
};

}  // namespace

bool ReadSectionList(std::string_view script, SectionList& list, std::string& error) {
  list = SectionList{};
  if (script.substr(0, 5) != "RKORA") {
    error = "the script does not begin with \"RKORA\"";
    return false;
  }
  Scan scan(script);
  scan.pos = 5;
  scan.SkipNumber();
  scan.SkipNumber();
  if (!scan.NextLine() || !scan.NextDotLine()) {
    error =
        "the script has no section list (no line that begins with '.'; lines must end with CR LF)";
    return false;
  }
  if (scan.At(scan.pos + 1) == '\r') {
    ++scan.pos;
  } else {
    scan.SkipNumber();
  }
  if (!scan.NextLine()) {
    error = "the section list does not end";
    return false;
  }
  while (scan.At(scan.pos) != '.') {
    while (scan.At(scan.pos) != '.') {
      if (scan.AtEnd()) {
        error = "the section list does not end with a line \".\"";
        return false;
      }
      ++scan.pos;
    }
    const std::string_view ext = script.substr(scan.pos + 1, 3);
    if (ext == "nak" || ext == "NAK") list.banks.push_back(BankKind::kImage);
    if (ext == "pkn" || ext == "PKN") list.banks.push_back(BankKind::kSound);
    if (!scan.NextLine()) {
      error = "the section list does not end with a line \".\"";
      return false;
    }
  }
  if (!scan.PastClosingLine() || !scan.PastClosingLine()) {
    error = "the section list is not followed by its two closing lines \".\"";
    return false;
  }
  list.bodyOffset = scan.pos;
  return true;
}

}  // namespace rks
