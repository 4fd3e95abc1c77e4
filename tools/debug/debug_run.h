// The run a debug session controls: a scenario played headless on the virtual host, one 10 ms
// tick at a time as `rks trace` plays it, paced by the real clock or as fast as it goes, and
// stopped where its breakpoints, a step or the user say.
//
// The session's loop calls Work between reading requests: each call runs one piece of the run (a
// chunk of statements of the current tick, or the next tick once it is due), so that a pause
// request is heard while a script runs. A step runs the statements one at a time and stops once
// the one it was asked for is over: a statement (step in), a statement and any call it opens
// (next), or the rest of the open call (step out). A wait that is not due yet is no statement
// over: the step goes on with the clock until the wait is done.
//
// Back in the run: a snapshot is kept a second of run time, and going back restores the nearest
// one before the call to go back to, then replays the run's own recording up to it, so that the
// clock readings and keys after the snapshot come again as they came.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "headless/virtual_run.h"
#include "platform/virtual_platform.h"
#include "tools/debug/kept_snapshots.h"

namespace rks::debug {

struct LaunchSettings {
  std::string program;            // the scenario file
  std::vector<std::string> args;  // what the script sees after the file
  uint16_t options = 0;           // rkora::kOption* bits
  std::vector<rkora::headless::KeyEvent> keys;
  bool realtime = true;  // one tick per 10 ms of the real clock, else as fast as it goes
  uint32_t seed = 1;
  uint32_t startMs = 1000;
  uint32_t maxMs = 0;                  // the run ends after this long (0: never)
  uint64_t maxStatements = 200000000;  // statements one tick may run before the run ends
};

enum class StepKind : uint8_t { kIn, kOver, kOut };

enum class StopReason : uint8_t { kEntry, kBreakpoint, kData, kStep, kPause };

// What one call of Work came to.
struct RunEvent {
  enum class Kind : uint8_t { kNone, kStopped, kEnded };
  Kind kind = Kind::kNone;
  StopReason reason = StopReason::kPause;  // kStopped
};

class DebugRun {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit DebugRun(LaunchSettings settings);
  DebugRun(const DebugRun&) = delete;
  DebugRun& operator=(const DebugRun&) = delete;

  // Loads the program; false after a failure, whose message boxes are in messages().
  bool Load();
  // Starts the run, stopped before its first statement or running.
  void Start(bool stopOnEntry, TimePoint now);

  rkora::RunDriver& driver() { return driver_; }
  rkora::Player& player() { return driver_.player(); }
  const rkora::Player& player() const { return driver_.player(); }
  rkora::VirtualHost& devices() { return devices_; }
  const LaunchSettings& settings() const { return settings_; }
  // The message boxes shown so far (text, caption), the load's and the run's.
  const std::vector<std::pair<std::string, std::string>>& messages() const {
    return devices_.messages.shown;
  }

  bool started() const { return state_ != State::kLoaded; }
  bool stopped() const { return state_ == State::kStopped; }
  bool ended() const { return state_ == State::kEnded; }
  // Why the run ended (kEnd, kMark, kEsc, kError or kLimit).
  rkora::RunEnd endReason() const { return endReason_; }
  // The ticks run so far; the virtual clock stands at startMs + 10 x ticks.
  uint64_t ticks() const { return tick_; }

  // From a stop: runs on until something stops it, or steps.
  void Continue(TimePoint now);
  void Step(StepKind kind, TimePoint now);
  // Stops the run where it is (false when it is not running).
  bool Pause();
  // From a stop: back by one RunTick call, which is one statement wherever the run steps or
  // stops at breakpoints; or back to the last breakpoint stop before this one, or to the start
  // when there is none. The stop it comes to; nothing, and why in `error`, when it cannot go back.
  std::optional<StopReason> StepBack(std::string& error);
  std::optional<StopReason> ReverseContinue(std::string& error);
  // The breakpoint the run stands at (a kBreakpoint or kData stop): the driver's last stop, or
  // the one gone back to.
  const rkora::BreakpointStop& breakStop() const { return breakStop_; }
  // Arms the driver's breakpoints while there are any, so that a run without them costs nothing.
  void UpdateArming();

  // Runs the next piece of the run.
  RunEvent Work(TimePoint now);
  // When Work has something to do: now (or earlier), a time to wait for, or never (nullopt: the
  // run is stopped, ended or not started).
  std::optional<TimePoint> NextWork() const;

 private:
  enum class State : uint8_t { kLoaded, kRunning, kStopped, kEnded };

  void Resume(TimePoint now);
  void NextTick(TimePoint now);
  RunEvent RunChunk();
  RunEvent StepChunk();
  RunEvent Stop(StopReason reason);
  RunEvent End();
  RunEvent BreakStop();
  bool StepDone() const;
  bool PastTimeLimit() const;
  void KeepSnapshotIfDue();
  // Back to just after call `call` of the run, stopped there.
  bool GoBackTo(uint64_t call, std::string& error);

  LaunchSettings settings_;
  rkora::VirtualHost devices_;
  rkora::RunDriver driver_;
  std::vector<rkora::headless::KeyEvent> keys_;  // in time order
  size_t nextKey_ = 0;
  State state_ = State::kLoaded;
  rkora::RunEnd endReason_ = rkora::RunEnd::kNone;
  uint64_t tick_ = 0;
  bool tickDone_ = true;         // the current tick's statements are over: the next tick is due
  uint64_t tickStatements_ = 0;  // statements the current tick ran
  TimePoint due_{};              // realtime: when the next tick is due
  std::optional<StepKind> step_;
  int16_t stepDepth_ = 0;  // the open calls when the step began
  // The breakpoint stops so far: the call after which each came, and the breakpoint.
  struct BreakStopAt {
    uint64_t call = 0;
    StopReason reason = StopReason::kBreakpoint;
    rkora::BreakpointStop stop;
  };
  std::vector<BreakStopAt> breakStops_;
  rkora::BreakpointStop breakStop_;
  KeptSnapshots snapshots_;
};

}  // namespace rks::debug
