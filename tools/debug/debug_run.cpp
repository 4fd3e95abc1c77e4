#include "tools/debug/debug_run.h"

#include <algorithm>

#include "platform/byte_reader.h"
#include "player/script/scanner.h"

namespace rks::debug {

namespace {

// Statements one call of Work runs, running or stepping: enough that the loop around it costs
// little, few enough that a request is answered within a millisecond or so.
constexpr uint64_t kChunkStatements = 20000;
constexpr uint64_t kStepChunkStatements = 2000;
// Realtime: a run that falls further behind the real clock than this (a slow tick, a machine
// under load) takes the clock as it is, rather than rushing the ticks it missed.
constexpr std::chrono::milliseconds kMostBehind{100};
constexpr std::chrono::milliseconds kTick{rkora::kTickMs};

}  // namespace

DebugRun::DebugRun(LaunchSettings settings)
    : settings_(std::move(settings)),
      devices_(settings_.startMs),
      driver_(devices_.host(), settings_.options, nullptr) {
  driver_.set_draw_surface(false);  // nothing shows the window's pixels
  keys_ = settings_.keys;
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const auto& a, const auto& b) { return a.ms < b.ms; });
}

bool DebugRun::Load() {
  rkora::Player& player = driver_.player();
  player.random.Seed(settings_.seed);
  player.arguments.assign(1, settings_.program);
  player.arguments.insert(player.arguments.end(), settings_.args.begin(), settings_.args.end());
  const std::unique_ptr<rkora::FileReader> reader = rkora::FileReader::Open(settings_.program);
  return driver_.LoadFrom(reader.get());
}

void DebugRun::Start(bool stopOnEntry, TimePoint now) {
  driver_.Start();
  driver_.RepaintPending();
  tick_ = 0;
  tickDone_ = true;
  UpdateArming();
  if (stopOnEntry) {
    Stop(StopReason::kEntry);
    return;
  }
  state_ = State::kRunning;
  due_ = now;
}

void DebugRun::UpdateArming() {
  const rkora::Breakpoints& breakpoints = driver_.breakpoints();
  driver_.ArmBreakpoints(!breakpoints.all().empty() || !breakpoints.data().empty());
}

void DebugRun::Resume(TimePoint now) {
  rkora::Player& player = driver_.player();
  rkora::SkipBlanks(player);
  // The statement the run stands before runs without a stop, whatever made this stop.
  driver_.breakpoints().GoOnFrom(player.cursor);
  driver_.Resume();
  state_ = State::kRunning;
  due_ = now;
}

void DebugRun::Continue(TimePoint now) {
  if (state_ != State::kStopped) return;
  step_.reset();
  Resume(now);
}

void DebugRun::Step(StepKind kind, TimePoint now) {
  if (state_ != State::kStopped) return;
  stepDepth_ = driver_.player().callDepth;
  // Out of no call: the run goes on to its end or the next breakpoint.
  if (kind == StepKind::kOut && stepDepth_ <= 0) {
    step_.reset();
  } else {
    step_ = kind;
  }
  Resume(now);
}

bool DebugRun::Pause() {
  if (state_ != State::kRunning) return false;
  Stop(StopReason::kPause);
  return true;
}

RunEvent DebugRun::Stop(StopReason reason) {
  state_ = State::kStopped;
  step_.reset();
  driver_.Pause();
  rkora::SkipBlanks(driver_.player());  // stand on the statement, not the blanks before it
  return RunEvent{RunEvent::Kind::kStopped, reason};
}

RunEvent DebugRun::End() {
  state_ = State::kEnded;
  step_.reset();
  const rkora::RunEnd end = driver_.player().runEnd;
  endReason_ =
      end == rkora::RunEnd::kNone || end == rkora::RunEnd::kBreak ? rkora::RunEnd::kEnd : end;
  return RunEvent{RunEvent::Kind::kEnded, StopReason::kPause};
}

RunEvent DebugRun::BreakStop() {
  const bool data = driver_.breakpoints().lastStop().kind == rkora::BreakpointStop::Kind::kData;
  return Stop(data ? StopReason::kData : StopReason::kBreakpoint);
}

bool DebugRun::PastTimeLimit() const {
  return settings_.maxMs != 0 && rkora::kTickMs * tick_ >= settings_.maxMs;
}

std::optional<DebugRun::TimePoint> DebugRun::NextWork() const {
  if (state_ != State::kRunning) return std::nullopt;
  if (tickDone_ && settings_.realtime) return due_;
  return TimePoint::min();
}

void DebugRun::NextTick(TimePoint now) {
  ++tick_;
  const uint64_t at = uint64_t{settings_.startMs} + rkora::kTickMs * tick_;
  devices_.clock.Set(static_cast<uint32_t>(at));
  while (nextKey_ < keys_.size() && keys_[nextKey_].ms <= at) {
    devices_.keys.SetDown(keys_[nextKey_].virtualKey, keys_[nextKey_].down);
    ++nextKey_;
  }
  tickDone_ = false;
  tickStatements_ = 0;
  due_ += kTick;
  if (due_ < now - kMostBehind) due_ = now;
}

RunEvent DebugRun::Work(TimePoint now) {
  if (state_ != State::kRunning) return {};
  if (tickDone_) {
    if (settings_.realtime && now < due_) return {};
    NextTick(now);
  }
  return step_ ? StepChunk() : RunChunk();
}

RunEvent DebugRun::RunChunk() {
  const uint64_t budget = std::min(kChunkStatements, settings_.maxStatements - tickStatements_);
  const rkora::SliceEnd end = driver_.RunSlice(budget);
  switch (end) {
    case rkora::SliceEnd::kEnded:
      return End();
    case rkora::SliceEnd::kBreak:
      return BreakStop();
    case rkora::SliceEnd::kMore:
      if (driver_.player().runEnd == rkora::RunEnd::kLimit) {
        tickStatements_ += budget;
        if (tickStatements_ >= settings_.maxStatements) return End();
        return {};
      }
      tickDone_ = true;  // a pass of a conditional loop ends the tick
      break;
    case rkora::SliceEnd::kWaiting:
    case rkora::SliceEnd::kPaused:
      tickDone_ = true;
      break;
  }
  if (PastTimeLimit()) {
    driver_.player().runEnd = rkora::RunEnd::kLimit;
    return End();
  }
  return {};
}

bool DebugRun::StepDone() const {
  const int16_t depth = driver_.player().callDepth;
  switch (*step_) {
    case StepKind::kIn:
      return true;
    case StepKind::kOver:
      return depth <= stepDepth_;
    case StepKind::kOut:
      return depth < stepDepth_;
  }
  return true;
}

RunEvent DebugRun::StepChunk() {
  rkora::Player& player = driver_.player();
  for (uint64_t n = 0; n < kStepChunkStatements; ++n) {
    rkora::SkipBlanks(player);
    const uint32_t before = player.cursor;
    const rkora::SliceEnd end = driver_.RunSlice(1);
    if (end == rkora::SliceEnd::kEnded) return End();
    if (end == rkora::SliceEnd::kBreak) return BreakStop();
    // A wait that is not due leaves the cursor on itself: that statement is not over yet.
    const bool over = end != rkora::SliceEnd::kWaiting || player.cursor != before;
    const bool tickOver = end != rkora::SliceEnd::kMore || player.runEnd != rkora::RunEnd::kLimit;
    if (tickOver) {
      tickDone_ = true;
    } else if (++tickStatements_ >= settings_.maxStatements) {
      player.runEnd = rkora::RunEnd::kLimit;
      return End();
    }
    if (over && StepDone()) return Stop(StopReason::kStep);
    if (tickOver) {
      if (PastTimeLimit()) {
        player.runEnd = rkora::RunEnd::kLimit;
        return End();
      }
      return {};
    }
  }
  return {};
}

}  // namespace rks::debug
