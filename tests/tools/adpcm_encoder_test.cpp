#include "tools/encode/adpcm_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

#include "codecs/adpcm.h"

namespace rks {
namespace {

constexpr double kRate = 16540;

std::vector<uint8_t> Decode(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(data.size() * 2);
  rkora::AdpcmState state;
  rkora::DecodeAdpcm(data.data(), data.size(), out.data(), state);
  return out;
}

std::vector<float> Tone(double hz, double amplitude, double seconds) {
  std::vector<float> s(size_t(seconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRate));
  }
  return s;
}

std::vector<float> Sweep(double fromHz, double toHz, double seconds) {
  std::vector<float> s(size_t(seconds * kRate));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double hz = fromHz + (toHz - fromHz) * double(i) / double(s.size());
    phase += 2 * std::numbers::pi * hz / kRate;
    s[i] = float(0.5 * std::sin(phase));
  }
  return s;
}

TEST(AdpcmEncoderTest, DecodedSignalStaysAboveItsNoiseFloor) {
  struct Case {
    const char* name;
    std::vector<float> signal;
    double floorDb;
  };
  const std::vector<Case> cases = {
      {"440 Hz tone", Tone(440, 0.6, 1.0), 35.0},
      {"quiet 220 Hz tone", Tone(220, 0.05, 1.0), 20.0},
      {"sweep to 3 kHz", Sweep(100, 3000, 1.5), 18.0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = EncodeAdpcm(c.signal);
    ASSERT_EQ(data.size(), (c.signal.size() + 1) / 2) << c.name;
    const double snr = SignalToNoiseDb(c.signal, Decode(data));
    EXPECT_GE(snr, c.floorDb) << c.name;
    // The wider search never does worse than choosing code by code.
    EXPECT_GE(snr + 1e-9, SignalToNoiseDb(c.signal, Decode(EncodeAdpcm(c.signal, 1)))) << c.name;
  }
}

// The search as plainly as it can be put: every survivor extended by all 16 codes, all
// candidates sorted by error (squared distance of the decoded sample from the signal, in eighths
// of an output step), then tie rank, then survivor; the first `width` distinct decoder states
// kept; at the end the best one's codes, traced back through the survivors they extended.
std::vector<uint8_t> ModelEncode(std::vector<float> signal, size_t width) {
  if (signal.size() % 2 == 1) signal.push_back(signal.back());  // a byte holds two samples
  struct Path {
    int predictor = 2047, stepIndex = 0;
    uint64_t error = 0;
    uint8_t code = 0;
    size_t parent = 0;  // in the survivors of the sample before
  };
  std::vector<std::vector<Path>> history;
  std::vector<Path> survivors{Path{}};
  for (const float x : signal) {
    const int32_t target = AdpcmTarget(x);
    struct Candidate {
      Path path;
      int rank;
    };
    std::vector<Candidate> candidates;
    for (size_t k = 0; k < survivors.size(); ++k) {
      for (unsigned code = 0; code < 16; ++code) {
        const int step = rkora::kAdpcmStepTable[survivors[k].stepIndex];
        int diff = step / 8;
        if (code & 1) diff += step / 4;
        if (code & 2) diff += step / 2;
        if (code & 4) diff += step;
        Path p = survivors[k];
        p.predictor = std::clamp(code & 8 ? p.predictor - diff : p.predictor + diff, 0, 4095);
        p.stepIndex = std::clamp(p.stepIndex + rkora::kAdpcmIndexAdjust[code & 7], 0, 48);
        const int64_t e = 8 * (p.predictor >> 4) - target;
        p.error += uint64_t(e * e);
        p.code = uint8_t(code);
        p.parent = k;
        const int place = code & 8 ? 15 - int(code) : int(code) + 8;
        candidates.push_back({p, AdpcmTieRank(place, p.predictor, target)});
      }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return std::tie(a.path.error, a.rank, a.path.parent) <
             std::tie(b.path.error, b.rank, b.path.parent);
    });
    survivors.clear();
    for (const Candidate& c : candidates) {
      if (survivors.size() == width) break;
      const bool seen = std::any_of(survivors.begin(), survivors.end(), [&](const Path& q) {
        return q.predictor == c.path.predictor && q.stepIndex == c.path.stepIndex;
      });
      if (!seen) survivors.push_back(c.path);
    }
    history.push_back(survivors);
  }
  std::vector<uint8_t> codes(signal.size());
  size_t k = 0;
  for (size_t i = signal.size(); i-- > 0;) {
    codes[i] = history[i][k].code;
    k = history[i][k].parent;
  }
  std::vector<uint8_t> data;
  for (size_t i = 0; i + 1 < codes.size(); i += 2)
    data.push_back(uint8_t(codes[i] | codes[i + 1] << 4));
  return data;
}

// Every version of the search finds what the plain search finds. The loud noise and the square
// reach the rails, where codes share decoder states: the fast step then takes further rounds, and
// sometimes hands the sample to the plain step.
TEST(AdpcmEncoderTest, FindsWhatThePlainSearchFinds) {
  std::vector<float> noisy = Sweep(100, 3000, 0.05);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] += float(0.05 * std::sin(double(i * i % 977)));
  std::vector<float> loud(800);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = float(1.5 * std::sin(double(i * i % 1013)));
  std::vector<float> square(1200);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 150) % 2 ? 1.0f : -1.0f;
  const std::vector<std::vector<float>> signals = {Tone(440, 0.5, 0.05), Sweep(50, 6000, 0.05),
                                                   noisy, loud, square};
  for (const AdpcmSearch version :
       {AdpcmSearch::kPortable, AdpcmSearch::kAvx2, AdpcmSearch::kSse41}) {
    if (!EncodeAdpcmWith(version, signals[0])) {
      RecordProperty("not_on_this_machine", int(version));
      continue;
    }
    for (size_t s = 0; s < signals.size(); ++s) {
      for (const int width : {1, 3, 8, 12}) {
        const std::optional<std::vector<uint8_t>> data =
            EncodeAdpcmWith(version, signals[s], width);
        EXPECT_EQ(*data, ModelEncode(signals[s], size_t(width)))
            << "version " << int(version) << ", signal " << s << ", width " << width;
      }
    }
  }
}

TEST(AdpcmEncoderTest, TargetsAreEighthsOfAnOutputStepWithinItsRange) {
  const struct {
    float x;
    int32_t target;
  } cases[] = {{0.0f, 1024}, {0.5f, 1536}, {-1.0f, 0},          {-3.0f, 0},
               {1.0f, 2047}, {2.0f, 2047}, {1.0f / 1024, 1025}, {NAN, 1024}};
  for (const auto& c : cases) EXPECT_EQ(AdpcmTarget(c.x), c.target) << c.x;
}

TEST(AdpcmEncoderTest, SilenceDecodesToTheMidpoint) {
  const std::vector<float> silence(1001, 0.0f);
  const std::vector<uint8_t> decoded = Decode(EncodeAdpcm(silence));
  ASSERT_EQ(decoded.size(), 1002u);  // an odd count gets one more sample
  for (uint8_t s : decoded) ASSERT_EQ(s, 128);
}

TEST(AdpcmEncoderTest, FullScaleSquareIsFollowedToTheRails) {
  std::vector<float> square(4000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 200) % 2 ? 1.0f : -1.0f;
  const std::vector<uint8_t> decoded = Decode(EncodeAdpcm(square));
  // Once settled, each half period reaches the end of the range it heads for.
  EXPECT_EQ(decoded[399], 255);
  EXPECT_EQ(decoded[599], 0);
  EXPECT_GE(SignalToNoiseDb(square, decoded), 10.0);
}

TEST(AdpcmEncoderTest, SignedPcmDecodesToTheNearestUnsignedSamples) {
  const std::vector<float> signal = {0.0f, -1.0f, 1.0f, 0.5f, -0.5f, 2.0f, -3.0f};
  const std::vector<uint8_t> expected = {128, 0, 255, 192, 64, 255, 0};
  EXPECT_EQ(QuantiseToUnsigned8(signal), expected);
  const std::vector<uint8_t> data = EncodeSignedPcm(signal);
  std::vector<uint8_t> decoded(data.size());
  rkora::DecodeSignedPcm(data.data(), data.size(), decoded.data());
  EXPECT_EQ(decoded, expected);
}

}  // namespace
}  // namespace rks
