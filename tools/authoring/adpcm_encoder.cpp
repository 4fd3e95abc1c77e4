#include "tools/authoring/adpcm_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "codecs/adpcm.h"

namespace rks {
namespace {

struct DecoderState {
  int predictor = 2047;
  int stepIndex = 0;
  bool operator==(const DecoderState&) const = default;
};

// One nibble through the decoder (the same arithmetic as the sound bank's decoder).
DecoderState Step(DecoderState s, unsigned nibble) {
  const int step = rkora::kAdpcmStepTable[s.stepIndex];
  int diff = step / 8;
  if (nibble & 1) diff += step / 4;
  if (nibble & 2) diff += step / 2;
  if (nibble & 4) diff += step;
  s.predictor = std::clamp((nibble & 8) ? s.predictor - diff : s.predictor + diff, 0, 4095);
  s.stepIndex = std::clamp(s.stepIndex + rkora::kAdpcmIndexAdjust[nibble & 7], 0, 48);
  return s;
}

// The signal in 8-bit output units (128 is silence).
double ToUnsigned8Scale(float x) {
  return double(x) * 128.0 + 128.0;
}

// The decoder's output is the signal shifted right by 4, so a predictor in the middle of the
// 16 values that give round(v) is what follows v best.
double PredictorTarget(float x) {
  return std::clamp(ToUnsigned8Scale(x) * 16.0 + 8.0, 0.0, 4095.0);
}

struct Path {
  DecoderState state;
  double error = 0;
};

}  // namespace

std::vector<uint8_t> EncodeAdpcm(std::span<const float> signal, int searchWidth) {
  std::vector<float> samples(signal.begin(), signal.end());
  if (samples.size() % 2 == 1) samples.push_back(samples.back());
  const size_t width = size_t(std::clamp(searchWidth, 1, 256));
  const size_t count = samples.size();

  // choices[i * width + k]: the code and the survivor it extended at sample i, for survivor k.
  struct Choice {
    uint8_t code;
    uint8_t parent;
  };
  std::vector<Choice> choices(count * width);
  std::vector<Path> survivors{Path{}};
  struct Candidate {
    Path path;
    uint8_t code;
    uint8_t parent;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(width * 16);
  std::vector<Path> next;
  next.reserve(width);
  for (size_t i = 0; i < count; ++i) {
    const double target = PredictorTarget(samples[i]);
    candidates.clear();
    for (size_t k = 0; k < survivors.size(); ++k) {
      for (unsigned code = 0; code < 16; ++code) {
        const DecoderState next = Step(survivors[k].state, code);
        const double e = double(next.predictor) - target;
        candidates.push_back({Path{next, survivors[k].error + e * e}, uint8_t(code), uint8_t(k)});
      }
    }
    auto better = [](const Candidate& a, const Candidate& b) {
      return a.path.error < b.path.error || (a.path.error == b.path.error && a.code < b.code);
    };
    // Only the best few matter; sort more only when duplicates leave too few distinct states.
    size_t sorted = std::min(candidates.size(), 2 * width);
    std::partial_sort(candidates.begin(), candidates.begin() + ptrdiff_t(sorted), candidates.end(),
                      better);
    next.clear();
    for (size_t c = 0; c < candidates.size() && next.size() < width; ++c) {
      if (c == sorted) {
        std::sort(candidates.begin() + ptrdiff_t(sorted), candidates.end(), better);
        sorted = candidates.size();
      }
      const Candidate& candidate = candidates[c];
      // Paths that reach the same decoder state behave alike from here on: keep the better one.
      const bool seen = std::any_of(next.begin(), next.end(),
                                    [&](const Path& p) { return p.state == candidate.path.state; });
      if (seen) continue;
      choices[i * width + next.size()] = {candidate.code, candidate.parent};
      next.push_back(candidate.path);
    }
    survivors.swap(next);
  }

  std::vector<uint8_t> codes(count);
  size_t k = 0;  // survivors are sorted: 0 is the best
  for (size_t i = count; i-- > 0;) {
    const Choice& c = choices[i * width + k];
    codes[i] = c.code;
    k = c.parent;
  }
  std::vector<uint8_t> data(count / 2);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = uint8_t(codes[2 * i] | (codes[2 * i + 1] << 4));
  }
  return data;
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
  if (power == 0) return 0;
  if (noise == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(power / noise);
}

}  // namespace rks
