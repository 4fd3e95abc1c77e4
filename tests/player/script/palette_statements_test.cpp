// The palette statement: which colours it applies, twice over with "pal_", and the number it
// keeps.
#include <gtest/gtest.h>

#include "codecs/palette_data.h"
#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

using PaletteStatementsTest = test::RunFixture;

TEST_F(PaletteStatementsTest, PaletteStatementAppliesAndKeepsItsNumber) {
  const uint8_t colours[] = {100, 50, 25, 7, 8, 9};
  player.palettes[0] = std::make_unique<PaletteData>(30, 1, colours);      // entry 10
  player.palettes[1] = std::make_unique<PaletteData>(60, 2, colours + 0);  // entries 20, 21
  player.paletteCount = 2;
  player.currentPalette = 0;
  Load("pal_");  // before any numbered "pal": palette 0
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.colours[10], (PaletteEntry{101, 50, 25}));
  Load("pal1 pal_");  // applied twice: the red adjustment happens twice
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.currentPalette, 1);
  EXPECT_EQ(player.colours[20], (PaletteEntry{102, 50, 25}));
  EXPECT_EQ(player.colours[21], (PaletteEntry{9, 8, 9}));
  // Decided: a number outside the bank applies nothing but is kept as the current palette.
  const ColourModel before = player.colours;
  Load("pal2 pal_ pal-1 =@1,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.currentPalette, -1);
  EXPECT_EQ(player.colours.Entries(), before.Entries());
  EXPECT_EQ(player.variables[1], 1);
}

}  // namespace
}  // namespace rkora
