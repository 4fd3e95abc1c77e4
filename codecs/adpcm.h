// The sound bank's 4-bit ADPCM: the 49-step Dialogic table, with the signal held unsigned in
// 0..4095, starting at 2047 and clamped; each nibble (low one first) gives one 8-bit unsigned
// sample, the signal shifted right by 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rkora {

struct AdpcmState {
  int16_t predictor = 2047;
  int16_t stepIndex = 0;
};

// Decodes `count` data bytes into 2 x count samples at `out`.
void DecodeAdpcm(const uint8_t* data, size_t count, uint8_t* out, AdpcmState& state);

// The same, one nibble at a time straight from the definition: slow, and the yardstick that
// DecodeAdpcm is tested against.
void DecodeAdpcmReference(const uint8_t* data, size_t count, uint8_t* out, AdpcmState& state);

// Signed 8-bit PCM to unsigned: each byte with its top bit inverted.
void DecodeSignedPcm(const uint8_t* data, size_t count, uint8_t* out);

// The 49 step sizes, floor(16 x 1.1^i).
extern const int16_t kAdpcmStepTable[49];
// Step index adjustment for a nibble's low three bits.
extern const int8_t kAdpcmIndexAdjust[8];

}  // namespace rkora
