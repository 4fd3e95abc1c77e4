#include "codecs/adpcm.h"

#include <algorithm>

namespace rkora {

// Defined constexpr (the header's extern declaration keeps it visible outside) so that the fast
// decoder's tables below are built at compile time from the same values.
constexpr int16_t kAdpcmStepTable[49] = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,  66,  73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

constexpr int8_t kAdpcmIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

namespace {

constexpr int kMaxPredictor = 4095;
constexpr int kMaxStepIndex = 48;

// One nibble (bits b3 b2 b1 b0): diff = step/8 + (b0 ? step/4) + (b1 ? step/2) + (b2 ? step),
// subtracted when b3 is set, the signal clamped to 0..4095, then the step index moved by the low
// three bits and clamped to 0..48.
uint8_t DecodeNibble(unsigned nibble, AdpcmState& state) {
  const int step = kAdpcmStepTable[state.stepIndex];
  int diff = step / 8;
  if (nibble & 1) diff += step / 4;
  if (nibble & 2) diff += step / 2;
  if (nibble & 4) diff += step;
  const int predictor = (nibble & 8) ? state.predictor - diff : state.predictor + diff;
  state.predictor = static_cast<int16_t>(std::clamp(predictor, 0, kMaxPredictor));
  state.stepIndex = static_cast<int16_t>(
      std::clamp(state.stepIndex + kAdpcmIndexAdjust[nibble & 7], 0, kMaxStepIndex));
  return static_cast<uint8_t>(state.predictor >> 4);
}

// The fast decoder takes a byte (two nibbles) per step and looks up everything that does not
// depend on the signal. The step index never does, so by (step index, byte) a table gives the
// step index after the byte and the differences of its two nibbles.
//
// What is left is the signal's chain: add, clamp low, clamp high, once a nibble. Two steps fold
// into one, because a clamped add followed by another is again a clamped add:
//   clamp(clamp(p + d1, 0, 4095) + d2, 0, 4095) = clamp(p + d1 + d2, max(d2, 0), min(4095 + d2,
//   4095))
// (clamp(p + d1, 0, 4095) + d2 lies in [d2, 4095 + d2], and clamping that range to [0, 4095]
// gives the two bounds, which |d2| <= 2910 keeps inside 0..4095). The first nibble's sample comes
// from its own clamped add, off the chain. std::min and std::max compile to conditional moves: no
// branch, so noisy data, where the clamps come and go at random, decodes as fast as any.
struct BytePair {
  int16_t firstDiff;  // d1
  int16_t bothDiff;   // d1 + d2
  int16_t lowBound;   // max(d2, 0)
  int16_t highBound;  // min(4095 + d2, 4095)
};

struct FastTables {
  // Indexed by step index x 256 + byte.
  BytePair pair[49 * 256];
  uint16_t nextRow[49 * 256];  // the step index after the byte, x 256
};

constexpr int NextIndex(int index, int nibble) {
  const int next = index + kAdpcmIndexAdjust[nibble & 7];
  return next < 0 ? 0 : (next > kMaxStepIndex ? kMaxStepIndex : next);
}

constexpr int Difference(int index, int nibble) {
  const int step = kAdpcmStepTable[index];
  int diff = step / 8;
  if (nibble & 1) diff += step / 4;
  if (nibble & 2) diff += step / 2;
  if (nibble & 4) diff += step;
  return (nibble & 8) ? -diff : diff;
}

FastTables BuildFastTables() {
  FastTables t{};
  for (int index = 0; index <= kMaxStepIndex; ++index) {
    for (int byte = 0; byte < 256; ++byte) {
      const int low = byte & 15, high = byte >> 4;
      const int middle = NextIndex(index, low);
      const int d1 = Difference(index, low);
      const int d2 = Difference(middle, high);
      t.pair[index * 256 + byte] = {
          static_cast<int16_t>(d1), static_cast<int16_t>(d1 + d2),
          static_cast<int16_t>(std::max(d2, 0)),
          static_cast<int16_t>(std::min(kMaxPredictor + d2, kMaxPredictor))};
      t.nextRow[index * 256 + byte] = static_cast<uint16_t>(NextIndex(middle, high) * 256);
    }
  }
  return t;
}

// Built on first use rather than at compile time: as data in the browser's engine the 125 KB of
// tables would be most of what a page downloads, and building them takes microseconds.
const FastTables& Fast() {
  static const FastTables tables = BuildFastTables();
  return tables;
}

}  // namespace

void DecodeAdpcmReference(const uint8_t* data, size_t count, uint8_t* out, AdpcmState& state) {
  // A state from outside is brought into range first, as the fast decoder does.
  state.predictor = static_cast<int16_t>(std::clamp<int>(state.predictor, 0, kMaxPredictor));
  state.stepIndex = static_cast<int16_t>(std::clamp<int>(state.stepIndex, 0, kMaxStepIndex));
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = DecodeNibble(data[i] & 15u, state);
    out[2 * i + 1] = DecodeNibble(data[i] >> 4, state);
  }
}

void DecodeAdpcm(const uint8_t* data, size_t count, uint8_t* out, AdpcmState& state) {
  int predictor = std::clamp<int>(state.predictor, 0, kMaxPredictor);
  unsigned row = static_cast<unsigned>(std::clamp<int>(state.stepIndex, 0, kMaxStepIndex)) * 256;
  const FastTables& fast = Fast();
  for (size_t i = 0; i < count; ++i) {
    const unsigned at = row + data[i];
    const BytePair& pair = fast.pair[at];
    row = fast.nextRow[at];
    const int first = std::min(std::max(predictor + pair.firstDiff, 0), kMaxPredictor);
    predictor =
        std::min(std::max(predictor + pair.bothDiff, int{pair.lowBound}), int{pair.highBound});
    out[2 * i] = static_cast<uint8_t>(first >> 4);
    out[2 * i + 1] = static_cast<uint8_t>(predictor >> 4);
  }
  state.predictor = static_cast<int16_t>(predictor);
  state.stepIndex = static_cast<int16_t>(row / 256);
}

void DecodeSignedPcm(const uint8_t* data, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(data[i] ^ 0x80u);
}

}  // namespace rkora
