// A snapshot: everything a run has changed, as a value, to go back to later (a saved state, a
// seek point, a step back in the debugger).
//
// RunDriver::TakeSnapshot fills one and RunDriver::RestoreSnapshot puts it back, into the same
// driver or another that holds the same scenario: the run then goes on exactly as it went on from
// the snapshot, sound included. What the load made (the script text, the pictures, palettes and
// clips) is not in it: the restoring driver holds it already, and the scenario's SHA-256 says
// which one that must be.
//
// The binary form (EncodeSnapshot) is the fields below in order, little-endian, after an 8-byte
// magic and a 16-bit version; about the frame buffer plus 8 KB, and at most the frame buffer plus
// 64 KB while the command line is under 48 KB.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codecs/presentation.h"
#include "driver/sha256.h"
#include "player/player.h"

namespace rkora {

inline constexpr std::array<uint8_t, 8> kSnapshotMagic = {'R', 'K', 'S', 'N', 'A', 'P', 0x1A, 0};
inline constexpr uint16_t kSnapshotVersion = 1;

// The sound as the driver last set the wave device going.
struct SoundSnapshot {
  bool deviceOpen = false;     // the device is open (a failed open leaves it closed)
  uint32_t rate = 0;           // the rate it was last opened at
  bool playing = false;        // a Play since the last Stop, Close or Open
  int16_t clip = -1;           // while playing: the clip it plays (-1: none of the loaded ones)
  uint32_t times = 0;          // while playing: how many times in a row
  uint32_t playedMs = 0;       // while playing: the host's time since the Play, in ms
  uint64_t positionBytes = 0;  // while playing: the device's position when the snapshot was taken
};

// Where the run's recording stood (RunRecorder), so that a restored run records on from there.
struct RecordingPoint {
  uint64_t calls = 0;         // RunTick calls since the start of the run
  uint32_t runStartMs = 0;    // the scripts' clock at the start of the run
  uint32_t lastClockMs = 0;   // the last clock reading the run made
  uint64_t lastPosition = 0;  // the last wave device position it read
  uint32_t nextHashMs = 0;    // run time of the next state hash
};

struct RunSnapshot {
  Sha256Digest scenario{};  // SHA-256 of the scenario file the run belongs to

  // Time.
  uint32_t clockMs = 0;  // the time the scripts saw when the snapshot was taken
  RecordingPoint recording;

  // The interpreter (the Player's fields of the same names).
  uint32_t cursor = 0;
  uint32_t scriptBody = 0;
  std::array<uint32_t, kStackDepth> callStack{};
  int16_t callDepth = 0;
  std::array<int16_t, kStackDepth> loopCounters{};
  std::array<uint32_t, kStackDepth> loopStarts{};
  int16_t loopDepth = 0;
  uint32_t frameWaited = 0;
  uint32_t waitPending = 0;
  int16_t tickRate = 0;
  bool clockStarted = false;
  uint32_t startTime = 0;
  uint32_t elapsedTicks = 0;
  RunEnd runEnd = RunEnd::kNone;
  std::array<int16_t, kVariableCount> variables{};
  uint32_t randomState = 1;
  RunDiagnostics diagnostics;
  std::vector<std::string> switches;  // the command line after argument 1 (the file)
  uint16_t options = 0;

  // The picture.
  std::array<View, kViewCount> views{};
  int16_t screenMode = 0;
  int16_t currentPalette = 0;
  std::array<PaletteEntry, 256> colours{};
  // The palettes of the bank that the run has applied (each application moves their reds on):
  // (palette, applications), the applications counted from the load and, past 255 of them, as
  // 256 or 257 (every red has reached 254 or 255 and then only alternates). Palettes not named
  // are as loaded.
  std::vector<std::pair<uint16_t, uint16_t>> paletteApplications;
  std::vector<uint8_t> frame;  // kFrameBytes palette indices
  int32_t surfaceWidth = 0;    // the window's content size
  int32_t surfaceHeight = 0;
  bool repaintPending = false;  // a repaint the engine asked for and the host has not made
  bool erasePending = false;    // ... which erases first

  // The sound and the keys.
  int16_t currentSound = -1;
  SoundSnapshot sound;
  std::array<bool, 256> keysDown{};  // the keys held, by virtual-key code
};

std::vector<uint8_t> EncodeSnapshot(const RunSnapshot& snapshot);
// False, with a message for the user in `error`, for bytes that are no snapshot of this version.
// Values are not checked against a scenario here; RestoreSnapshot does that.
bool DecodeSnapshot(std::span<const uint8_t> bytes, RunSnapshot& snapshot, std::string& error);

}  // namespace rkora
