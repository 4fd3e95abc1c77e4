#include "sound/adpcm.h"

#include <algorithm>
#include <cstring>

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

// The fast decoder's tables. The step index never depends on the signal, so everything about a
// nibble except the clamped sum can be looked up: its signed difference by (step index, nibble),
// and the step index a whole byte leads to by (step index, byte). Step indices are kept as row
// offsets (index x 16) so that a lookup needs no multiplication.
struct FastTables {
  int16_t diff[49 * 16];
  uint16_t nextRowAfterNibble[49 * 16];
  uint16_t nextRowAfterByte[49 * 256];
};

constexpr int NextIndex(int index, int nibble) {
  const int next = index + kAdpcmIndexAdjust[nibble & 7];
  return next < 0 ? 0 : (next > kMaxStepIndex ? kMaxStepIndex : next);
}

constexpr FastTables BuildFastTables() {
  FastTables t{};
  for (int index = 0; index <= kMaxStepIndex; ++index) {
    const int step = kAdpcmStepTable[index];
    for (int nibble = 0; nibble < 16; ++nibble) {
      int diff = step / 8;
      if (nibble & 1) diff += step / 4;
      if (nibble & 2) diff += step / 2;
      if (nibble & 4) diff += step;
      t.diff[index * 16 + nibble] = static_cast<int16_t>(nibble & 8 ? -diff : diff);
      t.nextRowAfterNibble[index * 16 + nibble] =
          static_cast<uint16_t>(NextIndex(index, nibble) * 16);
    }
    for (int byte = 0; byte < 256; ++byte) {
      t.nextRowAfterByte[index * 256 + byte] =
          static_cast<uint16_t>(NextIndex(NextIndex(index, byte & 15), byte >> 4) * 16);
    }
  }
  return t;
}

constexpr FastTables kFast = BuildFastTables();

inline int ClampPredictor(int value) {
  value = value < 0 ? 0 : value;
  return value > kMaxPredictor ? kMaxPredictor : value;
}

}  // namespace

void DecodeAdpcmReference(const uint8_t* data, size_t count, uint8_t* out, AdpcmState& state) {
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = DecodeNibble(data[i] & 15u, state);
    out[2 * i + 1] = DecodeNibble(data[i] >> 4, state);
  }
}

void DecodeAdpcm(const uint8_t* data, size_t count, uint8_t* out, AdpcmState& state) {
  int predictor = std::clamp<int>(state.predictor, 0, kMaxPredictor);
  unsigned row = static_cast<unsigned>(std::clamp<int>(state.stepIndex, 0, kMaxStepIndex)) * 16;
  for (size_t i = 0; i < count; ++i) {
    const unsigned byte = data[i];
    // The step index chain runs a whole byte per lookup, ahead of the signal chain.
    const unsigned low = row + (byte & 15u);
    const unsigned high = kFast.nextRowAfterNibble[low] + (byte >> 4);
    row = kFast.nextRowAfterByte[row * 16 + byte];
    predictor = ClampPredictor(predictor + kFast.diff[low]);
    out[2 * i] = static_cast<uint8_t>(predictor >> 4);
    predictor = ClampPredictor(predictor + kFast.diff[high]);
    out[2 * i + 1] = static_cast<uint8_t>(predictor >> 4);
  }
  state.predictor = static_cast<int16_t>(predictor);
  state.stepIndex = static_cast<int16_t>(row / 16);
}

void DecodeSignedPcm(const uint8_t* data, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(data[i] ^ 0x80u);
}

}  // namespace rkora
