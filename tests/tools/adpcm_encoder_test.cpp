#include "tools/authoring/adpcm_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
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
