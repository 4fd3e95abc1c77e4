// Where a run stops, for a debugger or a debug adapter that steps through a scenario.
//
// A breakpoint belongs to a line of the script text, or to one statement on it (the position of
// its first byte). A line breakpoint stops the run before the statement it comes to on that line
// whenever it comes to the line from another one (from the line above, by a jump, a call, a
// return), and whenever it goes back on the line (the next pass of a loop written on one line). A
// statement breakpoint stops before that statement each time the run comes to it. The statement
// a stop was made before then runs when the run goes on, without a second stop, and a wait that
// is not due yet, tested again and again, is not a new arrival.
//
// Each breakpoint may carry a condition in the scenario language (">@3,100", "@3>100", "KS"),
// counted only when it holds; a hit count (stop on the Nth hit only, or on every Nth); and a log
// message ("x is {@3}"), which makes it a log point: it reports the message and never stops.
// Data breakpoints watch a variable and stop after the statement that changed it (or that made
// it a given value).
//
// The run driver asks them before and after every statement while they are armed, running the
// interpreter one statement at a time; unarmed, the interpreter runs as it always does and
// nothing asks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/player.h"

namespace rkora {

// When a breakpoint's hits make it stop.
enum class HitRule : uint8_t {
  kEvery,    // on every hit
  kOnNth,    // on hit number `hitCount` only
  kEachNth,  // on every `hitCount`th hit: hitCount, 2 x hitCount, ...
  kFromNth,  // on hit number `hitCount` and on every hit after it
};

struct Breakpoint {
  static constexpr uint32_t kWholeLine = UINT32_MAX;
  uint32_t line = 0;                // counted from 0
  uint32_t statement = kWholeLine;  // the first byte of one statement on the line, or the line
  std::string condition{};          // empty: always; else counted only while it holds
  HitRule hitRule = HitRule::kEvery;
  uint32_t hitCount = 1;     // N of kOnNth, kEachNth and kFromNth (1 and up)
  std::string logMessage{};  // not empty: a log point, which reports this and never stops
  bool enabled = true;
  uint64_t hits = 0;  // arrivals with the condition holding, since the run started

  bool operator==(const Breakpoint& other) const {
    return line == other.line && statement == other.statement && condition == other.condition &&
           hitRule == other.hitRule && hitCount == other.hitCount &&
           logMessage == other.logMessage && enabled == other.enabled;
  }
};

// "Stop when @N changes", or with `becomes`, "when @N becomes V".
struct DataBreakpoint {
  uint16_t variable = 0;
  std::optional<int16_t> becomes{};
  bool enabled = true;
  int16_t seen = 0;  // the value after the last statement looked at
  bool operator==(const DataBreakpoint& other) const {
    return variable == other.variable && becomes == other.becomes && enabled == other.enabled;
  }
};

// What the last stop was made for.
struct BreakpointStop {
  enum class Kind : uint8_t { kNone, kBreakpoint, kData };
  Kind kind = Kind::kNone;
  size_t index = 0;    // into breakpoints() or dataBreakpoints()
  int16_t before = 0;  // a data breakpoint's variable before the statement ...
  int16_t after = 0;   // ... and after it
  uint32_t at = 0;     // the position of the statement stopped before (a data stop: after)
};

// A log point's message, reported where it was hit.
struct LogEntry {
  uint32_t position = 0;  // the statement's first byte
  uint32_t line = 0;
  std::string text;
};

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

  // Plain line breakpoints: on adds one with no condition unless the line has one, off removes
  // every breakpoint of the line.
  void Set(uint32_t line, bool on);
  bool IsSet(uint32_t line) const { return line < lineHas_.size() && lineHas_[line] != 0; }
  std::vector<uint32_t> Lines() const;
  void Clear();

  // Every breakpoint, in the order they were added. Add gives its index; one on a line that does
  // not exist is not added (nullopt). A statement position that is not on `line` is moved to it.
  const std::vector<Breakpoint>& all() const { return breakpoints_; }
  std::optional<size_t> Add(Breakpoint breakpoint);
  // Replaces breakpoint `index` (false when there is none, or its line does not exist).
  bool Replace(size_t index, Breakpoint breakpoint);
  void Remove(size_t index);

  const std::vector<DataBreakpoint>& data() const { return data_; }
  void AddData(DataBreakpoint breakpoint, const Player& player);
  void RemoveData(size_t index);

  // Where log points report; without a sink their messages are dropped.
  void set_log_sink(std::function<void(const LogEntry&)> sink) { logSink_ = std::move(sink); }

  // Before every statement while armed: true when the run stops before the statement at `pos`.
  // Remembers the statement either way.
  bool StopsBefore(Player& player, uint32_t pos) {
    const uint32_t line = LineOf(pos);
    const bool repeated = pos == lastPos_;  // a wait tested again
    const bool arrived = line != lastLine_ || pos < lastPos_;
    lastLine_ = line;
    lastPos_ = pos;
    if (repeated || lineHas_[line] == 0) return false;
    return Hit(player, pos, line, arrived);
  }
  // After every statement while armed (and data breakpoints are set): true when it changed a
  // watched variable as a data breakpoint asks to stop for.
  bool StopsAfter(const Player& player) {
    if (data_.empty()) return false;
    return DataHit(player);
  }
  // The watched variables' values as they are now (edits while paused are no changes).
  void SyncData(const Player& player);
  // The run goes on from the statement at `pos` after a stop the breakpoints did not make (a
  // pause, a step, breakpoints set while it stood): that statement runs without a stop, as after
  // a breakpoint's own.
  void GoOnFrom(uint32_t pos) {
    lastLine_ = LineOf(pos);
    lastPos_ = pos;
  }

  const BreakpointStop& lastStop() const { return lastStop_; }
  // A new run: its first statement comes from no line, and the hits count from 0.
  void Restart(const Player& player);

 private:
  bool Hit(Player& player, uint32_t pos, uint32_t line, bool arrived);
  bool DataHit(const Player& player);
  void Recount();
  bool Valid(const Breakpoint& breakpoint) const { return breakpoint.line < lineCount(); }
  void Snap(Breakpoint& breakpoint) const;

  std::vector<uint32_t> lineStarts_{0};
  std::vector<uint8_t> lineHas_ = std::vector<uint8_t>(1, 0);  // per line: has a breakpoint
  std::vector<Breakpoint> breakpoints_;
  std::vector<DataBreakpoint> data_;
  std::function<void(const LogEntry&)> logSink_;
  BreakpointStop lastStop_;
  uint32_t lastLine_ = kNoLine;    // the line of the last statement the loop came to
  uint32_t lastPos_ = UINT32_MAX;  // and its position
};

}  // namespace rkora
