// The encoder of the sound bank's 4-bit ADPCM, and the 8-bit PCM the bank also stores.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rks {

// How many candidate code sequences the ADPCM encoder keeps from sample to sample (1 = greedy).
inline constexpr int kDefaultAdpcmSearchWidth = 8;

// Encodes samples (-1 .. 1, at the rate they are meant to play) as ADPCM data bytes, two samples
// to a byte with the low nibble first. The codes are chosen against the decoder's exact state so
// that its 8-bit output follows the signal with the least squared error: a search that keeps the
// `searchWidth` best code sequences so far (distinct decoder states), extends each by all 16
// codes at every sample and finally takes the best. An odd count gets one more sample that holds
// the last value.
//
// The order of the candidates, which decides the output: the squared distance of each decoded
// sample from the signal in eighths of an output step (the signal clamped to the output's range
// and rounded to eighths), summed over the sequence; among equal sums, the candidate whose
// predictor lies nearer the signal on its side of it (`AdpcmTieRank`); then the better survivor
// it extends.
std::vector<uint8_t> EncodeAdpcm(std::span<const float> signal,
                                 int searchWidth = kDefaultAdpcmSearchWidth);

// The versions of the search: all give the same bytes. kAvx2 and kSse41 serve widths up to 8 on
// machines with those instructions and hand wider searches to the portable one; EncodeAdpcm takes
// the fastest there is.
enum class AdpcmSearch { kPortable, kAvx2, kSse41 };

// EncodeAdpcm with the given version, or nothing when this machine cannot run it.
std::optional<std::vector<uint8_t>> EncodeAdpcmWith(AdpcmSearch version,
                                                    std::span<const float> signal,
                                                    int searchWidth = kDefaultAdpcmSearchWidth);

// The signal in eighths of an 8-bit output step: 0 .. 2048, NaN taken as silence.
int32_t AdpcmTarget(float x);

// The rank that orders candidates of equal error. `place` is the code's place among the 16 in
// the order of the predictors they give (codes 15 down to 8, then 0 up to 7); below the target
// (in predictor units, 2 x target + 8) the ranks are odd and fall towards it, from it upwards
// they are even and rise.
inline int AdpcmTieRank(int place, int predictor, int32_t target) {
  return predictor < 2 * target + 8 ? 31 - 2 * place : 2 * place;
}

// The 8-bit unsigned samples (128 is silence) closest to the signal.
std::vector<uint8_t> QuantiseToUnsigned8(std::span<const float> signal);

// Signed 8-bit PCM data bytes as a PCM sound record stores them.
std::vector<uint8_t> EncodeSignedPcm(std::span<const float> signal);

// Signal-to-noise ratio in dB of decoded 8-bit unsigned samples against the signal they encode
// (over the shorter of the two). Infinity when they match exactly, 0 for silence.
double SignalToNoiseDb(std::span<const float> signal, std::span<const uint8_t> decoded);

}  // namespace rks
