/*
 * Records where each line of the script starts, so that a binary search can turn a text position
 * into a line and one flag per line can hold its breakpoint.
 */
#include "driver/breakpoints.h"

#include <algorithm>

namespace rkora {

void Breakpoints::SetText(const uint8_t* text, uint32_t length) {
  lineStarts_.assign(1, 0);
  for (uint32_t pos = 0; pos < length; ++pos) {
    if (text[pos] == '\n') lineStarts_.push_back(pos + 1);
  }
  set_.assign(lineStarts_.size(), false);
  lastLine_ = kNoLine;
}

uint32_t Breakpoints::LineOf(uint32_t pos) const {
  // The last line that starts at or before pos.
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  return static_cast<uint32_t>(after - lineStarts_.begin()) - 1;
}

void Breakpoints::Set(uint32_t line, bool on) {
  if (line < set_.size()) set_[line] = on;
}

std::vector<uint32_t> Breakpoints::Lines() const {
  std::vector<uint32_t> lines;
  for (uint32_t line = 0; line < set_.size(); ++line) {
    if (set_[line]) lines.push_back(line);
  }
  return lines;
}

void Breakpoints::Clear() {
  std::fill(set_.begin(), set_.end(), false);
}

}  // namespace rkora
