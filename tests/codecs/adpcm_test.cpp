/*
 * Checks the ADPCM step table, two decoders that must agree, and the conversion of signed PCM.
 * Worked results pin both decoders first, then the fast one is compared with the reference over a
 * long pseudo-random stream from many starting states. Each decoder call reads and updates an
 * AdpcmState, so a stream can be split across calls that share one.
 */
#include "codecs/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace rkora {
namespace {

TEST(AdpcmTest, StepTableIsSixteenTimesPowersOfOnePointOne) {
  long double step = 16;
  for (int i = 0; i < 49; ++i) {
    EXPECT_EQ(kAdpcmStepTable[i], static_cast<int>(std::floor(step))) << i;
    // The product stays unrounded: multiplying floored steps would drift, as 17 * 1.1 gives 18
    // where 19.36 floors to 19.
    step *= 1.1L;
  }
  EXPECT_EQ(kAdpcmStepTable[48], 1552);
}

struct Example {
  std::vector<uint8_t> data;
  uint8_t lastSample;
  int predictor, stepIndex;
};

TEST(AdpcmTest, WorkedExamplesAndSaturation) {
  // A new state has predictor 2047 and index 0; a sample is the predictor >> 4. For 0x77, step 16
  // adds 2 + 4 + 8 + 16 = 30, then step 34 at index 8 adds 4 + 8 + 17 + 34 = 63: 2140, sample
  // 0x85.
  const Example examples[] = {
      {{0x00}, 128, 2051, 0},
      {{0x77}, 0x85, 2140, 16},
      {std::vector<uint8_t>(100, 0x77), 255, 4095, 48},
      {std::vector<uint8_t>(100, 0xFF), 0, 0, 48},
      {std::vector<uint8_t>(100, 0x80), 127, 2047, 0},  // +2 then -2 at the smallest step
  };
  for (const Example& e : examples) {
    for (auto decode : {DecodeAdpcm, DecodeAdpcmReference}) {
      SCOPED_TRACE(e.data.size());
      std::vector<uint8_t> out(2 * e.data.size());
      AdpcmState state;
      decode(e.data.data(), e.data.size(), out.data(), state);
      EXPECT_EQ(out.back(), e.lastSample);
      EXPECT_EQ(state.predictor, e.predictor);
      EXPECT_EQ(state.stepIndex, e.stepIndex);
    }
  }
  // The loop compares only the last sample; this pins the first too, 2077 >> 4 = 0x81.
  std::vector<uint8_t> out(2);
  AdpcmState state;
  const uint8_t byte = 0x77;
  DecodeAdpcm(&byte, 1, out.data(), state);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x81, 0x85}));
}

TEST(AdpcmTest, FastDecoderMatchesTheReferenceOnAnyDataAndStartingState) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(20000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  // Runs of loud nibbles push the signal into both clamps.
  for (size_t i = 5000; i < 5400; ++i) data[i] = 0x77;
  for (size_t i = 9000; i < 9400; ++i) data[i] = 0xCF;
  for (int16_t index : {0, 1, 24, 47, 48}) {
    // 15 and 4080 are the innermost predictors that still give samples 0 and 255.
    for (int16_t predictor : {0, 15, 2047, 4080, 4095}) {
      AdpcmState fast{predictor, index}, reference{predictor, index};
      std::vector<uint8_t> a(2 * data.size()), b(2 * data.size());
      // In pieces, so that the state carries over between calls.
      DecodeAdpcm(data.data(), 333, a.data(), fast);
      DecodeAdpcm(data.data() + 333, data.size() - 333, a.data() + 666, fast);
      DecodeAdpcmReference(data.data(), data.size(), b.data(), reference);
      ASSERT_EQ(a, b) << predictor << " " << index;
      EXPECT_EQ(fast.predictor, reference.predictor);
      EXPECT_EQ(fast.stepIndex, reference.stepIndex);
    }
  }
}

TEST(AdpcmTest, SignedPcmHasItsTopBitInverted) {
  const std::vector<uint8_t> in = {0x00, 0x7F, 0x80, 0xFF};
  std::vector<uint8_t> out(4);
  DecodeSignedPcm(in.data(), in.size(), out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}));
}

}  // namespace
}  // namespace rkora
