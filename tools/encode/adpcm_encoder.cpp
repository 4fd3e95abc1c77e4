/*
 * Turns float samples into bytes, either as 4-bit codes or as 8-bit PCM. For the codes, each
 * sample becomes an integer target, a search records its choices for the whole signal, and Encode
 * walks those choices back into one code sequence. Both ADPCM entry points share that path and
 * differ only in how they pick the search.
 */
#include "tools/encode/adpcm_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "tools/encode/adpcm_beam.h"

namespace rks {
namespace {

// The signal in 8-bit output units (128 is silence).
double ToUnsigned8Scale(float x) {
  // Maps -1 to 0 and 1 to 256, one more than a byte holds, so callers that need an integer range
  // clamp the result.
  return double(x) * 128.0 + 128.0;
}

adpcm::Search Version(AdpcmSearch version) {
  switch (version) {
    case AdpcmSearch::kAvx2:
      return adpcm::SearchAvx2();
    case AdpcmSearch::kSse41:
      return adpcm::SearchSse41();
    case AdpcmSearch::kPortable:
      break;
  }
  return adpcm::SearchPortable;
}

adpcm::Search Fastest() {
  for (const adpcm::Search search : {adpcm::SearchAvx2(), adpcm::SearchSse41()}) {
    if (search != nullptr) return search;
  }
  return adpcm::SearchPortable;
}

std::vector<uint8_t> Encode(adpcm::Search search, std::span<const float> signal, int searchWidth) {
  const size_t width = size_t(std::clamp(searchWidth, 1, int(adpcm::kMaxWidth)));
  // The fast step keeps at most 8 survivors.
  if (width > 8) search = adpcm::SearchPortable;
  // Two codes share a byte, so 3 samples get 4 targets; an empty signal stays empty and skips the
  // padding below.
  std::vector<int32_t> targets(signal.size() + signal.size() % 2);
  for (size_t i = 0; i < signal.size(); ++i) targets[i] = AdpcmTarget(signal[i]);
  if (targets.size() > signal.size()) targets.back() = targets[signal.size() - 1];
  const size_t count = targets.size();

  std::vector<adpcm::Choice> choices(count * width);
  search(targets, width, choices.data());
  std::vector<uint8_t> codes(count);
  size_t k = 0;  // survivors are sorted: 0 is the best
  // A choice names only its parent in the row before, so the sequence can be read only from the
  // last sample backwards.
  for (size_t i = count; i-- > 0;) {
    const adpcm::Choice& c = choices[i * width + k];
    codes[i] = c.code;
    k = c.parent;
  }
  std::vector<uint8_t> data(count / 2);
  for (size_t i = 0; i < data.size(); ++i) {
    // Codes 3 and 10 become 0xA3.
    data[i] = uint8_t(codes[2 * i] | (codes[2 * i + 1] << 4));
  }
  return data;
}

}  // namespace

int32_t AdpcmTarget(float x) {
  const double v = std::isnan(x) ? 128.0 : ToUnsigned8Scale(x);
  // Clamping first keeps infinities out of lround; an input of 1 gives 2048 and is cut to 2047.
  return int32_t(std::clamp(std::lround(std::clamp(v, 0.0, 256.0) * 8.0), 0L, 2047L));
}

std::vector<uint8_t> EncodeAdpcm(std::span<const float> signal, int searchWidth) {
  static const adpcm::Search fastest = Fastest();
  return Encode(fastest, signal, searchWidth);
}

std::optional<std::vector<uint8_t>> EncodeAdpcmWith(AdpcmSearch version,
                                                    std::span<const float> signal,
                                                    int searchWidth) {
  const adpcm::Search search = Version(version);
  if (search == nullptr) return std::nullopt;
  return Encode(search, signal, searchWidth);
}

std::vector<uint8_t> QuantiseToUnsigned8(std::span<const float> signal) {
  std::vector<uint8_t> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    out[i] = uint8_t(std::clamp(std::lround(ToUnsigned8Scale(signal[i])), 0L, 255L));
  }
  return out;
}

std::vector<uint8_t> EncodeSignedPcm(std::span<const float> signal) {
  std::vector<uint8_t> out = QuantiseToUnsigned8(signal);
  // Flipping the top bit subtracts 128 in two's complement: 128 becomes 0, and 0 becomes -128.
  for (uint8_t& b : out) b ^= 0x80;
  return out;
}

double SignalToNoiseDb(std::span<const float> signal, std::span<const uint8_t> decoded) {
  const size_t n = std::min(signal.size(), decoded.size());
  double power = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = ToUnsigned8Scale(signal[i]);
    power += (v - 128.0) * (v - 128.0);
    noise += (double(decoded[i]) - v) * (double(decoded[i]) - v);
  }
  // Tested before the noise, so silence matched exactly gives 0 rather than infinity, as does
  // empty input.
  if (power == 0) return 0;
  if (noise == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(power / noise);
}

}  // namespace rks
