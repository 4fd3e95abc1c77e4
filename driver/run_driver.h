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
// Breakpoints: a debugger or a debug adapter arms them; the run then stops where one says
// (driver/breakpoints.h: lines, statements, conditions, hit counts, log points, data breakpoints),
// and the driver pauses. Armed, a slice runs its statements one RunTick call each, so that the
// interpreter itself never looks at breakpoints.
//
// Snapshots, recordings and replays: the driver stands between the Player and the host for
// everything a run reads (the clock, the keys, the wave device's position), so it can record
// those readings call by call (recording), hand recorded ones back (StartReplay, ReplayCall), and
// save and restore the whole run (TakeSnapshot, RestoreSnapshot). The keys a slice sees are the
// host's as they stood when it began. Seeking is a host's loop over these: restore the nearest
// kept snapshot, then replay the run's own recording (or run headless) up to the target.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/window_surface.h"
#include "driver/breakpoints.h"
#include "driver/run_recording.h"
#include "driver/run_snapshot.h"
#include "driver/sha256.h"
#include "platform/byte_reader.h"
#include "platform/platform.h"
#include "player/pending_clips.h"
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

// Where a replay first parted from its recording.
struct ReplayMismatch {
  uint64_t call = 0;   // the RunTick call after which it was found (1 is the first call)
  uint32_t runMs = 0;  // its run time: its first clock reading less the start's
  std::string what;    // what differed, for the user
};

class RunDriver final : private WindowHost, private Clock, private KeyState, private WaveDevice {
 public:
  // The Player gets `host` with the driver as its window and its clock (which reads
  // host.clock), and, where the host has them, as its keys (which copy host.keys at the start of
  // each slice) and its wave device (which plays on host.wave); host.window is not used.
  // `screen` may be null. The surface starts at the content size of screen mode 0 for `options`
  // without the stretch option, as the window opens.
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
  // The same for a file whose SHA-256 the host has already computed (the page hashes a large
  // file piece by piece as it comes in, so that the load does not read every byte a second
  // time in one call).
  bool LoadFrom(ByteReader& file, const Sha256Digest& digest);
  // The same for a file in memory whose SHA-256 the host knows, in steps: the clips' samples are
  // left to FillClips, so that no call copies them all. `file` must stay as it is until FillClips
  // says the load is complete; Start fills what is left.
  bool LoadInSteps(std::span<const uint8_t> file, const Sha256Digest& digest);
  // Fills the clips that LoadInSteps left, about `budgetBytes` of their records a call (one clip
  // at least); true once none is left.
  bool FillClips(uint64_t budgetBytes);
  // How many loads there have been (failed ones too): what a host shows of a scenario is out of
  // date when this has changed.
  uint64_t loads() const { return loads_; }
  // SHA-256 of the last scenario file loaded (its every byte, read or not by the load).
  const Sha256Digest& scenarioSha256() const { return scenario_; }
  // Prepares the loaded scenario's run (ResetPlayer) and asks for the erasing repaint that every
  // start makes. A held clock is let go; a replay ends; the recording starts anew.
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

  // After a slice that ended kWaiting at a wait on the tick clock alone (Player::clockWaitTick):
  // the ms of the scripts' clock, from its reading now, until that wait is due. Every slice before
  // then would only wait again, so a host may leave them out (and sleep) unless a key changes
  // meanwhile: ESC ends any wait. Nothing when the next tick's slice may do more (the run waits
  // for a key, the sound or a loop pass, or not at all), while paused, replaying or with armed
  // breakpoints, and where the tick clock's product would wrap first. A host that changes the run
  // itself (a debugger's edit) asks again after its next slice.
  std::optional<uint32_t> QuietMs() const;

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

  // Everything the run has changed, as a value (a few hundred microseconds: mostly the copy of
  // the frame buffer).
  RunSnapshot TakeSnapshot() const;
  // Puts a snapshot back: the run goes on as it went on from there, with the scripts' clock at
  // the snapshot's time, the sound where it was, the window repainted from the frame buffer, and
  // the recording cut back to the snapshot. Refused (false, a message in `error`, nothing
  // changed) for a snapshot of another scenario file, with no scenario loaded, or with values the
  // loaded scenario cannot have. The keys held are the host's again from the next slice on.
  bool RestoreSnapshot(const RunSnapshot& snapshot, std::string& error);
  // RestoreSnapshot for a snapshot that another driver took, with that driver's recording up to
  // it at least (`path`, from the start of its run): the recording then goes on from `path` cut
  // at the snapshot, so that it replays from the start (a page that seeks on a run made in the
  // background). With a `path` that does not reach the snapshot, as RestoreSnapshot.
  bool RestoreSnapshotOnPath(const RunSnapshot& snapshot, const RunRecording& path,
                             std::string& error);

  // The recording of the run so far (since Start or the last snapshot restored), its header
  // without the player version, which the host that writes it fills in.
  RunRecording recording() const { return recorder_.Recording(); }
  // Starts the loaded scenario's run, as Start does, to replay `recording`: its options, switches
  // and random state replace the driver's, and the scripts' clock reads the recording's start.
  // Refused (false, with a message) for a recording that does not start at the start of a run;
  // one of another scenario file is refused too unless `anyScenario`, in which case `error`
  // still tells and the replay goes on to find where it parts from the recording.
  bool StartReplay(std::shared_ptr<const RunRecording> recording, bool anyScenario,
                   std::string& error);
  bool replaying() const { return replay_ != nullptr; }
  // The first clock reading of the next recorded call: a host runs it (ReplayCall) once its
  // clock has come that far. Nothing when the recording is over.
  std::optional<uint32_t> NextReplayClock() const;
  // Runs the next recorded call with its keys, budget and readings, checks the state hash the
  // recording holds after it, and tells how it ended in `end`. False when the recording is over
  // (nothing ran); the replay then ends and the run goes on with the host's readings.
  bool ReplayCall(SliceEnd& end);
  // The first point where the replay parted from its recording.
  const std::optional<ReplayMismatch>& replayMismatch() const { return mismatch_; }
  // Puts `snapshot` back (as RestoreSnapshot does) and replays `recording` on from the snapshot's
  // call: a seek back that plays the run's own recording, so that the keys pressed after the
  // snapshot come again. The recording must start at the start of the run and hold the
  // snapshot's calls; the run's recording becomes its calls up to the snapshot. Refused (false,
  // a message in `error`) otherwise, or when RestoreSnapshot refuses.
  bool ReplayFrom(std::shared_ptr<const RunRecording> recording, const RunSnapshot& snapshot,
                  std::string& error);
  // Replays recorded calls until the run has made `call` calls since its start (RunTick calls,
  // as recordedCalls counts them). False when the replay ends or the run is over before.
  bool ReplayTo(uint64_t call);
  // Ends a replay before its recording does: the run goes on with the host's readings, the
  // scripts' clock from the last reading the replay handed out.
  void EndReplay();

  // RunTick calls since the start of the run (those before a restored snapshot included).
  uint64_t recordedCalls() const { return recorder_.Point().calls; }
  // The scripts' clock less its reading at the start of the run: the run time a position bar
  // shows.
  uint32_t runTimeMs() const { return ScriptsTime() - recorder_.Point().runStartMs; }
  // The time the scripts see now (what NextReplayClock is compared with).
  uint32_t scriptsTime() const { return ScriptsTime(); }

  // Shows `shown` as the window's content (a surface of the same size and form, for example what
  // a headless run of the same state showed, which a repaint from the frame buffer may not be);
  // false, and nothing changed, for another size or form.
  bool ShowSurface(const WindowSurface& shown);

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
  // Clock: the host's clock, less the time spent paused; during a replay the recorded readings.
  uint32_t Milliseconds() override;
  // KeyState: the host's keys as they stood at the start of the slice.
  bool IsDown(int virtualKey) const override;
  const bool* DownTable() const override { return keysDown_.data(); }
  // WaveDevice: the host's device, with what it plays kept for snapshots, and its positions
  // recorded (during a replay: the recorded ones).
  bool Open(uint32_t samplesPerSecond) override;
  void Close() override;
  void Stop() override;
  void Play(std::span<const uint8_t> samples, uint32_t times) override;
  std::optional<uint64_t> PositionBytes() override;

  Host Wired(const Host& host);
  // Loads `file` (null: not opened); `digest` is its SHA-256 when the host knows it, else the
  // load computes it. With `pending` (a file in memory, its digest known) the clips are left to it.
  bool LoadHashed(ByteReader* file, const Sha256Digest* digest = nullptr,
                  PendingClips* pending = nullptr);
  // The time the scripts see, from the host's clock (no recording, no replay).
  uint32_t ScriptsTime() const;
  // The host's keys into keysDown_, each change recorded.
  void SyncKeys();
  // RunTick once, recorded.
  bool RecordedRunTick();
  SliceEnd Classify(bool more) const;
  // RunTick once with `statements` and a bulk work limit, paused or not; with armed breakpoints,
  // RunWithBreakpoints.
  SliceEnd Slice(uint64_t statements, uint64_t bulkBytes);
  bool RunWithBreakpoints(uint64_t statements);

  Clock* source_ = nullptr;         // the host's clock (may be null: the time stays 0)
  KeyState* hostKeys_ = nullptr;    // the host's keys (null: none is ever down)
  WaveDevice* hostWave_ = nullptr;  // the host's wave device (null: no sound)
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
  Sha256Digest scenario_{};  // SHA-256 of the last file loaded
  std::unique_ptr<PendingClips> pendingClips_;  // what LoadInSteps left to FillClips, or null
  // The reds of each palette of the bank as loaded (applying a palette moves them on).
  std::vector<std::vector<uint8_t>> loadedReds_;
  std::array<bool, 256> keysDown_{};  // the keys the scripts see, by virtual-key code
  // What the wave device was last told (for snapshots).
  bool waveOpen_ = false;        // open, and the open succeeded
  uint32_t waveRate_ = 0;        // the rate of the last open
  bool wavePlaying_ = false;     // a Play since the last Stop, Close or Open
  int16_t waveClip_ = -1;        // ... of this clip (-1: samples of no loaded clip)
  uint32_t waveTimes_ = 0;       // ... this many times
  uint32_t wavePlayedAt_ = 0;    // ... at this reading of the host's clock
  uint32_t wavePlayedRead_ = 0;  // ... when the scripts' clock last read this
  uint32_t lastRead_ = 0;        // the scripts' clock's last reading
  RunRecorder recorder_;         // the run's recording
  // The replay under way (null: none): its recording, the reader at the next call (read ahead in
  // replayNext_, when replayHasNext_), and the readings of the call under way.
  std::shared_ptr<const RunRecording> replay_;
  std::unique_ptr<RecordingReader> replayReader_;
  RecordedCall replayNext_;
  bool replayHasNext_ = false;
  RecordedCall replayCall_;
  size_t clockRun_ = 0, clockUsed_ = 0;  // the next clock reading: run, readings of it used
  size_t positionRun_ = 0, positionUsed_ = 0;
  bool replayInCall_ = false;  // a recorded call is under way: readings come from replayCall_
  std::optional<ReplayMismatch> mismatch_;
  Player player_;  // last: built with the driver as its window, clock, keys and wave device
};

// Whether a RunTick that came back with more to do stopped at a wait that is not due yet, rather
// than at its statement budget or at the end of a pass of a conditional loop (whose next pass
// starts at once at the "[" it returned to).
bool WaitsForTime(const Player& player);

}  // namespace rkora
