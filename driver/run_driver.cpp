#include "driver/run_driver.h"

#include "codecs/presentation.h"
#include "player/scenario_loader.h"
#include "player/script/run_tick.h"
#include "player/script/scanner.h"

namespace rkora {

RunDriver::RunDriver(const Host& host, uint16_t options, SurfaceScreen* screen)
    : source_(host.clock), screen_(screen), player_(Wired(host), options) {
  // The window opens with the content size of screen mode 0; the stretch option does not enter
  // until a screen mode or an option command resizes it.
  const ContentSize initial = WindowContentSize(0, options & kOptionDebug);
  surface_.Resize(initial.width, initial.height);
}

RunDriver::~RunDriver() = default;

Host RunDriver::Wired(const Host& host) {
  Host wired = host;
  wired.window = this;
  wired.clock = this;
  return wired;
}

bool RunDriver::Load(const std::string& path) {
  const bool loaded = LoadScenario(player_, path);
  ++loads_;
  breakpoints_.SetText(player_.text(), player_.HasScript() ? player_.scriptLength : 0);
  return loaded;
}

bool RunDriver::LoadFrom(ByteReader* file) {
  const bool loaded = LoadScenarioFrom(player_, file);
  ++loads_;
  breakpoints_.SetText(player_.text(), player_.HasScript() ? player_.scriptLength : 0);
  return loaded;
}

void RunDriver::Start() {
  if (paused_) Resume();
  ResetPlayer(player_);
  breakpoints_.Restart(player_);
  Invalidate(/*eraseBackground=*/true);
}

SliceEnd RunDriver::Classify(bool more) const {
  if (!more) return SliceEnd::kEnded;
  if (player_.runEnd == RunEnd::kBreak) return SliceEnd::kBreak;
  return WaitsForTime(player_) ? SliceEnd::kWaiting : SliceEnd::kMore;
}

SliceEnd RunDriver::Slice(uint64_t statements, uint64_t bulkBytes) {
  inSlice_ = true;
  player_.bulkWork = 0;
  player_.bulkWorkLimit = bulkBytes;
  bool more;
  if (armed_) {
    more = RunWithBreakpoints(statements);
  } else {
    player_.statementBudget = statements;
    more = RunTick(player_);
  }
  inSlice_ = false;
  const SliceEnd end = Classify(more);
  if (end == SliceEnd::kBreak) Pause();
  return end;
}

SliceEnd RunDriver::RunSlice(uint64_t statements) {
  if (paused_) return SliceEnd::kPaused;
  return Slice(statements, UINT64_MAX);
}

SliceEnd RunDriver::RunHostSlice() {
  if (paused_) return SliceEnd::kPaused;
  return Slice(kSliceStatements, kSliceBulkBytes);
}

SliceEnd RunDriver::RunFor(uint32_t shareMs) {
  if (paused_) return SliceEnd::kPaused;
  const uint32_t start = source_ != nullptr ? source_->Milliseconds() : 0;
  for (;;) {
    const SliceEnd end = RunHostSlice();
    if (end != SliceEnd::kMore) return end;
    // Only a slice that ran out of statements goes on at once; the end of a loop pass waits for
    // the next call like a wait does, as one RunTick per period always has.
    if (player_.runEnd != RunEnd::kLimit) return end;
    if (source_ == nullptr || source_->Milliseconds() - start >= shareMs) return end;
  }
}

void RunDriver::Pause() {
  if (paused_) return;
  heldAt_ = Milliseconds();
  paused_ = true;
}

void RunDriver::Resume() {
  if (!paused_) return;
  paused_ = false;
  // The scripts' clock goes on from where it was held.
  lagMs_ = (source_ != nullptr ? source_->Milliseconds() : 0) - heldAt_;
}

SliceEnd RunDriver::StepTick() {
  if (paused_) heldAt_ += kTickMs;
  return Slice(kSliceStatements, kSliceBulkBytes);
}

SliceEnd RunDriver::StepStatement() {
  return Slice(1, UINT64_MAX);
}

// RunTick one statement at a time, with the breakpoints asked before each. The interpreter stays
// the loop it is without an inspector; what one RunTick call would do over the whole slice
// stays the same: the clock is read once (it is held at that reading until the slice is over),
// and the slice ends where that call would return.
bool RunDriver::RunWithBreakpoints(uint64_t statements) {
  sliceClock_ = Milliseconds();
  holdSlice_ = true;
  // What the host changed while the run stood (an inspector's edit) is no change a data
  // breakpoint stops for.
  breakpoints_.SyncData(player_);
  bool more = true;
  for (;;) {
    // To the statement's first byte, which RunTick would also pass over blanks and comments to.
    SkipBlanks(player_);
    if (player_.cursor < player_.scriptLength &&
        breakpoints_.StopsBefore(player_, player_.cursor)) {
      player_.runEnd = RunEnd::kBreak;
      break;
    }
    if (statements == 0) {
      player_.runEnd = RunEnd::kLimit;
      break;
    }
    --statements;
    player_.statementBudget = 1;
    more = RunTick(player_);
    // A data breakpoint stops after the statement that changed its variable, before the next.
    if (breakpoints_.StopsAfter(player_)) {
      if (more && player_.runEnd == RunEnd::kLimit) player_.runEnd = RunEnd::kBreak;
      break;
    }
    // Only a statement that let the loop go on to the next one continues the slice, and only
    // while the slice's bulk work is within its limit: a statement past it ended its RunTick call
    // as the budget does, and ends the slice there too.
    if (!more || player_.runEnd != RunEnd::kLimit) break;
    if (player_.bulkWork > player_.bulkWorkLimit) break;
  }
  holdSlice_ = false;
  return more;
}

void RunDriver::ArmBreakpoints(bool armed) {
  armed_ = armed;
}

uint32_t RunDriver::Milliseconds() {
  if (holdSlice_) return sliceClock_;
  if (paused_) return heldAt_;
  return (source_ != nullptr ? source_->Milliseconds() : 0) - lagMs_;
}

// ---------------------------------------------------------------------------------------------
// The Player's window

void RunDriver::Invalidate(bool eraseBackground) {
  erasePending_ = erasePending_ || eraseBackground;
  if (repaintPending_) return;
  repaintPending_ = true;
  if (screen_ != nullptr) screen_->RepaintRequested();
}

void RunDriver::RepaintPending() {
  if (!repaintPending_) return;  // an immediate repaint has taken care of it
  repaintPending_ = false;
  if (erasePending_) surface_.Clear();
  erasePending_ = false;
  PresentFrame(player_);  // which tells the screen
}

void RunDriver::RepaintNow() {
  // Painting at once also settles whatever repaint was still pending.
  repaintPending_ = false;
  erasePending_ = false;
  surface_.Clear();
  PresentFrame(player_);
  if (screen_ != nullptr) screen_->SurfaceRepainted();
}

void RunDriver::ResizeWindow() {
  const ContentSize size = WindowContentSize(player_.screenMode, player_.options);
  if (size.width != surface_.width() || size.height != surface_.height()) {
    surface_.Resize(size.width, size.height);
    // The window follows its content at once and keeps its left and top.
    if (screen_ != nullptr) screen_->SurfaceResized();
  }
  RepaintNow();
}

void RunDriver::Present(std::span<const uint8_t, kFrameBytes> frameBits,
                        std::span<const PaletteEntry, 256> colours,
                        std::span<const Transfer> transfers) {
  if (drawSurface_) surface_.Draw(frameBits.data(), colours, transfers);
  if (screen_ == nullptr) return;
  if (inSlice_) screen_->PresentedInSlice();
  screen_->SurfaceUpdated();
}

bool WaitsForTime(const Player& player) {
  if (player.runEnd == RunEnd::kLimit) return false;
  return player.text() == nullptr || player.cursor >= player.scriptLength ||
         player.text()[player.cursor] != '[';
}

}  // namespace rkora
