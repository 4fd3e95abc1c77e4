/*
 * Checks the picture encoder by a round trip: a painter fills an indexed image, EncodePicture
 * turns it into bytes, and rkora::Picture draws those bytes into a frame buffer that must match
 * one built pixel by pixel from the same image. Two further tests put upper bounds on the encoded
 * size of simple images and check that unsuitable images are refused, in two cases with a telling
 * message.
 */
#include "tools/encode/picture_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codecs/picture.h"
#include "platform/frame_geometry.h"

namespace rks {
namespace {

using Painter = std::function<void(IndexedImage&, std::mt19937&)>;

// The generator is seeded from the size alone, so a case paints the same image on every run and a
// failure can be reproduced. Two cases of equal size would get the same random sequence.
IndexedImage Paint(int32_t width, int32_t height, const Painter& painter) {
  IndexedImage image(width, height);
  std::mt19937 rng(width * 7919 + height);
  painter(image, rng);
  return image;
}

// Draws the data at (x, y) over a background and checks every pixel of the frame buffer: the
// image's opaque pixels at their linear offsets, the background everywhere else.
void ExpectDrawsExactly(const IndexedImage& image, const std::vector<uint8_t>& data, int32_t x,
                        int32_t y, uint8_t background, const std::string& name) {
  std::vector<uint8_t> frame(rkora::kFrameBytes, background);
  std::vector<uint8_t> expected = frame;
  const int32_t offset = y * rkora::kFrameWidth + x;
  for (int32_t row = 0; row < image.height; ++row) {
    for (int32_t col = 0; col < image.width; ++col) {
      // Columns are not clipped at the right edge. With x 101 and y 7 the offset is 4581, so
      // column 539 lands on 5120, the start of frame row 8. The index is unchecked, so a case must
      // keep its last opaque pixel inside the frame.
      if (image.IsOpaque(col, row)) expected[size_t(offset + row * 640 + col)] = image.At(col, row);
    }
  }
  rkora::Picture picture(data.data(), data.size());
  picture.Draw(offset, frame.data());
  size_t wrong = 0, first = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    // The count rises only on a mismatch, and the old count of 0 marks the first one, so the
    // message can give its offset.
    if (frame[i] != expected[i] && wrong++ == 0) first = i;
  }
  EXPECT_EQ(wrong, 0u) << name << " at (" << x << ", " << y << ") over " << int(background)
                       << ": first wrong pixel at offset " << first;
}

struct Case {
  std::string name;
  int32_t width, height;
  Painter painter;
  int32_t drawX, drawY;
};

TEST(PictureEncoderTest, DrawsExactlyTheOpaquePixelsOfVariedImages) {
  const std::vector<Case> cases = {
      {"flat", 320, 200,
       [](IndexedImage& im, std::mt19937&) { std::fill(im.pixels.begin(), im.pixels.end(), 9); }, 0,
       0},
      {"one pixel", 1, 1, [](IndexedImage& im, std::mt19937&) { im.Set(0, 0, 200); }, 5, 7},
      {"noise", 97, 61,
       [](IndexedImage& im, std::mt19937& r) {
         for (auto& p : im.pixels) p = uint8_t(r());
       },
       11, 3},
      {"few colours in noise", 150, 90,
       [](IndexedImage& im, std::mt19937& r) {
         for (auto& p : im.pixels) p = uint8_t(40 + r() % 40);
       },
       0, 20},
      {"stripes and checks", 255, 140,
       [](IndexedImage& im, std::mt19937&) {
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x)
             im.Set(x, y, uint8_t((x / 3 + y / 5) % 2 ? 1 : (x + y) % 7));
       },
       2, 0},
      {"shaded rings", 320, 240,
       [](IndexedImage& im, std::mt19937&) {
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x)
             im.Set(x, y, uint8_t(16 + int(std::hypot(x - 160, y - 120) / 6) % 48));
       },
       0, 0},
      {"holes everywhere", 201, 123,
       [](IndexedImage& im, std::mt19937& r) {
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x) {
             // Colour 0 occurs both as an opaque pixel and next to holes, so the encoder cannot
             // use it to mean transparent.
             im.Set(x, y, uint8_t(r() % 5));
             if (r() % 3 == 0) im.Clear(x, y);
           }
       },
       1, 1},
      {"odd and even gaps", 64, 64,
       [](IndexedImage& im, std::mt19937&) {
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x) {
             im.Set(x, y, uint8_t(x));
             // In row 0 this clears columns 0, 1, 5, 9, 13, 17 and 18, leaving opaque runs of
             // three between gaps of one or two pixels.
             if ((x + y) % 4 == 1 || x % 9 == 0) im.Clear(x, y);
           }
       },
       3, 2},
      {"nothing opaque", 100, 100,
       [](IndexedImage& im, std::mt19937&) { std::fill(im.opaque.begin(), im.opaque.end(), 0); }, 0,
       0},
      {"tall, every band", 40, 600,
       [](IndexedImage& im, std::mt19937&) {
         // Values reach at most 199 + 1 = 200, so they fit a byte without wrapping.
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x) im.Set(x, y, uint8_t(y / 3 + (x > 20)));
       },
       600, 0},
      {"full width rows", 640, 130,
       [](IndexedImage& im, std::mt19937& r) {
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x) im.Set(x, y, uint8_t(x / 10 + (r() % 50 == 0)));
       },
       0, 0},
      // Rows longer than what is left of the frame buffer row continue on the next row.
      {"rows that wrap", 640, 90,
       [](IndexedImage& im, std::mt19937&) {
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x) {
             im.Set(x, y, uint8_t((x / 4 + y) % 50));
             if (x % 100 == 99) im.Clear(x, y);
           }
       },
       101, 7},
      {"odd width past the edge", 333, 50,
       [](IndexedImage& im, std::mt19937&) {
         // Starting at column 500, 140 pixels of each row fit before the edge and the other 193
         // continue on the next frame row.
         for (int y = 0; y < im.height; ++y)
           for (int x = 0; x < im.width; ++x) im.Set(x, y, uint8_t(x % 2 ? 3 : 4));
       },
       500, 10},
  };
  for (const Case& c : cases) {
    const IndexedImage image = Paint(c.width, c.height, c.painter);
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(EncodePicture(image, data, error)) << c.name << ": " << error;
    // A skipped pixel or a stray write is invisible when its colour equals the background, so each
    // image is drawn over two different ones.
    for (uint8_t background : {uint8_t{0}, uint8_t{0xA5}}) {
      ExpectDrawsExactly(image, data, c.drawX, c.drawY, background, c.name);
    }
  }
}

TEST(PictureEncoderTest, SimpleImagesBecomeSmallStreams) {
  struct SizeCase {
    std::string name;
    IndexedImage image;
    size_t atMost;
  };
  IndexedImage flat(640, 480, 12);
  IndexedImage bands(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) bands.Set(x, y, uint8_t(16 + y / 15));
  IndexedImage sprite(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Keeps a disc of radius 30 around (32, 32); pixels at exactly that distance stay opaque.
      if ((x - 32) * (x - 32) + (y - 32) * (y - 32) > 900)
        sprite.Clear(x, y);
      else
        sprite.Set(x, y, uint8_t(1 + (x + y) / 16));
    }
  const std::vector<SizeCase> cases = {
      {"flat screen", flat, 64},  // a few copies per band
      {"colour bands", bands, 200},
      {"round sprite", sprite, 64 * 8},
  };
  for (const SizeCase& c : cases) {
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(EncodePicture(c.image, data, error)) << c.name;
    // The limits are ceilings, not exact sizes, so the encoder may choose other commands as long
    // as the streams stay this small.
    EXPECT_LE(data.size(), c.atMost) << c.name;
  }
}

TEST(PictureEncoderTest, RefusesWhatAPictureCannotHold) {
  std::vector<uint8_t> data;
  std::string error;
  EXPECT_FALSE(EncodePicture(IndexedImage(641, 10), data, error));
  EXPECT_NE(error.find("641 x 10"), std::string::npos) << error;
  EXPECT_FALSE(EncodePicture(IndexedImage(10, 601), data, error));

  IndexedImage noise(640, 600);
  std::mt19937 rng(1);
  // The size itself is acceptable, as 640 wide and 600 high each encode in the first test. Random
  // bytes barely compress, so 384000 pixels far exceed the 65535 limit and the refusal comes from
  // the encoded length.
  for (auto& p : noise.pixels) p = uint8_t(rng());
  EXPECT_FALSE(EncodePicture(noise, data, error));
  EXPECT_NE(error.find("at most 65535"), std::string::npos) << error;
}

}  // namespace
}  // namespace rks
