#include "tools/debug/script_lines.h"

#include <algorithm>
#include <string_view>

#include "player/script/scanner.h"

namespace rks::debug {

namespace {

// UTF-16 units of UTF-8 text: one per character, two for those outside the basic plane.
uint32_t Utf16Length(std::string_view utf8) {
  uint32_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte or a single one
    if ((byte & 0xF8) == 0xF0) ++units;  // four bytes: a surrogate pair
  }
  return units;
}

}  // namespace

ScriptLines::ScriptLines(const rkora::Player& player) : player_(player) {
  lineStarts_.push_back(0);
  const uint8_t* text = player.text();
  const uint32_t length = player.HasScript() ? player.scriptLength : 0;
  for (uint32_t pos = 0; pos < length; ++pos) {
    if (text[pos] == '\n') lineStarts_.push_back(pos + 1);
  }
  // A statement begins at a byte that is no blank, in the body; the loader has blanked the
  // comments already.
  hasStatement_.assign(lineStarts_.size(), 0);
  for (uint32_t pos = player.scriptBody; pos < length; ++pos) {
    if (!rkora::IsBlank(text[pos])) hasStatement_[LineOf(pos)] = 1;
  }
}

uint32_t ScriptLines::LineOf(uint32_t pos) const {
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  return static_cast<uint32_t>(after - lineStarts_.begin()) - 1;
}

std::optional<uint32_t> ScriptLines::StatementLine(uint32_t line) const {
  for (; line < hasStatement_.size(); ++line) {
    if (hasStatement_[line] != 0) return line;
  }
  return std::nullopt;
}

std::string ScriptLines::Decoded(uint32_t from, uint32_t to) const {
  const std::vector<uint8_t>& source = player_.scriptSource;
  to = std::min<uint32_t>(to, static_cast<uint32_t>(source.size()));
  if (from >= to) return {};
  return decoder_.Display(
      std::string_view(reinterpret_cast<const char*>(source.data()) + from, to - from));
}

uint32_t ScriptLines::ColumnOf(uint32_t pos) const {
  return Utf16Length(Decoded(lineStarts_[LineOf(pos)], pos));
}

std::string ScriptLines::Text() const {
  // Line by line, so that a line that is not valid code page 932 spoils no other.
  std::string text;
  const auto length = static_cast<uint32_t>(player_.scriptSource.size());
  for (size_t line = 0; line < lineStarts_.size(); ++line) {
    const uint32_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] : length;
    text += Decoded(lineStarts_[line], end);
  }
  return text;
}

std::string ScriptLines::WordAt(uint32_t pos, uint32_t most) const {
  const uint8_t* text = player_.text();
  const uint32_t length = player_.HasScript() ? player_.scriptLength : 0;
  uint32_t end = pos;
  while (end < length && end - pos < most && !rkora::IsBlank(text[end])) ++end;
  return Decoded(pos, end);
}

}  // namespace rks::debug
