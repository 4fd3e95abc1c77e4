// The Player: the one record that holds a loaded scenario and the state of its run.
//
// Every part of the engine receives the Player by reference and reads or writes its fields
// directly. Script positions (cursor, scriptBody, callStack) are byte offsets into scriptText.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/colour_model.h"
#include "codecs/presentation.h"
#include "platform/frame_geometry.h"
#include "platform/platform.h"
#include "player/frame_write_recorder.h"
#include "player/load_report.h"
#include "player/scenario_format.h"
#include "player/script/diagnostics.h"
#include "player/script/random.h"

namespace rkora {

class Picture;
class PaletteData;
class SoundClip;
struct ScanCache;

using scenario_format::kMaxPalettes;
using scenario_format::kMaxPictures;
using scenario_format::kMaxSounds;
inline constexpr int kVariableCount = 1024;
inline constexpr int kStackDepth = 64;
inline constexpr uint32_t kDefaultSampleRate = 16540;
inline constexpr int16_t kDefaultTickRate = 6000;

// Why the last RunTick returned false (or, for kLimit, stopped at its statement budget or its
// bulk work limit).
enum class RunEnd : uint8_t {
  kNone,   // the run goes on
  kEnd,    // the end of the script text
  kMark,   // the end mark, a backslash
  kEsc,    // ESC held down
  kError,  // a script error that ends the run
  kLimit,  // the statement budget or the bulk work limit ran out (the cursor is on the next
           // statement)
  kBreak,  // a breakpoint: the run stopped before the statement at the cursor
};

struct Player {
  // Builds the player with its frame buffer, initial colours and wave device opened at 16540.
  Player(const Host& host, uint16_t options);
  // Releases the scenario's banks and closes the wave device.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // What the host lends the run: clock, keys, beeper, message boxes, window, wave device and
  // observer, any of them null where the host has none.
  Host host;

  // --- The loaded scenario (set by the loader, released by ReleaseScenario) ---
  // The script as the interpreter reads it, comments blanked; null until the first load. It has
  // no terminator: every read stops at scriptLength.
  std::unique_ptr<uint8_t[]> scriptText;
  uint16_t scriptLength = 0;  // the bytes of scriptText
  uint32_t scriptBody = 0;    // where the body begins, after the section list; runs start here
  // What the text scans found (label positions, bracket partners), for this script text only.
  std::unique_ptr<ScanCache> scanCache;
  // The banks, filled in file order from index 0.
  std::array<std::unique_ptr<Picture>, kMaxPictures> pictures;
  std::array<std::unique_ptr<PaletteData>, kMaxPalettes> palettes;
  std::array<std::unique_ptr<SoundClip>, kMaxSounds> sounds;
  int16_t pictureCount = 0;  // the entries of pictures the loader filled
  int16_t paletteCount = 0;  // the entries of palettes the loader filled
  int16_t soundCount = 0;    // the entries of sounds the loader filled

  // --- The script state ---
  uint32_t cursor = 0;  // the next byte to run
  // Where each open call returns to, the first callDepth of them.
  std::array<uint32_t, kStackDepth> callStack{};
  int16_t callDepth = 0;
  // The passes left of each open counted loop, the first loopDepth of them.
  std::array<int16_t, kStackDepth> loopCounters{};
  int16_t loopDepth = 0;
  // The script's variables; each holds 16 bits.
  std::array<int16_t, kVariableCount> variables{};
  // The generator behind the random term "R". It is not reseeded by a load: a host seeds it once
  // (the desktop player from its clock, `rks trace` from --seed), and without a seed it starts at
  // state 1.
  RandomGenerator random;
  // The command line the scripts test with their switch terms: argument 1 is the scenario file.
  std::vector<std::string> arguments;

  // --- Display ---
  // The frame buffer: 384000 palette indices, and its 256 colours.
  std::unique_ptr<uint8_t[]> frameBits;
  ColourModel colours;
  // The number of the last "pal": kept even when the bank has no such palette, for "pal_".
  int16_t currentPalette = 0;
  // Which rectangle of the frame buffer each view shows, and where in the window.
  std::array<View, kViewCount> views{};
  int16_t screenMode = 0;  // the window layout "gmode" chose, 0-3
  // 1 once a display statement has waited for its tick: a frame that is due as soon as it is
  // reached is late. Cleared by each presentation.
  uint32_t frameWaited = 0;
  // The host's kOption bits: stretch the window, skip late frames, the debug view.
  uint16_t options = 0;

  // --- The tick clock (tick_clock.h) ---
  // Ticks a second x 100 ("count"); 6000 counts 60 ticks a second.
  int16_t tickRate = 0;
  // The host's milliseconds when the tick clock started: at the first RunTick of a run, or at
  // "tc".
  uint32_t startTime = 0;
  // Whether startTime holds that start. A start taken while the host clock reads 0 counts as none:
  // the next RunTick starts the clock again.
  bool clockStarted = false;
  // The ticks since startTime when this RunTick began; the time-window conditions compare with it.
  uint32_t elapsedTicks = 0;
  // 1 after "tc" (or a due "t<e>c") with a digit right after it: the number there is a time mark
  // to wait for. Cleared once the mark is due.
  uint32_t waitPending = 0;
  // After a RunTick that stopped at a wait on the tick clock alone (a "t", a time mark, the tick
  // of a "disp" or "cdisp", whose value read no key, clock, sound or random term and noted
  // nothing): the tick it waits for. Until that tick is due every RunTick would only read the
  // same value and wait again, so a host may leave those calls out. Empty otherwise: cleared at
  // the start of every RunTick.
  std::optional<int32_t> clockWaitTick;

  // --- Slice pacing: how much one RunTick call may do ---
  // Statement budget of one RunTick call: when it is about to recognise a statement with the
  // budget at 0, RunTick stops there (runEnd = kLimit, cursor on that statement) and returns true.
  // Hosts that need no budget leave it at its maximum.
  uint64_t statementBudget = UINT64_MAX;
  // The bulk work since the host's slice began, in bytes: what the rectangle statements pass over
  // (BlockWorkBytes), what picture draws read and write, and, for presentations and changes of
  // sample rate, the bytes of such work they cost about as much as. Once a statement has taken it
  // past the limit, RunTick returns after that statement as at the end of its budget
  // (runEnd = kLimit). One such statement can cost as much as thousands of others, so a host that
  // must stay responsive limits both; hosts that count slices in statements alone (the virtual
  // run) leave it at its maximum.
  uint64_t bulkWork = 0;
  uint64_t bulkWorkLimit = UINT64_MAX;
  // Why the last RunTick returned false, or stopped at its limits.
  RunEnd runEnd = RunEnd::kNone;

  // --- Sound ---
  // The clip number of the last "pcm", or -1 after "pst" and before any.
  int16_t currentSound = -1;

  // --- Reports ---
  // What the last load repaired (empty after a clean load); reset by every load.
  LoadReport loadReport;
  // What the run forgave, and the cause of a script error; reset by ResetPlayer.
  RunDiagnostics diagnostics;

  // --- What the debugger reads (the interpreter never does) ---
  // The script as the file holds it, comments and all (the loader blanks the comments of
  // scriptText); the same length as scriptText.
  std::vector<uint8_t> scriptSource;
  // Where the "[l" of each open counted loop stands.
  std::array<uint32_t, kStackDepth> loopStarts{};
  // Told of every write to the frame buffer while not null (frame_write_recorder.h).
  FrameWriteRecorder* frameWrites = nullptr;

  const uint8_t* text() const { return scriptText.get(); }
  bool HasScript() const { return scriptText != nullptr; }
};

// Prepares the next run: screen mode 0, cursor at the body, empty stacks, clock not started,
// frame buffer, variables and views zeroed, and a repaint requested.
void ResetPlayer(Player& player);

// Releases the loaded scenario: the script text and every table entry (clips stop the device).
void ReleaseScenario(Player& player);

// Presents the frame buffer through the host window (nothing without one). Counts as
// kPresentationBulkBytes of bulk work.
void PresentFrame(Player& player);

// Adds `bytes` to the slice's bulk work, saturating: a run whose host sets no limit never resets
// it.
void AddBulkWork(Player& player, uint64_t bytes);
// What one presentation costs the host, as bulk work: it converts the window's pixels and
// repaints the window, about what moving 4 MB inside the frame buffer costs.
inline constexpr uint64_t kPresentationBulkBytes = uint64_t{4} << 20;
// What a change of sample rate costs the host, as bulk work: its sound device opens anew at the
// next clip, which can take it tens of milliseconds.
inline constexpr uint64_t kDeviceReopenBulkBytes = uint64_t{16} << 20;

// Shows a loader's error box (error icon, one OK button) through the host's message boxes; does
// nothing on a host without them.
void ShowError(Player& player, std::string_view text, std::string_view caption);

}  // namespace rkora
