#include "codecs/window_surface.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "codecs/colour_model.h"
#include "platform/frame_geometry.h"

namespace rkora {
namespace {

using Rgb = std::array<uint8_t, 3>;

class WindowSurfaceTest : public ::testing::Test {
 protected:
  WindowSurfaceTest() : frame_(kFrameBytes, 0) {
    // Colour i is (i, 255 - i, i / 2) and frame buffer pixel (x, y) holds (x + 3 y) mod 256, so
    // every pixel tells where it came from.
    for (int i = 0; i < 256; ++i) {
      colours_.Set(
          i, {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
    }
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) frame_[y * 640 + x] = static_cast<uint8_t>(x + 3 * y);
    }
  }

  Rgb Colour(int x, int y) const {
    const uint8_t i = frame_[y * 640 + x];
    return {i, static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)};
  }
  static Rgb At(const WindowSurface& s, int x, int y) {
    const size_t p = (static_cast<size_t>(y) * s.width() + x) * 3;
    return {s.rgb()[p], s.rgb()[p + 1], s.rgb()[p + 2]};
  }

  std::vector<uint8_t> frame_;
  ColourModel colours_;
};

constexpr Rgb kBlack = {0, 0, 0};

TEST_F(WindowSurfaceTest, ResizeAndClearMakeItBlack) {
  WindowSurface surface(4, 3);
  EXPECT_EQ(surface.rgb(), std::vector<uint8_t>(4 * 3 * 3, 0));
  const Transfer all = {0, 0, 4, 3, 0, 0, 4, 3};
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  EXPECT_EQ(At(surface, 3, 2), Colour(3, 2));
  surface.Clear();
  EXPECT_EQ(surface.rgb(), std::vector<uint8_t>(4 * 3 * 3, 0));
  // A second clear in a row changes nothing, and a draw after it is erased by the next one.
  surface.Clear();
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  EXPECT_EQ(At(surface, 3, 2), Colour(3, 2));
  surface.Clear();
  EXPECT_EQ(surface.rgb(), std::vector<uint8_t>(4 * 3 * 3, 0));
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  surface.Resize(5, 2);
  EXPECT_EQ(surface.width(), 5);
  EXPECT_EQ(surface.rgb(), std::vector<uint8_t>(5 * 2 * 3, 0));
  surface.Resize(-1, 7);
  EXPECT_TRUE(surface.rgb().empty());
}

TEST_F(WindowSurfaceTest, NaturalSizeThroughTheColours) {
  // Over a background drawn first, which must show around the transfer.
  WindowSurface surface(320, 200);
  const Transfer transfers[] = {{300, 300, 320, 200, 0, 0, 320, 200},
                                {100, 50, 30, 20, 7, 9, 30, 20}};
  surface.Draw(frame_.data(), colours_.Entries(), transfers);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 7 && x < 37 && y >= 9 && y < 29;
      ASSERT_EQ(At(surface, x, y),
                inside ? Colour(100 + x - 7, 50 + y - 9) : Colour(300 + x, 300 + y))
          << x << "," << y;
    }
  }
}

TEST_F(WindowSurfaceTest, StretchedPixelsAreExactTwoByTwoBlocks) {
  WindowSurface surface(640, 400);
  const Transfer transfers[] = {{0, 100, 640, 400, 0, 0, 640, 400},
                                {10, 20, 100, 50, 20, 40, 200, 100}};
  surface.Draw(frame_.data(), colours_.Entries(), transfers);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 20 && x < 220 && y >= 40 && y < 140;
      ASSERT_EQ(At(surface, x, y),
                inside ? Colour(10 + (x - 20) / 2, 20 + (y - 40) / 2) : Colour(x, 100 + y))
          << x << "," << y;
    }
  }
}

TEST_F(WindowSurfaceTest, LaterTransfersDrawOverEarlierOnesAndTheRestStays) {
  WindowSurface surface(50, 50);
  const Transfer first[] = {{0, 0, 30, 30, 0, 0, 30, 30}, {200, 100, 30, 30, 10, 10, 30, 30}};
  surface.Draw(frame_.data(), colours_.Entries(), first);
  EXPECT_EQ(At(surface, 5, 5), Colour(5, 5));
  EXPECT_EQ(At(surface, 15, 15), Colour(205, 105));  // the second is on top
  EXPECT_EQ(At(surface, 45, 45), kBlack);
  // A later presentation of a smaller area leaves the rest as it was shown.
  const Rgb shownBefore = Colour(205, 105);
  frame_.assign(kFrameBytes, 1);
  const Transfer second = {0, 0, 5, 5, 0, 0, 5, 5};
  surface.Draw(frame_.data(), colours_.Entries(), {&second, 1});
  EXPECT_EQ(At(surface, 2, 2), (Rgb{1, 254, 0}));
  EXPECT_EQ(At(surface, 15, 15), shownBefore);
}

TEST_F(WindowSurfaceTest, ClippedToTheSurfaceAndTheFrameBuffer) {
  WindowSurface surface(100, 80);
  const Transfer transfers[] = {
      {0, 0, 640, 600, 60, 50, 640, 600},    // runs past the right and the bottom
      {300, 300, 40, 40, -30, -20, 80, 80},  // stretched, starting above and left of it
      {630, 590, 40, 40, 0, 70, 40, 40},     // source past the frame buffer's edges
      {0, 0, 10, 10, 5000, 5000, 10, 10},    // entirely outside
      {0, 0, 10, 10, 0, 0, 15, 10},          // neither the same size nor twice: not drawn
  };
  surface.Draw(frame_.data(), colours_.Entries(), transfers);
  EXPECT_EQ(At(surface, 60, 50), Colour(0, 0));
  EXPECT_EQ(At(surface, 99, 79), Colour(39, 29));
  EXPECT_EQ(At(surface, 0, 0), Colour(300 + 15, 300 + 10));
  EXPECT_EQ(At(surface, 9, 19), Colour(300 + 19, 300 + 19));
  EXPECT_EQ(At(surface, 9, 79), Colour(639, 599));
  EXPECT_EQ(At(surface, 10, 79), kBlack);  // past the frame buffer's last column
  EXPECT_EQ(At(surface, 55, 5), kBlack);

  surface.Draw(nullptr, colours_.Entries(), transfers);  // no frame buffer: nothing drawn
}

// Rows are drawn several pixels a step with stores wider than a pixel: every row width, at both
// scales, ends exactly at the surface's right edge and last byte, and leaves the pixel before the
// row as it was.
TEST_F(WindowSurfaceTest, EveryRowWidthEndsAtItsLastPixel) {
  for (int scale = 1; scale <= 2; ++scale) {
    for (int w = 1; w <= 13; ++w) {
      SCOPED_TRACE("scale " + std::to_string(scale) + " width " + std::to_string(w));
      WindowSurface surface(scale * w + 1, scale);
      const Transfer row = {5, 7, w, 1, 1, 0, scale * w, scale};
      surface.Draw(frame_.data(), colours_.Entries(), {&row, 1});
      for (int y = 0; y < scale; ++y) {
        EXPECT_EQ(At(surface, 0, y), kBlack);
        for (int x = 1; x <= scale * w; ++x)
          ASSERT_EQ(At(surface, x, y), Colour(5 + (x - 1) / scale, 7));
      }
    }
  }
}

// The 32-bit form that the desktop paints from: every word is 0xFF, red, green, blue of what the
// byte form shows after the same draws, across natural and stretched transfers, clipping on every
// side, a stretched row that starts at the right half of a pixel, and rows of every short width.
TEST_F(WindowSurfaceTest, TheWordFormsShowWhatTheByteFormShows) {
  struct Case {
    const char* name;
    int32_t width;
    int32_t height;
    std::vector<Transfer> transfers;
  };
  std::vector<Case> cases = {
      {"natural over a background",
       320,
       200,
       {{300, 300, 320, 200, 0, 0, 320, 200}, {100, 50, 30, 20, 7, 9, 30, 20}}},
      {"stretched",
       640,
       400,
       {{0, 100, 640, 400, 0, 0, 640, 400}, {10, 20, 100, 50, 20, 40, 200, 100}}},
      {"clipped",
       100,
       80,
       {{0, 0, 640, 600, 60, 50, 640, 600},
        {300, 300, 40, 40, -30, -20, 80, 80},
        {630, 590, 40, 40, 0, 70, 40, 40},
        {0, 0, 10, 10, 5000, 5000, 10, 10},
        {0, 0, 10, 10, 0, 0, 15, 10}}},
      {"stretched from the right half of a pixel", 9, 4, {{3, 3, 6, 3, -1, -1, 12, 6}}},
  };
  for (int32_t w = 1; w <= 9; ++w) {
    cases.push_back(
        {"short rows", 2 * w + 1, 3, {{5, 7, w, 1, 1, 0, w, 1}, {5, 8, w, 1, 1, 1, 2 * w, 2}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.width) + " wide");
    WindowSurface bytes(c.width, c.height);
    WindowSurface words(c.width, c.height, SurfacePixels::kXrgb32);
    WindowSurface canvas(c.width, c.height, SurfacePixels::kRgba32);
    bytes.Draw(frame_.data(), colours_.Entries(), c.transfers);
    words.Draw(frame_.data(), colours_.Entries(), c.transfers);
    canvas.Draw(frame_.data(), colours_.Entries(), c.transfers);
    ASSERT_EQ(canvas.xrgb().size(), static_cast<size_t>(c.width) * c.height);
    const auto* rgba = reinterpret_cast<const uint8_t*>(canvas.xrgb().data());
    ASSERT_EQ(words.xrgb().size(), static_cast<size_t>(c.width) * c.height);
    EXPECT_TRUE(words.rgb().empty());
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Rgb shown = At(bytes, x, y);
        const uint32_t expected =
            0xFF000000u | uint32_t{shown[0]} << 16 | uint32_t{shown[1]} << 8 | uint32_t{shown[2]};
        ASSERT_EQ(words.xrgb()[static_cast<size_t>(y) * c.width + x], expected) << x << "," << y;
        const uint8_t* in = rgba + 4 * (static_cast<size_t>(y) * c.width + x);
        ASSERT_EQ((Rgb{in[0], in[1], in[2]}), shown) << x << "," << y;
        ASSERT_EQ(in[3], 0xFF) << x << "," << y;
      }
    }
  }
}

TEST_F(WindowSurfaceTest, TheWordFormIsBlackAfterAResizeAClearOrAChangeOfForm) {
  const std::vector<uint32_t> black(4 * 3, 0xFF000000u);
  const Transfer all = {0, 0, 4, 3, 0, 0, 4, 3};
  WindowSurface surface(4, 3, SurfacePixels::kXrgb32);
  EXPECT_EQ(surface.pixels(), SurfacePixels::kXrgb32);
  EXPECT_EQ(surface.xrgb(), black);
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  surface.Clear();
  EXPECT_EQ(surface.xrgb(), black);
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  surface.Resize(4, 3);
  EXPECT_EQ(surface.xrgb(), black);
  // From words to bytes and back, at the size it has.
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  surface.SetPixels(SurfacePixels::kRgb24);
  EXPECT_TRUE(surface.xrgb().empty());
  EXPECT_EQ(surface.rgb(), std::vector<uint8_t>(4 * 3 * 3, 0));
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  surface.SetPixels(SurfacePixels::kXrgb32);
  EXPECT_TRUE(surface.rgb().empty());
  EXPECT_EQ(surface.xrgb(), black);
  // The canvas form: opaque black bytes.
  surface.SetPixels(SurfacePixels::kRgba32);
  surface.Draw(frame_.data(), colours_.Entries(), {&all, 1});
  surface.Clear();
  const auto* rgba = reinterpret_cast<const uint8_t*>(surface.xrgb().data());
  for (size_t i = 0; i < 4 * 3 * 4; ++i) ASSERT_EQ(rgba[i], i % 4 == 3 ? 0xFF : 0) << i;
}

}  // namespace
}  // namespace rkora
