#include "player/section_list.h"

#include "player/scenario_format.h"

namespace rkora {

using namespace scenario_format;

namespace {

// Cursor scans over the script text. Every test is bounded by the text: characters before the
// start or at or past the end never match.
class TextScan {
 public:
  explicit TextScan(std::string_view text) : text_(text) {}

  size_t cursor = 0;

  bool AtEnd() const { return cursor >= text_.size(); }
  bool CharIs(size_t at, char c) const { return at < text_.size() && text_[at] == c; }
  // The two characters before `at` are CR LF.
  bool LineStartAt(size_t at) const {
    return at >= 2 && CharIs(at - 2, '\r') && CharIs(at - 1, '\n');
  }
  // The three characters before `at` are '.', CR, LF.
  bool DotLineEndBefore(size_t at) const {
    return at >= 3 && CharIs(at - 3, '.') && LineStartAt(at);
  }

  // Unless `holds` is true at the cursor, moves the cursor forward one character at a time until
  // it is. The scan stops at the end of the text: false when the test never held.
  template <typename Test>
  bool AdvanceUntil(Test holds) {
    while (!holds(cursor)) {
      if (AtEnd()) return false;
      ++cursor;
    }
    return true;
  }
  bool ToNextLineStart() {
    return AdvanceUntil([this](size_t at) { return LineStartAt(at); });
  }

  // The extension after the cursor is `lower` or its upper-case form.
  bool ExtensionIs(std::string_view lower, std::string_view upper) const {
    const size_t at = cursor + 1;
    if (at + kExtensionSize > text_.size()) return false;
    const std::string_view extension = text_.substr(at, kExtensionSize);
    return extension == lower || extension == upper;
  }

  // The interpreter's number reading (ParseNumber), the same algorithm written out here for the
  // lines at the head of the script: search forward for '-' or a digit, take an optional '-',
  // then digits in 32-bit arithmetic that wraps. Each step stops at the end of the text; with no
  // '-' or digit left the cursor ends at the end of the text and the value is 0.
  int32_t ParseNumber() {
    while (!AtEnd() && text_[cursor] != '-' && !IsDigit(text_[cursor])) ++cursor;
    bool negative = false;
    if (CharIs(cursor, '-')) {
      negative = true;
      ++cursor;
    }
    uint32_t value = 0;
    while (!AtEnd() && IsDigit(text_[cursor])) {
      value = value * 10u + static_cast<uint32_t>(text_[cursor] - '0');
      ++cursor;
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
  }

  // The text of the line that starts at `at`, up to its CR or LF.
  std::string LineFrom(size_t at) const {
    size_t end = at;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
    return std::string(text_.substr(at, end - at));
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view text_;
};

using Outcome = SectionList::Outcome;

// The entries from the line after the list header on, up to the line that begins with '.' and
// closes the list (the cursor is left on its '.').
Outcome ReadEntries(TextScan& scan, std::vector<ListedSection>& entries) {
  while (true) {
    if (scan.AtEnd()) return Outcome::kListUnclosed;
    if (scan.CharIs(scan.cursor, '.')) return Outcome::kRead;
    ListedSection entry;
    entry.line = scan.LineFrom(scan.cursor);
    if (!scan.AdvanceUntil([&scan](size_t at) { return scan.CharIs(at, '.'); })) {
      return Outcome::kListUnclosed;
    }
    entry.extension = scan.cursor;
    if (scan.ExtensionIs(kImageBankExtension, kImageBankExtensionUpper)) {
      entry.kind = SectionKind::kImageBank;
    } else if (scan.ExtensionIs(kSoundBankExtension, kSoundBankExtensionUpper)) {
      entry.kind = SectionKind::kSoundBank;
    }
    entries.push_back(std::move(entry));
    if (!scan.ToNextLineStart()) return Outcome::kListUnclosed;
  }
}

Outcome Read(std::string_view script, TextScan& scan, SectionList& list) {
  if (!script.starts_with(kScriptMagic)) return Outcome::kNoMagic;
  scan.cursor = kScriptMagic.size();
  list.headerNumbers[0] = scan.ParseNumber();
  list.headerNumbers[1] = scan.ParseNumber();

  // The first line after the header line that begins with '.' is the list header.
  if (!scan.ToNextLineStart() || !scan.AdvanceUntil([&scan](size_t at) {
        return scan.LineStartAt(at) && scan.CharIs(at, '.');
      })) {
    return Outcome::kNoListHeader;
  }
  if (scan.CharIs(scan.cursor + 1, '\r')) {
    scan.cursor += 1;
  } else {
    scan.ParseNumber();
  }
  if (!scan.ToNextLineStart()) return Outcome::kListHeaderUnended;

  const Outcome entries = ReadEntries(scan, list.entries);
  if (entries != Outcome::kRead) return entries;

  // The closing lines: twice, one step and then on to just behind the next ".", CR, LF. The
  // body may be empty: its start can be the end of the text.
  for (int i = 0; i < 2; ++i) {
    if (scan.AtEnd()) return Outcome::kNoClosingLines;
    scan.cursor += 1;
    if (!scan.AdvanceUntil([&scan](size_t at) { return scan.DotLineEndBefore(at); })) {
      return Outcome::kNoClosingLines;
    }
  }
  return Outcome::kRead;
}

}  // namespace

SectionList ReadSectionList(std::string_view script) {
  SectionList list;
  TextScan scan(script);
  list.outcome = Read(script, scan, list);
  list.end = scan.cursor;
  return list;
}

}  // namespace rkora
