// The run driver: what every host does to play a scenario, written once.
//
// A host (the desktop player, the headless virtual run, the browser page) owns one RunDriver. The
// driver owns the Player, is the Player's window, and keeps the window's content as a
// WindowSurface. The host calls the driver from its own timer, with its own clock, and shows the
// surface when the driver says it changed. The driver never waits or loops on a clock of its own.
//
// Time: the engine reads the host's clock through the driver, which can hold it still (pause)
// and move it on by one tick at a time while held (step).
//
// Breakpoints: an inspector or a debug adapter arms them; the run then stops where one says
// (driver/breakpoints.h: lines, statements, conditions, hit counts, log points, data breakpoints),
// and the driver pauses. Armed, a slice runs its statements one RunTick call each, so that the
// interpreter itself never looks at breakpoints.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "codecs/window_surface.h"
#include "driver/breakpoints.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "player/player.h"

namespace rkora {

// The period of the playback timer: one tick of the scripts' clock.
inline constexpr uint32_t kTickMs = 10;

// Statements one slice may run before it hands control back to the host. A script that never
// waits would otherwise keep RunTick, and with it the whole host, busy for good: the window would
// neither repaint nor hear ESC, Stop or the close box. A few milliseconds of statements.
inline constexpr uint64_t kSliceStatements = 20000;
// The bulk work (Player::bulkWork: rectangles, picture draws, presentations, changes of sample
// rate) that ends a host's slice even before its statements do. Statements that each move
// hundreds of kilobytes, or present, would hold the host for seconds or minutes over a slice of
// kSliceStatements; this is a few milliseconds of them.
inline constexpr uint64_t kSliceBulkBytes = uint64_t{32} << 20;

// The host's window as the driver sees it. Every call is a notice; the surface already shows the
// change when it comes.
class SurfaceScreen {
 public:
  virtual ~SurfaceScreen() = default;
  // The surface has new content: show it soon (at the next paint of the event loop).
  virtual void SurfaceUpdated() {}
  // The surface was erased and presented at once: show it now, before anything else runs.
  virtual void SurfaceRepainted() {}
  // The surface changed size (it is black and is repainted right after): fit the window to it.
  virtual void SurfaceResized() {}
  // The engine asked for a repaint later: call RunDriver::RepaintPending from the event loop.
  // Hosts without an event loop (the virtual run) ignore it, and so never carry it out.
  virtual void RepaintRequested() {}
  // One presentation made inside a slice (a script's "disp", "cdisp", "wmove", or the repaint of
  // "wsize" and "gmode"), after the surface shows it.
  virtual void PresentedInSlice() {}
};

// What a slice ended with.
enum class SliceEnd : uint8_t {
  kWaiting,  // at a wait that is not due yet: nothing more until the clock moves
  kMore,     // the statement budget ran out, or a pass of a conditional loop ended: call again
  kEnded,    // the run is over; player().runEnd says why
  kBreak,    // stopped before the statement at the cursor, at an armed breakpoint: now paused
  kPaused,   // nothing ran: the driver is paused, and only the steps run statements
};

class RunDriver final : private WindowHost, private Clock {
 public:
  // The Player gets `host` with the driver as its window and its clock (which reads
  // host.clock); host.window is not used. `screen` may be null. The surface starts at the content
  // size of screen mode 0 for `options` without the stretch option, as the window opens.
  RunDriver(const Host& host, uint16_t options, SurfaceScreen* screen);
  ~RunDriver() override;
  RunDriver(const RunDriver&) = delete;
  RunDriver& operator=(const RunDriver&) = delete;

  Player& player() { return player_; }
  const Player& player() const { return player_; }
  const WindowSurface& surface() const { return surface_; }
  // Keep the surface's pixels (on by default); without them presentations only count.
  void set_draw_surface(bool on) { drawSurface_ = on; }
  // The form the surface keeps its pixels in (RGB bytes unless set); the content becomes black.
  void set_surface_pixels(SurfacePixels pixels) { surface_.SetPixels(pixels); }

  // Loads a scenario file; false after a failure the host's message boxes have shown.
  bool Load(const std::string& path);
  // The same from bytes the host already holds (a dropped file, a download); null stands for a
  // file that could not be opened.
  bool LoadFrom(ByteReader* file);
  // How many loads there have been (failed ones too): what a host shows of a scenario is out of
  // date when this has changed.
  uint64_t loads() const { return loads_; }
  // Prepares the loaded scenario's run (ResetPlayer) and asks for the erasing repaint that every
  // start makes. A held clock is let go.
  void Start();

  // Runs statements from the cursor with a budget of `statements` (RunTick once), counted in
  // statements alone: where a slice ends depends on the script, never on what its statements cost.
  SliceEnd RunSlice(uint64_t statements = kSliceStatements);
  // A slice as a host that must stay responsive runs one: kSliceStatements, or fewer once the
  // statements have done kSliceBulkBytes of bulk work. Ending early only moves where the next
  // slice takes over.
  SliceEnd RunHostSlice();
  // Runs host slices until the run waits or ends, or `shareMs` of the host's clock have passed (a
  // script that never waits may use that share of a tick, then the host's event loop turns).
  SliceEnd RunFor(uint32_t shareMs);

  // Pause: the scripts' clock stands still until Resume, so that elapsed ticks do not jump, and
  // RunSlice and RunFor run nothing (kPaused).
  void Pause();
  void Resume();
  bool paused() const { return paused_; }
  // While paused: the scripts' clock moves on by one tick, then the run goes on until it waits or
  // ends, as one timer period would run it.
  SliceEnd StepTick();
  // While paused: exactly one statement (or none, when the run waits or is over).
  SliceEnd StepStatement();

  // The breakpoints of the loaded script's lines (a load clears them). They stop the run only
  // while armed; disarmed, the statement loop does not look at them.
  Breakpoints& breakpoints() { return breakpoints_; }
  const Breakpoints& breakpoints() const { return breakpoints_; }
  void ArmBreakpoints(bool armed);
  bool breakpointsArmed() const { return armed_; }

  // The erasing or plain repaint asked for by Invalidate, carried out now (from the event loop).
  void RepaintPending();
  // Erase the surface and present the frame buffer at once.
  void RepaintNow() override;
  // Size the surface for the player's screen mode and options, then repaint at once (a screen
  // mode statement, or an option that changes the content size).
  void ResizeWindow() override;

 private:
  // WindowHost: the Player's window.
  void Invalidate(bool eraseBackground) override;
  void Present(std::span<const uint8_t, kFrameBytes> frameBits,
               std::span<const PaletteEntry, 256> colours,
               std::span<const Transfer> transfers) override;
  // Clock: the host's clock, less the time spent paused.
  uint32_t Milliseconds() override;

  Host Wired(const Host& host);
  SliceEnd Classify(bool more) const;
  // RunTick once with `statements` and a bulk work limit, paused or not; with armed breakpoints,
  // RunWithBreakpoints.
  SliceEnd Slice(uint64_t statements, uint64_t bulkBytes);
  bool RunWithBreakpoints(uint64_t statements);

  Clock* source_ = nullptr;  // the host's clock (may be null: the time stays 0)
  SurfaceScreen* screen_;
  WindowSurface surface_;
  bool drawSurface_ = true;
  bool inSlice_ = false;         // a RunTick is under way
  bool repaintPending_ = false;  // Invalidate asked for a repaint not yet carried out
  bool erasePending_ = false;    // ... and it erases first
  bool paused_ = false;
  uint32_t heldAt_ = 0;  // while paused: the time the scripts see
  uint32_t lagMs_ = 0;   // the scripts' time is the host's time less this (mod 2^32)
  Breakpoints breakpoints_;
  uint64_t loads_ = 0;
  bool armed_ = false;       // the slices ask the breakpoints (RunWithBreakpoints)
  bool holdSlice_ = false;   // inside RunWithBreakpoints: the time the scripts see is ...
  uint32_t sliceClock_ = 0;  // ... this reading, taken at its start
  Player player_;            // last: built with the driver as its window and clock
};

// Whether a RunTick that came back with more to do stopped at a wait that is not due yet, rather
// than at its statement budget or at the end of a pass of a conditional loop (whose next pass
// starts at once at the "[" it returned to).
bool WaitsForTime(const Player& player);

}  // namespace rkora
