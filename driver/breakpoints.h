// Script lines on which a run stops, for an inspector that steps through a scenario.
//
// A breakpoint belongs to a line of the script text; the run stops before the first statement
// that begins on that line whenever it comes to the line from another one (from the line above,
// by a jump, a call, a return or a loop going round). The statement it stopped before then runs
// when the run goes on: it lies on the line already come to, so the stop is not made again, nor
// while a wait on that line is not due yet.
//
// The run driver asks them before every statement while an inspector has armed them, running
// the interpreter one statement at a time; unarmed, the interpreter runs as it always does and
// nothing asks.
#pragma once

#include <cstdint>
#include <vector>

namespace rkora {

class Breakpoints {
 public:
  // Lines end after each "\n" (a CR LF line ends after its LF).
  static constexpr uint32_t kNoLine = UINT32_MAX;

  Breakpoints() = default;
  // The lines of `text`; every breakpoint is cleared.
  void SetText(const uint8_t* text, uint32_t length);

  // Lines counted from 0. A text of n line ends has n + 1 lines (the last one may be empty).
  uint32_t lineCount() const { return static_cast<uint32_t>(lineStarts_.size()); }
  uint32_t LineOf(uint32_t pos) const;
  uint32_t LineStart(uint32_t line) const { return lineStarts_[line]; }

  void Set(uint32_t line, bool on);
  bool IsSet(uint32_t line) const { return line < set_.size() && set_[line]; }
  std::vector<uint32_t> Lines() const;
  void Clear();

  // Before every statement while armed: true when the statement at `pos` is where the run comes
  // to a line with a breakpoint. Remembers the statement's line either way.
  bool StopsBefore(uint32_t pos) {
    const uint32_t line = LineOf(pos);
    const bool arrived = line != lastLine_;
    lastLine_ = line;
    return arrived && set_[line];
  }
  // A new run: its first statement comes from no line.
  void Restart() { lastLine_ = kNoLine; }

 private:
  std::vector<uint32_t> lineStarts_{0};
  std::vector<bool> set_ = std::vector<bool>(1, false);  // one entry per line
  uint32_t lastLine_ = kNoLine;  // the line of the last statement the loop came to
};

}  // namespace rkora
