// The scenario's script as an editor sees it: lines counted from the "RKORA" line, the lines that
// hold a statement (a breakpoint on any other line moves down to the next that does), columns in
// the UTF-16 units editors count, and the text itself decoded from code page 932.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/player.h"
#include "text/code_page_932.h"

namespace rks::debug {

class ScriptLines {
 public:
  // The loaded script of `player` (none: no lines).
  explicit ScriptLines(const rkora::Player& player);

  uint32_t lineCount() const { return static_cast<uint32_t>(lineStarts_.size()); }
  // Line of a script position, counted from 0.
  uint32_t LineOf(uint32_t pos) const;
  // The first line at or after `line` that holds a statement; nothing when no line does.
  std::optional<uint32_t> StatementLine(uint32_t line) const;
  // The column of a position within its line, counted from 0 in UTF-16 units.
  uint32_t ColumnOf(uint32_t pos) const;
  // The script as the file holds it (comments and all), as UTF-8 with its line ends.
  std::string Text() const;
  // The text from `pos` to the next blank (at most `most` bytes), as UTF-8.
  std::string WordAt(uint32_t pos, uint32_t most = 48) const;

 private:
  std::string Decoded(uint32_t from, uint32_t to) const;

  const rkora::Player& player_;
  std::vector<uint32_t> lineStarts_;
  std::vector<uint8_t> hasStatement_;  // per line
  rkora::text::CodePage932Decoder decoder_;
};

}  // namespace rks::debug
