#include "tools/debug/debug_run.h"

#include <algorithm>
#include <memory>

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
// The memory the snapshots to go back in may take: some hundreds of them.
constexpr size_t kSnapshotBytes = size_t{256} << 20;

}  // namespace

DebugRun::DebugRun(LaunchSettings settings)
    : settings_(std::move(settings)),
      devices_(settings_.startMs),
      driver_(devices_.host(), settings_.options, nullptr),
      snapshots_(kSnapshotBytes) {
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
  breakStops_.clear();
  snapshots_.Clear();
  KeepSnapshotIfDue();  // the start, to go back to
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
  breakStop_ = driver_.breakpoints().lastStop();
  const StopReason reason = breakStop_.kind == rkora::BreakpointStop::Kind::kData
                                ? StopReason::kData
                                : StopReason::kBreakpoint;
  breakStops_.push_back({driver_.recordedCalls(), reason, breakStop_});
  return Stop(reason);
}

void DebugRun::KeepSnapshotIfDue() {
  const uint32_t runMs = driver_.runTimeMs();
  if (snapshots_.Due(runMs)) snapshots_.Keep(runMs, driver_.TakeSnapshot());
}

std::optional<StopReason> DebugRun::StepBack(std::string& error) {
  if (state_ != State::kStopped) {
    error = "the run is not stopped";
    return std::nullopt;
  }
  const uint64_t calls = driver_.recordedCalls();
  if (calls == 0) return StopReason::kEntry;  // at the start already
  if (!GoBackTo(calls - 1, error)) return std::nullopt;
  return calls == 1 ? StopReason::kEntry : StopReason::kStep;
}

std::optional<StopReason> DebugRun::ReverseContinue(std::string& error) {
  if (state_ != State::kStopped) {
    error = "the run is not stopped";
    return std::nullopt;
  }
  const uint64_t calls = driver_.recordedCalls();
  const auto before = std::find_if(breakStops_.rbegin(), breakStops_.rend(),
                                   [&](const BreakStopAt& at) { return at.call < calls; });
  if (before == breakStops_.rend()) {
    if (calls != 0 && !GoBackTo(0, error)) return std::nullopt;
    return StopReason::kEntry;
  }
  const BreakStopAt to = *before;
  if (!GoBackTo(to.call, error)) return std::nullopt;
  breakStop_ = to.stop;
  return to.reason;
}

bool DebugRun::GoBackTo(uint64_t call, std::string& error) {
  const rkora::RunSnapshot* from = snapshots_.AtOrBefore(call);
  if (from == nullptr) {
    error = "the run keeps no saved state that far back";
    return false;
  }
  const auto recording = std::make_shared<const rkora::RunRecording>(driver_.recording());
  if (!driver_.ReplayFrom(recording, *from, error)) return false;
  // What the replayed calls show again was told when they first ran.
  std::vector<std::pair<std::string, std::string>>& shown = devices_.messages.shown;
  const size_t told = shown.size();
  driver_.ReplayTo(call);
  driver_.EndReplay();
  shown.resize(told);
  snapshots_.DropAfter(call);
  std::erase_if(breakStops_, [&](const BreakStopAt& at) { return at.call > call; });

  // The virtual host as it stood after that call. Every call reads the clock first, so its last
  // reading is the tick the call ran in; the keys are those pressed up to that tick.
  const uint32_t now = driver_.scriptsTime();
  tick_ = (now - settings_.startMs) / rkora::kTickMs;
  const uint64_t at = uint64_t{settings_.startMs} + rkora::kTickMs * tick_;
  devices_.clock.Set(static_cast<uint32_t>(at));
  devices_.keys.ReleaseAll();
  nextKey_ = 0;
  while (nextKey_ < keys_.size() && keys_[nextKey_].ms <= at) {
    devices_.keys.SetDown(keys_[nextKey_].virtualKey, keys_[nextKey_].down);
    ++nextKey_;
  }
  // A call that ran out of its budget leaves the rest of its tick to run; the statements the
  // tick ran before are counted anew.
  tickDone_ = call == 0 || driver_.player().runEnd != rkora::RunEnd::kLimit;
  tickStatements_ = 0;
  Stop(StopReason::kStep);
  return true;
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
  const RunEvent event = step_ ? StepChunk() : RunChunk();
  if (event.kind != RunEvent::Kind::kEnded) KeepSnapshotIfDue();
  return event;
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
