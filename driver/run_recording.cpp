/*
 * Records what a run of a Player reads from outside, call by call, as a compact byte stream, and
 * reads that stream back. The recorder gathers clock and position readings between BeginCall and
 * EndCall, packs them as differences from the readings before, and folds successive calls with
 * equal bytes into a repeat count. Key changes, budgets and state hashes are separate ops around
 * the calls. The reader rebuilds one call at a time and must carry the same last clock and
 * position as the recorder did, so calls are read in order. A header and the stream together make
 * the file form.
 */
#include "driver/run_recording.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "driver/binary_form.h"

namespace rkora {

namespace {

// The run counts of a call are held to this before a vector is sized by them, so a damaged count
// fails instead of asking for huge memory.
constexpr size_t kMaxRunsPerCall = size_t{1} << 20;
constexpr size_t kMaxSwitches = 256;
constexpr size_t kMaxTextLength = 4096;

// Gives the same number on hosts of either byte order, and so does StateHash: bytes 01 02 followed
// by six zeros give 0x0201. The memcpy also allows an unaligned p.
uint64_t LittleWord(const uint8_t* p) {
  uint64_t word;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);  // one load
  } else {
    word = 0;
    for (int i = 0; i < 8; ++i) word |= uint64_t{p[i]} << (8 * i);
  }
  return word;
}

// The call's readings as the stream holds them, each a difference from the reading before.
std::vector<uint8_t> EncodeCall(const std::vector<ClockRun>& clock,
                                const std::vector<PositionRun>& positions, uint32_t& lastClock,
                                uint64_t& lastPosition) {
  binary_form::Writer out;
  // The one-byte form: a clock going from 1000 to 1016 becomes kTick | 16. The subtraction is
  // unsigned, so a clock that went back wraps to a huge difference and takes the long form below.
  if (clock.size() == 1 && positions.empty() && clock[0].value - lastClock < 0x80) {
    out.U8(static_cast<uint8_t>(recording_op::kTick | (clock[0].value - lastClock)));
    lastClock = clock[0].value;
    return std::move(out.bytes);
  }
  out.U8(recording_op::kCall);
  out.Varint(clock.size());
  for (size_t i = 0; i < clock.size(); ++i) {
    // The cast turns a wrapped difference into a small negative one: from 1000 to 990 is written
    // as -10.
    out.Zigzag(static_cast<int32_t>(clock[i].value - lastClock));
    // Counts are stored less one, since a run has at least one reading. The last run's count is
    // dropped, so calls that differ only in how often they read the final value have equal bytes
    // and can fold into a repeat.
    out.Varint(i + 1 < clock.size() ? clock[i].count - 1 : 0);  // the last run stands
    lastClock = clock[i].value;
  }
  out.Varint(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const PositionRun& run = positions[i];
    if (run.value) {
      const auto delta = static_cast<int64_t>(*run.value - lastPosition);
      // Zigzag puts the sign in the lowest bit, and the added one keeps 0 free for a reading
      // without a value. From 100 to 97 the delta is -3, the zigzag 5 and the code 6.
      out.Varint((static_cast<uint64_t>(delta) << 1 ^ static_cast<uint64_t>(delta >> 63)) + 1);
      lastPosition = *run.value;
    } else {
      out.Varint(0);
    }
    out.Varint(i + 1 < positions.size() ? run.count - 1 : 0);
  }
  // A member of a local is not moved implicitly on return, so without std::move the bytes would be
  // copied.
  return std::move(out.bytes);
}

// The inverse of EncodeCall, from its opcode on; false for a malformed call.
bool DecodeCall(binary_form::Reader& in, RecordedCall& call, uint32_t& lastClock,
                uint64_t& lastPosition) {
  // Expects a fresh call: a position code of 0 leaves run.value as it is, which means no value
  // only if it was empty before. lastClock and lastPosition may have advanced even when the result
  // is false.
  const uint8_t op = in.U8();
  if (op >= recording_op::kTick) {
    lastClock += op - recording_op::kTick;
    call.clock = {ClockRun{lastClock, 1}};
    call.positions.clear();
    return in.ok();
  }
  if (op != recording_op::kCall) return false;
  const uint64_t clockRuns = in.Varint();
  if (!in.ok() || clockRuns > kMaxRunsPerCall) return false;
  call.clock.resize(static_cast<size_t>(clockRuns));
  for (ClockRun& run : call.clock) {
    run.value = lastClock + static_cast<uint32_t>(in.Zigzag());
    run.count = in.Varint() + 1;
    lastClock = run.value;
  }
  const uint64_t positionRuns = in.Varint();
  if (!in.ok() || positionRuns > kMaxRunsPerCall) return false;
  call.positions.resize(static_cast<size_t>(positionRuns));
  for (PositionRun& run : call.positions) {
    const uint64_t code = in.Varint();
    if (code != 0) {
      const uint64_t zigzag = code - 1;
      // The right operand is 0 for an even zigzag and all ones for an odd one. Code 6 gives zigzag
      // 5, then 2 with all bits flipped, which is -3.
      const int64_t delta = static_cast<int64_t>(zigzag >> 1 ^ (~(zigzag & 1) + 1));
      run.value = lastPosition + static_cast<uint64_t>(delta);
      lastPosition = *run.value;
    }
    run.count = in.Varint() + 1;
  }
  return in.ok();
}

}  // namespace

// Covers the frame buffer and the variables and no other state of the player. Any change to the
// constants, the order or the lane seeds changes the hashes, so those in existing recordings would
// no longer match.
uint64_t StateHash(const Player& player) {
  // Four lanes of 64-bit words, each h = rotl(h ^ w x k1, 31) x k2, so that the multiplications
  // of the lanes overlap; then the lanes into one, and a final mix. A frame buffer takes a few
  // tens of microseconds.
  constexpr uint64_t k1 = 0x87c37b91114253d5;
  constexpr uint64_t k2 = 0x4cf5ad432745937f;
  constexpr uint64_t kBytes = kFrameBytes + 2 * kVariableCount;
  // The lambda take works in whole 32-byte steps and has no code for a tail, so both sizes must
  // divide evenly.
  static_assert(kFrameBytes % 32 == 0 && (2 * kVariableCount) % 32 == 0);
  std::array<uint64_t, 4> lanes = {kBytes, kBytes + 1, kBytes + 2, kBytes + 3};
  auto take = [&](const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; i += 32) {
      for (size_t j = 0; j < 4; ++j) {
        lanes[j] = std::rotl(lanes[j] ^ LittleWord(bytes + i + 8 * j) * k1, 31) * k2;
      }
    }
  };
  take(player.frameBits.get(), kFrameBytes);
  std::array<uint8_t, 2 * kVariableCount> variables{};
  for (int i = 0; i < kVariableCount; ++i) {
    const auto value = static_cast<uint16_t>(player.variables[i]);
    // Split by hand, low byte first, so the hash does not depend on the host's byte order.
    variables[2 * i] = static_cast<uint8_t>(value);
    variables[2 * i + 1] = static_cast<uint8_t>(value >> 8);
  }
  take(variables.data(), variables.size());
  uint64_t h = 0;
  for (const uint64_t lane : lanes) h = std::rotl(h ^ lane * k1, 31) * k2;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccd;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53;
  h ^= h >> 33;
  return h;
}

// ---------------------------------------------------------------------------------------------
// The recorder

void RunRecorder::Start(const RecordingHeader& header) {
  recording_ = RunRecording{};
  recording_.header = header;
  point_ = RecordingPoint{};
  point_.runStartMs = header.startMs;
  point_.lastClockMs = header.startMs;
  point_.nextHashMs = kRecordingHashMs;
  inCall_ = false;
  // With these starting values the first BeginCall writes a kBudget op, unless both of its limits
  // are UINT64_MAX too.
  budget_ = UINT64_MAX;
  bulk_ = UINT64_MAX;
  lastCall_.clear();
  repeats_ = 0;
}

// Must run before any other op is appended, because a repeat count refers to the calls up to that
// place in the stream. lastCall_ is kept, so the same call after a key change is still stored as a
// repeat.
void RunRecorder::FlushRepeats() {
  if (repeats_ == 0) return;
  binary_form::Writer out;
  out.U8(recording_op::kRepeat);
  out.Varint(repeats_);
  recording_.stream.insert(recording_.stream.end(), out.bytes.begin(), out.bytes.end());
  repeats_ = 0;
}

void RunRecorder::KeyChanged(uint8_t code, bool down) {
  FlushRepeats();
  recording_.stream.insert(recording_.stream.end(),
                           {recording_op::kKey, code, static_cast<uint8_t>(down)});
}

void RunRecorder::BeginCall(uint64_t statements, uint64_t bulkWorkLimit) {
  if (statements != budget_ || bulkWorkLimit != bulk_) {
    FlushRepeats();
    binary_form::Writer out;
    out.U8(recording_op::kBudget);
    out.Varint(statements);
    // 0 stands for no limit and other limits are shifted up by one, so a limit of 0 is written as
    // 1.
    out.Varint(bulkWorkLimit == UINT64_MAX ? 0 : bulkWorkLimit + 1);
    recording_.stream.insert(recording_.stream.end(), out.bytes.begin(), out.bytes.end());
    budget_ = statements;
    bulk_ = bulkWorkLimit;
  }
  inCall_ = true;
  clock_.clear();
  positions_.clear();
  clockRead_ = false;
}

void RunRecorder::ClockRead(uint32_t ms) {
  if (!inCall_) return;
  // The first reading is kept apart because CloseCall uses it to place the call in run time.
  if (!clockRead_) {
    firstClock_ = ms;
    clockRead_ = true;
  }
  // Equal neighbours share a run: readings 5, 5, 7 become {5, 2} and {7, 1}.
  if (!clock_.empty() && clock_.back().value == ms) {
    ++clock_.back().count;
  } else {
    clock_.push_back({ms, 1});
  }
}

void RunRecorder::PositionRead(std::optional<uint64_t> bytes) {
  if (!inCall_) return;
  if (!positions_.empty() && positions_.back().value == bytes) {
    ++positions_.back().count;
  } else {
    positions_.push_back({bytes, 1});
  }
}

void RunRecorder::EndCall(const Player& player) {
  CloseCall(&player, std::nullopt);
}

// Ends a live call, with a player to hash, or an appended one, with no player and perhaps a hash
// already known. The call is encoded before the comparison, so the last clock and position advance
// for a repeat as well.
void RunRecorder::CloseCall(const Player* player, std::optional<uint64_t> hash) {
  inCall_ = false;
  std::vector<uint8_t> call =
      EncodeCall(clock_, positions_, point_.lastClockMs, point_.lastPosition);
  // The bytes hold differences, so calls at a steady pace are equal: with a last clock of 984,
  // readings of 1000, 1016 and 1032 give kTick | 16 once and then a repeat of 2.
  if (!lastCall_.empty() && call == lastCall_) {
    ++repeats_;
  } else {
    FlushRepeats();
    recording_.stream.insert(recording_.stream.end(), call.begin(), call.end());
    lastCall_ = std::move(call);
  }
  ++recording_.calls;
  ++point_.calls;
  // A state hash after the first call of each second of run time.
  const uint32_t runMs = firstClock_ - point_.runStartMs;
  if (clockRead_ && runMs >= point_.nextHashMs) {
    // Moves to the next full interval after this call, passing over those in which no call came:
    // with an interval of 1000, a call at 2350 sets 3000.
    point_.nextHashMs = (runMs / kRecordingHashMs + 1) * kRecordingHashMs;
    if (player != nullptr) hash = StateHash(*player);
  }
  if (hash) {
    // The pending repeats include this call, so they must be written first for the hash to stand
    // right behind it.
    FlushRepeats();
    binary_form::Writer out;
    out.U8(recording_op::kHash);
    out.U64(*hash);
    recording_.stream.insert(recording_.stream.end(), out.bytes.begin(), out.bytes.end());
  }
}

// Feeds a decoded call through the same path as a live one. The readings are set after BeginCall,
// which clears them, and the hash is taken from the call since there is no player to compute it
// from.
void RunRecorder::Append(const RecordedCall& call) {
  for (const auto& [code, down] : call.keys) KeyChanged(code, down);
  BeginCall(call.statements, call.bulkWorkLimit);
  clock_ = call.clock;
  positions_ = call.positions;
  clockRead_ = !clock_.empty();
  if (clockRead_) firstClock_ = clock_.front().value;
  CloseCall(nullptr, call.hash);
}

// Adds the pending repeats to the copy alone. repeats_ stays as it is, so recording can go on and
// the count can still grow.
RunRecording RunRecorder::Recording() const {
  RunRecording recording = recording_;
  if (repeats_ > 0) {
    binary_form::Writer out;
    out.U8(recording_op::kRepeat);
    out.Varint(repeats_);
    recording.stream.insert(recording.stream.end(), out.bytes.begin(), out.bytes.end());
  }
  return recording;
}

void RunRecorder::Resume(const RecordingPoint& point) {
  if (recording_.firstCall == 0 && point.runStartMs == point_.runStartMs) {
    // A copy is needed, because ResumeIn starts the recorder afresh and would otherwise empty the
    // recording it reads from.
    const RunRecording old = Recording();
    if (ResumeIn(old, point)) return;
  }
  // Reached when the calls up to the point cannot be rebuilt: a new, empty recording begins there,
  // and firstCall tells how many calls came before. The header is copied because Start clears
  // recording_ before it assigns the header.
  const RecordingHeader header = recording_.header;
  Start(header);
  recording_.firstCall = point.calls;
  point_ = point;
}

// Cuts a recording back to the point by replaying its first calls into a fresh recorder. Later
// calls are left out, and a repeat that spans the point is shortened. The recording must not be
// this recorder's own recording_, which Start clears.
bool RunRecorder::ResumeIn(const RunRecording& recording, const RecordingPoint& point) {
  if (recording.firstCall != 0 || point.calls > recording.calls ||
      point.runStartMs != recording.header.startMs) {
    return false;
  }
  RecordingReader reader(recording);
  Start(recording.header);
  RecordedCall call;
  while (recording_.calls < point.calls && reader.Next(call)) Append(call);
  // Here the stream ended or was damaged too early. The recorder has already been restarted and
  // holds the calls that could be read.
  if (recording_.calls != point.calls) return false;
  point_ = point;
  return true;
}

void RunRecorder::Adopt(const RunRecording& recording) {
  recording_ = recording;
  inCall_ = false;
  // Without a last call the next one is written out in full and not as a repeat.
  lastCall_.clear();
  repeats_ = 0;
  point_ = RecordingPoint{};
  point_.calls = recording.calls;
  point_.runStartMs = recording.header.startMs;
}

// ---------------------------------------------------------------------------------------------
// The reader

RecordingReader::RecordingReader(const RunRecording& recording)
    : recording_(recording), lastClock_(recording.header.startMs) {}

// Gathers key changes and budgets until a call or a repeat gives the call to return. False means
// either the end of the stream or damage; after damage each further call returns false too.
bool RecordingReader::Next(RecordedCall& call) {
  if (damaged_) return false;
  call = RecordedCall{};
  const std::span<const uint8_t> stream = recording_.stream;
  auto fail = [&] {
    damaged_ = true;
    return false;
  };
  // No ops are read while repeats are left, since the recorder writes out its count before a key
  // or a budget change.
  if (repeats_ > 0) {
    --repeats_;
  } else {
    for (;;) {
      if (at_ >= stream.size()) return false;
      binary_form::Reader in(stream.subspan(at_));
      const uint8_t op = in.U8();
      if (op == recording_op::kKey) {
        const uint8_t code = in.U8();
        const uint8_t down = in.U8();
        if (!in.ok() || down > 1) return fail();
        call.keys.emplace_back(code, down != 0);
        at_ += in.position();
      } else if (op == recording_op::kBudget) {
        budget_ = in.Varint();
        const uint64_t bulk = in.Varint();
        if (!in.ok()) return fail();
        bulk_ = bulk == 0 ? UINT64_MAX : bulk - 1;
        at_ += in.position();
      } else if (op == recording_op::kCall || op >= recording_op::kTick) {
        // A trial run to check the call and find its length. It works on copies of the clock and
        // position, because the decoding after the loop advances the real ones and the differences
        // would otherwise count twice.
        RecordedCall probe;
        uint32_t clock = lastClock_;
        uint64_t position = lastPosition_;
        binary_form::Reader call(stream.subspan(at_));
        if (!DecodeCall(call, probe, clock, position)) return fail();
        lastCall_.assign(stream.begin() + static_cast<ptrdiff_t>(at_),
                         stream.begin() + static_cast<ptrdiff_t>(at_ + call.position()));
        at_ += call.position();
        break;
      } else if (op == recording_op::kRepeat) {
        const uint64_t count = in.Varint();
        if (!in.ok() || count == 0 || lastCall_.empty()) return fail();
        // This call is the first of the repeats: a count of 3 returns one now and leaves 2 for the
        // next two calls.
        repeats_ = count - 1;
        at_ += in.position();
        break;
      } else {
        return fail();  // a hash belongs after a call, and nothing else is an op
      }
    }
  }
  // New and repeated calls both pass through here, so a repeat applies the same differences again
  // to the clock and position reached so far.
  binary_form::Reader encoded{std::span<const uint8_t>(lastCall_)};
  if (!DecodeCall(encoded, call, lastClock_, lastPosition_)) return fail();
  call.statements = budget_;
  call.bulkWorkLimit = bulk_;
  ++calls_;
  // A hash belongs to the last call of a repeat, so it is looked for only when none are left.
  if (repeats_ == 0 && at_ < stream.size() && stream[at_] == recording_op::kHash) {
    binary_form::Reader in(stream.subspan(at_ + 1));
    call.hash = in.U64();
    if (!in.ok()) return fail();
    // One byte of opcode and eight of hash.
    at_ += 9;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The file

std::vector<uint8_t> EncodeRecording(const RunRecording& recording) {
  // The order of the fields must match DecodeRecording. The scenario has no length before it, as
  // the decoder reads just as many bytes as its field holds.
  binary_form::Writer out;
  out.Bytes(kRecordingMagic);
  out.U16(kRecordingVersion);
  const RecordingHeader& h = recording.header;
  out.Bytes(h.scenario);
  out.String(h.playerVersion);
  out.U16(h.options);
  out.Varint(h.switches.size());
  for (const std::string& text : h.switches) out.String(text);
  out.U32(h.randomState);
  out.U32(h.startMs);
  out.Varint(recording.firstCall);
  out.Varint(recording.calls);
  out.Varint(recording.stream.size());
  out.Bytes(recording.stream);
  return std::move(out.bytes);
}

// Sets recording only on success and error only on failure. The ops within the stream are not
// checked here; a RecordingReader finds damage in them as it reads.
bool DecodeRecording(std::span<const uint8_t> bytes, RunRecording& recording, std::string& error) {
  if (bytes.size() < kRecordingMagic.size() + 2 ||
      !std::equal(kRecordingMagic.begin(), kRecordingMagic.end(), bytes.begin())) {
    error = "this is not a recording of rkora";
    return false;
  }
  binary_form::Reader in(bytes.subspan(kRecordingMagic.size()));
  const uint16_t version = in.U16();
  // Checked before the other fields, so a different version gets its own message and is not
  // reported as damage.
  if (version != kRecordingVersion) {
    error = "the recording has version " + std::to_string(version) + ", this player reads " +
            std::to_string(kRecordingVersion);
    return false;
  }
  RunRecording decoded;
  RecordingHeader& h = decoded.header;
  in.Bytes(h.scenario);
  h.playerVersion = in.String(kMaxTextLength);
  h.options = in.U16();
  const uint64_t switches = in.Varint();
  if (switches > kMaxSwitches) in.Fail();
  for (uint64_t i = 0; in.ok() && i < switches; ++i)
    h.switches.push_back(in.String(kMaxTextLength));
  h.randomState = in.U32();
  h.startMs = in.U32();
  decoded.firstCall = in.Varint();
  decoded.calls = in.Varint();
  const uint64_t length = in.Varint();
  // The length must equal what is left of the input, which also bounds the resize. position()
  // counts from behind the magic, so the magic is subtracted separately.
  if (in.ok() && length == bytes.size() - kRecordingMagic.size() - in.position()) {
    decoded.stream.resize(static_cast<size_t>(length));
    in.Bytes(decoded.stream);
  } else {
    in.Fail();
  }
  if (!in.ok() || !in.atEnd()) {
    error = "the recording is damaged (it is cut short or has bytes too many)";
    return false;
  }
  recording = std::move(decoded);
  return true;
}

}  // namespace rkora
