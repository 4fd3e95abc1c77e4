/*
 * Checks how PaletteData takes in raw RGB bytes and how ApplyPalette writes them into a
 * ColourModel. Applying a palette changes just the entries it reaches and moves each red by one,
 * with the last entry forced to white and, in a full palette, the first to black. The moved reds
 * are stored back into the palette, so the outcome depends on how often it was applied.
 */
#include <gtest/gtest.h>

#include <vector>

#include "codecs/colour_model.h"
#include "codecs/palette_data.h"

namespace rkora {
namespace {

// count colours whose red, green, blue are (base + i, 100, 200).
std::vector<uint8_t> Ramp(int count, int base = 0) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < count; ++i) {
    // The cast wraps past 255, so in Ramp(300) colour 256 has red 0 again.
    rgb.push_back(static_cast<uint8_t>(base + i));
    rgb.push_back(100);
    rgb.push_back(200);
  }
  return rgb;
}

TEST(PaletteDataTest, ConstructionDividesTheOffsetAndCapsTheCount) {
  std::vector<uint8_t> data = Ramp(300);
  PaletteData small(30, 16, data.data());
  // The offset counts bytes, three to a colour: 30 / 3 = 10.
  EXPECT_EQ(small.firstIndex, 10);
  EXPECT_EQ(small.colourCount, 16);
  EXPECT_EQ(small.colours[3 * 15], 15);

  PaletteData capped(31, 300, data.data());
  EXPECT_EQ(capped.firstIndex, 10);  // rounded down
  EXPECT_EQ(capped.colourCount, 256);

  PaletteData empty(0, 0, data.data());
  EXPECT_EQ(empty.colourCount, 0);
}

TEST(ApplyPaletteTest, FullPaletteForcesBlackAndWhiteEnds) {
  std::vector<uint8_t> data = Ramp(256);
  PaletteData palette(0, 256, data.data());
  ColourModel colours = ColourModel::Initial();
  ApplyPalette(palette, colours);
  EXPECT_EQ(colours[0], (PaletteEntry{0, 0, 0}));
  EXPECT_EQ(colours[1], (PaletteEntry{2, 100, 200}));  // red 1 adjusted to 2
  EXPECT_EQ(colours[254], (PaletteEntry{255, 100, 200}));
  EXPECT_EQ(colours[255], (PaletteEntry{255, 255, 255}));
  // The adjustment is stored back, also for the entries that were forced.
  EXPECT_EQ(palette.colours[0], 1);
  EXPECT_EQ(palette.colours[3 * 255], 254);
}

TEST(ApplyPaletteTest, PartialPalettesChangeOnlyTheirEntries) {
  struct Case {
    uint16_t startOffset;
    int count;
    // With -1 in both fields every index lies past lastChanged, so the loop checks that no entry
    // moved.
    int firstChanged;
    int lastChanged;  // entries outside first..last keep their colours
  };
  const Case cases[] = {
      {16 * 3, 16, 16, 31},     // inside: 0 and 255 untouched
      {240 * 3, 16, 240, 255},  // ends at 255, which turns white
      {250 * 3, 20, 250, 255},  // runs past 255: the rest is dropped
      {300 * 3, 20, -1, -1},    // starts past 255: nothing
      {5 * 3, 0, -1, -1},       // no colours: nothing
  };
  // Twenty colours cover the largest count among the cases.
  std::vector<uint8_t> data = Ramp(20, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startOffset);
    // Each case expects reds from 51 again out of the same data, so the stored adjustment has to
    // stay in the palette's own copy.
    PaletteData palette(c.startOffset, c.count, data.data());
    const ColourModel before = ColourModel::Initial();
    ColourModel colours = before;
    ApplyPalette(palette, colours);
    for (int i = 0; i < ColourModel::kSize; ++i) {
      if (i < c.firstChanged || i > c.lastChanged) {
        ASSERT_EQ(colours[i], before[i]) << "entry " << i;
      } else if (i == 255) {
        ASSERT_EQ(colours[i], (PaletteEntry{255, 255, 255}));
      } else {
        // k is the colour's place in the palette: entry 241 in the second case is k = 1, red 51 in
        // the data and 52 once applied.
        const int k = i - c.firstChanged;
        ASSERT_EQ(colours[i], (PaletteEntry{static_cast<uint8_t>(51 + k), 100, 200}))
            << "entry " << i;
      }
    }
  }
}

TEST(ApplyPaletteTest, EachApplicationMovesTheRedsAgain) {
  // A red goes up by one, except that 255 drops to 254. So 254 and 255 trade places at each
  // application, while 253 climbs to 255 in two.
  const std::vector<uint8_t> data = {0, 1, 2, 253, 0, 0, 254, 0, 0, 255, 0, 0};
  PaletteData palette(10 * 3, 4, data.data());
  ColourModel colours = ColourModel::Initial();
  ApplyPalette(palette, colours);
  EXPECT_EQ(colours[10].red, 1);
  EXPECT_EQ(colours[11].red, 254);
  EXPECT_EQ(colours[12].red, 255);
  EXPECT_EQ(colours[13].red, 254);
  ApplyPalette(palette, colours);
  EXPECT_EQ(colours[10].red, 2);
  EXPECT_EQ(colours[11].red, 255);
  EXPECT_EQ(colours[12].red, 254);
  EXPECT_EQ(colours[13].red, 255);
  // Green and blue are still the 1 and 2 of the data after two applications; only red moves.
  EXPECT_EQ(colours[10], (PaletteEntry{2, 1, 2}));
}

}  // namespace
}  // namespace rkora
