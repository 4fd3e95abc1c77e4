// The encoder of the sound bank's 4-bit ADPCM, and the 8-bit PCM the bank also stores.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rks {

// How many candidate code sequences the ADPCM encoder keeps from sample to sample (1 = greedy).
inline constexpr int kDefaultAdpcmSearchWidth = 8;

// Encodes samples (-1 .. 1, at the rate they are meant to play) as ADPCM data bytes, two samples
// to a byte with the low nibble first. The codes are chosen against the decoder's exact state so
// that its output follows the signal with the least squared error: a search that keeps the
// `searchWidth` best code sequences so far (distinct decoder states), extends each by all 16
// codes at every sample and finally takes the best. An odd count gets one more sample that holds
// the last value.
std::vector<uint8_t> EncodeAdpcm(std::span<const float> signal,
                                 int searchWidth = kDefaultAdpcmSearchWidth);

// The 8-bit unsigned samples (128 is silence) closest to the signal.
std::vector<uint8_t> QuantiseToUnsigned8(std::span<const float> signal);

// Signed 8-bit PCM data bytes as a PCM sound record stores them.
std::vector<uint8_t> EncodeSignedPcm(std::span<const float> signal);

// Signal-to-noise ratio in dB of decoded 8-bit unsigned samples against the signal they encode
// (over the shorter of the two). Infinity when they match exactly, 0 for silence.
double SignalToNoiseDb(std::span<const float> signal, std::span<const uint8_t> decoded);

}  // namespace rks
