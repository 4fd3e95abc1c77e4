// The recording of a run: what a replay needs to go the same way, kept in memory by every run
// (RunDriver::recording) and written to `.rkrec` files (docs/recording-format.md).
//
// A run's path depends on its scenario and set-up (options, switches, the random state, the
// clock at the start), and on what each RunTick call reads from the host: the keys, the clock
// and the wave device's position. The recording holds the set-up in its header and, for each
// call in order, the keys that changed before it, the statement budget and bulk work limit it
// ran with, and every clock and position reading it made. Replaying hands the calls the same
// readings, so a replay takes the same path even where the real timer was late or the sound
// card slow. A state hash (frame buffer and variables) after the first call of every second of
// run time lets a replay find where it parts from the recorded run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/run_snapshot.h"
#include "driver/sha256.h"
#include "player/player.h"

namespace rkora {

inline constexpr std::array<uint8_t, 8> kRecordingMagic = {'R', 'K', 'R', 'E', 'C', 0x1A, 0, 0};
inline constexpr uint16_t kRecordingVersion = 1;
// Run time between two state hashes.
inline constexpr uint32_t kRecordingHashMs = 1000;

// The opcodes of a recording's call stream; each is followed by its operands as varints unless
// said otherwise (docs/recording-format.md).
namespace recording_op {
inline constexpr uint8_t kCall = 1;    // one call: its clock readings, then its positions
inline constexpr uint8_t kRepeat = 2;  // n: n more calls encoded exactly as the last one
inline constexpr uint8_t kKey = 3;     // code, down (2 bytes): a key changed before the next call
inline constexpr uint8_t kBudget = 4;  // statements, bulk work limit + 1 (0: none) of the calls
inline constexpr uint8_t kHash = 5;    // 8 bytes: the state hash after the last call
// 0x80 | d, no operands: one call whose every clock reading is the last reading + d (0-127),
// with no position read; most calls of most runs.
inline constexpr uint8_t kTick = 0x80;
}  // namespace recording_op

// What a run was set up with.
struct RecordingHeader {
  Sha256Digest scenario{};            // SHA-256 of the scenario file
  std::string playerVersion;          // the program that recorded it ("rks 0.2.21")
  uint16_t options = 0;               // kOption* bits at the start
  std::vector<std::string> switches;  // the command line after argument 1 (the file)
  uint32_t randomState = 1;           // the random generator's state at the start
  uint32_t startMs = 0;               // the scripts' clock at the start (ResetPlayer)
};

struct RunRecording {
  RecordingHeader header;
  // 0 for a recording from the start of the run; else the calls before the stream, which a
  // run restored from another driver's snapshot did not make itself (such a recording replays
  // only from that snapshot).
  uint64_t firstCall = 0;
  uint64_t calls = 0;           // RunTick calls in the stream
  std::vector<uint8_t> stream;  // the calls, recording_op by recording_op
};

std::vector<uint8_t> EncodeRecording(const RunRecording& recording);
// False, with a message for the user in `error`, for bytes that are no recording of this version.
bool DecodeRecording(std::span<const uint8_t> bytes, RunRecording& recording, std::string& error);

// The state hash of a recording: a 64-bit hash of the frame buffer and the 1024 variables (as
// 2048 bytes, little-endian), quick enough to take every second of every run.
uint64_t StateHash(const Player& player);

// Readings repeated: `count` readings of `value` in a row. The last run of a call stands for
// every reading after it too: how often a call read the same value last does not change its
// path, so the recording does not keep it.
struct ClockRun {
  uint32_t value = 0;
  uint64_t count = 0;
};
struct PositionRun {
  std::optional<uint64_t> value;  // nothing: the device could not tell
  uint64_t count = 0;
};

// One RunTick call of a recording.
struct RecordedCall {
  std::vector<std::pair<uint8_t, bool>> keys;  // keys that changed just before it
  uint64_t statements = UINT64_MAX;            // its statement budget
  uint64_t bulkWorkLimit = UINT64_MAX;         // its bulk work limit
  std::vector<ClockRun> clock;                 // its clock readings, in order
  std::vector<PositionRun> positions;          // its wave device positions, in order
  std::optional<uint64_t> hash;                // the state hash after it
};

// Builds a recording as the run goes; the driver calls it around each RunTick call.
class RunRecorder {
 public:
  void Start(const RecordingHeader& header);
  void KeyChanged(uint8_t code, bool down);
  void BeginCall(uint64_t statements, uint64_t bulkWorkLimit);
  void ClockRead(uint32_t ms);
  void PositionRead(std::optional<uint64_t> bytes);
  // After the call: its readings go into the stream, and the state hash when one is due.
  void EndCall(const Player& player);

  // The recording so far.
  RunRecording Recording() const;
  const RecordingHeader& header() const { return recording_.header; }
  uint64_t calls() const { return recording_.calls; }
  // Where it stands, for a snapshot.
  RecordingPoint Point() const { return point_; }
  // Goes on from a snapshot's point: a recording that holds the point's calls is cut after them
  // (a restored run makes the later ones anew), at a cost that grows with its length; any other
  // starts over from the point, with the calls before it left out (RunRecording::firstCall).
  void Resume(const RecordingPoint& point);
  // Goes on from a snapshot's point inside `recording` (one from the start of a run, holding the
  // point's calls): its calls up to the point become this recording's. False when it does not
  // hold them; the recording is then unusable until the next Start or Resume.
  bool ResumeIn(const RunRecording& recording, const RecordingPoint& point);
  // Takes `recording` (from the start of a run) as the one so far, for a Resume that follows: a
  // run restored from a snapshot that another driver took then records on from that driver's
  // recording, and its own replays from the start.
  void Adopt(const RunRecording& recording);

 private:
  void FlushRepeats();
  // Ends the call under way: its readings go into the stream, then the state hash when one is
  // due (computed from `player`, or `hash` as a recording gave it).
  void CloseCall(const Player* player, std::optional<uint64_t> hash);
  void Append(const RecordedCall& call);

  RunRecording recording_;
  bool inCall_ = false;
  uint64_t budget_ = UINT64_MAX;  // the budget the stream is at
  uint64_t bulk_ = UINT64_MAX;
  std::vector<ClockRun> clock_;  // the call under way
  std::vector<PositionRun> positions_;
  uint32_t firstClock_ = 0;  // its first clock reading
  bool clockRead_ = false;   // ... if it made one
  RecordingPoint point_;     // after the last call ended; readings are stored as differences
                             // from the last one before them (point_.lastClockMs, lastPosition)
  std::vector<uint8_t> lastCall_;  // the encoding of the last call, for kRepeat
  uint64_t repeats_ = 0;           // calls encoded as lastCall_ and not written yet
};

// Reads a recording's calls in order.
class RecordingReader {
 public:
  explicit RecordingReader(const RunRecording& recording);
  // The next call; false at the end of the stream (or at a malformed op: then damaged()).
  bool Next(RecordedCall& call);
  uint64_t calls() const { return calls_; }  // calls read so far
  bool damaged() const { return damaged_; }

 private:
  const RunRecording& recording_;
  size_t at_ = 0;
  uint64_t calls_ = 0;
  bool damaged_ = false;
  uint64_t budget_ = UINT64_MAX;
  uint64_t bulk_ = UINT64_MAX;
  uint32_t lastClock_ = 0;
  uint64_t lastPosition_ = 0;
  std::vector<uint8_t> lastCall_;
  uint64_t repeats_ = 0;
};

}  // namespace rkora
