// RGB to 4:2:0 YUV for the H.264 encoder, against the exact BT.601 formula.
#include "tools/render/yuv_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace rks {
namespace {

// Takes components from 0 to 255. The weights add up to 219, so black gives 16 and white 235.
double ExactLuma(double r, double g, double b) {
  return 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
}
// The weights cancel out, so any grey gives 128; pure blue gives 240 and pure yellow 16.
double ExactBlue(double r, double g, double b) {
  return 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
}
double ExactRed(double r, double g, double b) {
  return 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
}

// Output planes with `pad` spare bytes behind each row, all prefilled with 0xEE so that a write
// past the picture's width shows. The chroma planes have half the width and height, so `w` and `h`
// must be even.
struct Planes {
  Planes(int w, int h, int pad)
      : strides{w + pad, w / 2 + pad, w / 2 + pad},
        y(size_t(strides[0]) * h, 0xEE),
        u(size_t(strides[1]) * (h / 2), 0xEE),
        v(size_t(strides[2]) * (h / 2), 0xEE) {}
  // Has to stay declared before the planes: members are initialised in declaration order, and the
  // plane sizes read the strides.
  int strides[3];
  std::vector<uint8_t> y, u, v;
  void Convert(const std::vector<uint8_t>& rgb, int w, int h) {
    uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
    RgbToYuv420(rgb.data(), w, h, planes, strides);
  }
};

TEST(YuvConversionTest, FlatColoursMatchTheFormulaAndTheRange) {
  struct Case {
    uint8_t r, g, b;
  };
  for (const Case c :
       {Case{0, 0, 0}, Case{255, 255, 255}, Case{255, 0, 0}, Case{0, 255, 0}, Case{0, 0, 255},
        Case{255, 255, 0}, Case{0, 255, 255}, Case{128, 64, 200}, Case{1, 254, 3}}) {
    std::vector<uint8_t> rgb;
    // Eight equal pixels make two chroma blocks whose mean is the colour itself, so this checks
    // the formula apart from the averaging.
    for (int i = 0; i < 4 * 2; ++i) rgb.insert(rgb.end(), {c.r, c.g, c.b});
    Planes p(4, 2, 0);
    p.Convert(rgb, 4, 2);
    for (uint8_t y : p.y) EXPECT_NEAR(y, ExactLuma(c.r, c.g, c.b), 1.0) << int(c.r);
    for (uint8_t u : p.u) EXPECT_NEAR(u, ExactBlue(c.r, c.g, c.b), 1.0) << int(c.r);
    for (uint8_t v : p.v) EXPECT_NEAR(v, ExactRed(c.r, c.g, c.b), 1.0) << int(c.r);
  }
}

TEST(YuvConversionTest, EveryPixelAndBlockOfARandomFrameWithPaddedRows) {
  constexpr int kWidth = 38, kHeight = 10;  // a width that is no multiple of a vector
  // The fixed seed gives the same frame on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (uint8_t& b : rgb) b = uint8_t(random());
  Planes p(kWidth, kHeight, 5);
  p.Convert(rgb, kWidth, kHeight);
  auto at = [&](int x, int y, int k) { return double(rgb[(y * kWidth + x) * 3 + k]); };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_NEAR(p.y[y * p.strides[0] + x], ExactLuma(at(x, y, 0), at(x, y, 1), at(x, y, 2)), 1.0);
    }
    // With a padding of 5 the luma stride is 43, and bytes 38 to 42 of each row must be untouched.
    for (int x = kWidth; x < p.strides[0]; ++x) ASSERT_EQ(p.y[y * p.strides[0] + x], 0xEE);
  }
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) {
      double mean[3];
      for (int k = 0; k < 3; ++k) {
        // Each chroma sample stands for a 2 by 2 block. The formula is linear, so averaging the
        // RGB values first equals averaging the exact chroma of the four pixels.
        mean[k] = (at(2 * x, 2 * y, k) + at(2 * x + 1, 2 * y, k) + at(2 * x, 2 * y + 1, k) +
                   at(2 * x + 1, 2 * y + 1, k)) /
                  4;
      }
      ASSERT_NEAR(p.u[y * p.strides[1] + x], ExactBlue(mean[0], mean[1], mean[2]), 1.0);
      ASSERT_NEAR(p.v[y * p.strides[2] + x], ExactRed(mean[0], mean[1], mean[2]), 1.0);
    }
    // Both chroma planes have the same stride, so one bound serves for both.
    for (int x = kWidth / 2; x < p.strides[1]; ++x) {
      ASSERT_EQ(p.u[y * p.strides[1] + x], 0xEE);
      ASSERT_EQ(p.v[y * p.strides[2] + x], 0xEE);
    }
  }
}

}  // namespace
}  // namespace rks
