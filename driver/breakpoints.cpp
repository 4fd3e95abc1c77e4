/*
 * Decides, statement by statement, whether a run stops. StopsBefore looks up the line in lineHas_
 * and calls Hit only when an enabled breakpoint is there; StopsAfter leaves the comparison of
 * watched variables to DataHit. Both record the reason in lastStop_. Adding, replacing or removing
 * breakpoints ends in Recount, because lineHas_ is derived from them. SetText has to come first,
 * since a breakpoint on a line the text does not have is refused.
 */
#include "driver/breakpoints.h"

#include <algorithm>

#include "driver/script_text.h"

namespace rkora {

void Breakpoints::SetText(const uint8_t* text, uint32_t length) {
  lineStarts_.assign(1, 0);
  for (uint32_t pos = 0; pos < length; ++pos) {
    // "ab\ncd" gives the starts 0 and 3; a final line end adds an empty last line.
    if (text[pos] == '\n') lineStarts_.push_back(pos + 1);
  }
  breakpoints_.clear();
  data_.clear();
  lineHas_.assign(lineStarts_.size(), 0);
  lastLine_ = kNoLine;
  lastPos_ = UINT32_MAX;
  lastStop_ = BreakpointStop();
}

uint32_t Breakpoints::LineOf(uint32_t pos) const {
  // The last line that starts at or before pos.
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos);
  return static_cast<uint32_t>(after - lineStarts_.begin()) - 1;
}

// Rebuilds the flags from nothing, since several breakpoints may share a line and removing one
// must not clear it for the others.
void Breakpoints::Recount() {
  std::fill(lineHas_.begin(), lineHas_.end(), 0);
  for (const Breakpoint& breakpoint : breakpoints_) {
    if (breakpoint.enabled) lineHas_[breakpoint.line] = 1;
  }
}

// Expects a line already checked by Valid. A hit count of 0 becomes 1, so that "every Nth" has a
// usable N.
void Breakpoints::Snap(Breakpoint& breakpoint) const {
  if (breakpoint.hitCount == 0) breakpoint.hitCount = 1;
  if (breakpoint.statement != Breakpoint::kWholeLine &&
      LineOf(breakpoint.statement) != breakpoint.line) {
    breakpoint.statement = Breakpoint::kWholeLine;
  }
}

void Breakpoints::Set(uint32_t line, bool on) {
  if (line >= lineCount()) return;
  if (on) {
    if (!IsSet(line)) Add(Breakpoint{.line = line});
    return;
  }
  std::erase_if(breakpoints_, [line](const Breakpoint& b) { return b.line == line; });
  Recount();
}

std::vector<uint32_t> Breakpoints::Lines() const {
  std::vector<uint32_t> lines;
  for (uint32_t line = 0; line < lineHas_.size(); ++line) {
    if (lineHas_[line] != 0) lines.push_back(line);
  }
  return lines;
}

void Breakpoints::Clear() {
  breakpoints_.clear();
  data_.clear();
  Recount();
}

std::optional<size_t> Breakpoints::Add(Breakpoint breakpoint) {
  if (!Valid(breakpoint)) return std::nullopt;
  Snap(breakpoint);
  breakpoints_.push_back(std::move(breakpoint));
  Recount();
  return breakpoints_.size() - 1;
}

bool Breakpoints::Replace(size_t index, Breakpoint breakpoint) {
  if (index >= breakpoints_.size() || !Valid(breakpoint)) return false;
  Snap(breakpoint);
  // The count so far is kept, so editing a breakpoint in the middle of a run does not start its
  // hits again.
  breakpoint.hits = breakpoints_[index].hits;
  breakpoints_[index] = std::move(breakpoint);
  Recount();
  return true;
}

void Breakpoints::Remove(size_t index) {
  if (index >= breakpoints_.size()) return;
  breakpoints_.erase(breakpoints_.begin() + static_cast<std::ptrdiff_t>(index));
  Recount();
}

void Breakpoints::AddData(DataBreakpoint breakpoint, const Player& player) {
  if (breakpoint.variable >= kVariableCount) return;
  // Starts from the present value, so that adding the watch does not itself look like a change.
  breakpoint.seen = player.variables[breakpoint.variable];
  data_.push_back(breakpoint);
}

void Breakpoints::RemoveData(size_t index) {
  if (index < data_.size()) data_.erase(data_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Breakpoints::SyncData(const Player& player) {
  for (DataBreakpoint& watch : data_) watch.seen = player.variables[watch.variable];
}

void Breakpoints::Restart(const Player& player) {
  lastLine_ = kNoLine;
  lastPos_ = UINT32_MAX;
  lastStop_ = BreakpointStop();
  for (Breakpoint& breakpoint : breakpoints_) breakpoint.hits = 0;
  SyncData(player);
}

// Goes through every breakpoint of the line even after one has stopped the run, so that the others
// still count their hits and log points still report. lastStop_ names the first that stopped.
bool Breakpoints::Hit(Player& player, uint32_t pos, uint32_t line, bool arrived) {
  bool stops = false;
  for (size_t i = 0; i < breakpoints_.size(); ++i) {
    Breakpoint& breakpoint = breakpoints_[i];
    if (!breakpoint.enabled || breakpoint.line != line) continue;
    const bool here =
        breakpoint.statement == Breakpoint::kWholeLine ? arrived : pos == breakpoint.statement;
    if (!here) continue;
    if (!breakpoint.condition.empty() &&
        EvaluateConditionText(player, breakpoint.condition).value == 0) {
      continue;
    }
    // Counted before the rule is tested, so the first hit is number 1: with hitCount 3, kEachNth
    // stops on hits 3, 6 and 9.
    ++breakpoint.hits;
    const uint64_t n = std::max<uint32_t>(1, breakpoint.hitCount);
    const bool counted = breakpoint.hitRule == HitRule::kEvery ||
                         (breakpoint.hitRule == HitRule::kOnNth && breakpoint.hits == n) ||
                         (breakpoint.hitRule == HitRule::kEachNth && breakpoint.hits % n == 0) ||
                         (breakpoint.hitRule == HitRule::kFromNth && breakpoint.hits >= n);
    if (!counted) continue;
    // Reached only once the hit rule is met, so a log point with kEachNth and 3 reports every
    // third hit.
    if (!breakpoint.logMessage.empty()) {
      if (logSink_) logSink_(LogEntry{pos, line, FormatMessage(player, breakpoint.logMessage)});
      continue;
    }
    if (!stops) {
      stops = true;
      lastStop_ = BreakpointStop{BreakpointStop::Kind::kBreakpoint, i, 0, 0, pos};
    }
  }
  return stops;
}

bool Breakpoints::DataHit(const Player& player) {
  bool stops = false;
  for (size_t i = 0; i < data_.size(); ++i) {
    DataBreakpoint& watch = data_[i];
    const int16_t now = player.variables[watch.variable];
    if (now == watch.seen) continue;
    const int16_t before = watch.seen;
    // Updated before the tests below, so disabled watches keep up as well. With becomes 5, a
    // change from 3 to 5 stops the run; staying at 5 does not, and the value must leave 5 and
    // return to stop it again.
    watch.seen = now;
    if (!watch.enabled || (watch.becomes && *watch.becomes != now)) continue;
    if (!stops) {
      stops = true;
      lastStop_ = BreakpointStop{BreakpointStop::Kind::kData, i, before, now, player.cursor};
    }
  }
  return stops;
}

}  // namespace rkora
