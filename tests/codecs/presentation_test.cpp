/*
 * Checks two calculations against tables of expected values: the size of the window content for a
 * screen mode and options, and the rectangles that carry the views from the frame buffer to the
 * window. The transfer tests go through Show, which fills up the view array before calling
 * ComputeTransfers. They cover splitting at the row end, stretching, the debug view and clipping
 * at the frame buffer's edges.
 */
#include "codecs/presentation.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace rkora {
namespace {

// Stretching doubles the two modes that are 320 wide and leaves the 640 wide ones alone. The debug
// option overrides both mode and stretching with the full 640 by 600 frame buffer.
TEST(WindowContentSizeTest, ScreenModesStretchAndDebug) {
  const struct {
    int mode;
    uint16_t options;
    int32_t width, height;
  } cases[] = {
      {0, 0, 320, 200},
      {1, 0, 640, 400},
      {2, 0, 320, 240},
      {3, 0, 640, 480},
      {0, kOptionStretch, 640, 400},
      {1, kOptionStretch, 640, 400},  // odd modes are never doubled
      {2, kOptionStretch | kOptionSkipFrames, 640, 480},
      {3, kOptionStretch, 640, 480},
      {1, kOptionDebug, 640, 600},
      {0, kOptionDebug | kOptionStretch, 640, 600},
      {7, 0, 320, 200},  // a mode outside the table shows as mode 0
      {-2, kOptionStretch, 640, 400},
  };
  for (const auto& c : cases) {
    const ContentSize size = WindowContentSize(c.mode, c.options);
    EXPECT_EQ(size.width, c.width) << "mode " << c.mode << " options " << c.options;
    EXPECT_EQ(size.height, c.height) << "mode " << c.mode << " options " << c.options;
  }
}

class ComputeTransfersTest : public ::testing::Test {
 protected:
  // Takes at most kViewCount views, as the copy below has no bounds check. The places not given
  // stay zero, and a view of zero size counts as off.
  std::vector<Transfer> Show(std::vector<View> views, uint16_t options = 0, int mode = 0) {
    std::array<View, kViewCount> all{};
    for (size_t i = 0; i < views.size(); ++i) all[i] = views[i];
    return ComputeTransfers(all, mode, options);
  }
};

// Views are given as {dstX, dstY, width, height, srcX, srcY}; transfers as
// {srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH}.
TEST_F(ComputeTransfersTest, ViewsOffShowNothingOutsideTheDebugView) {
  EXPECT_TRUE(Show({}).empty());
  // A zero in either dimension is enough to turn a view off.
  EXPECT_TRUE(Show({{0, 0, 100, 0, 0, 0}, {0, 0, 0, 50, 0, 0}}).empty());
}

// A view that crosses column 640 continues at column 0 one row down. From column 600, a width of
// 100 gives 40 pixels on row 10 and 60 on row 11, side by side in the window. Stretching doubles
// only the destination, so the second piece then starts at 80 instead of 40.
TEST_F(ComputeTransfersTest, PiecesInViewOrder) {
  const struct {
    std::string name;
    std::vector<View> views;
    uint16_t options;
    int mode;
    std::vector<Transfer> transfers;
  } cases[] = {
      {"OnePiece", {{5, 6, 100, 50, 30, 40}}, 0, 0, {{30, 40, 100, 50, 5, 6, 100, 50}}},
      {"SplitAtTheRowEnd",
       {{0, 0, 100, 50, 600, 10}},
       0,
       0,
       {{600, 10, 40, 50, 0, 0, 40, 50}, {0, 11, 60, 50, 40, 0, 60, 50}}},
      {"Stretched",
       {{10, 20, 100, 50, 0, 0}},
       kOptionStretch,
       0,
       {{0, 0, 100, 50, 20, 40, 200, 100}}},
      {"StretchedMode2",
       {{10, 20, 100, 50, 0, 0}},
       kOptionStretch,
       2,
       {{0, 0, 100, 50, 20, 40, 200, 100}}},
      {"NotStretchedInMode1",
       {{10, 20, 100, 50, 0, 0}},
       kOptionStretch,
       1,
       {{0, 0, 100, 50, 10, 20, 100, 50}}},
      {"NotStretchedInMode3",
       {{10, 20, 100, 50, 0, 0}},
       kOptionStretch,
       3,
       {{0, 0, 100, 50, 10, 20, 100, 50}}},
      {"StretchedSplit",
       {{0, 0, 100, 50, 600, 10}},
       kOptionStretch,
       0,
       {{600, 10, 40, 50, 0, 0, 80, 100}, {0, 11, 60, 50, 80, 0, 120, 100}}},
      {"IndexOrderSkippingOffViews",
       {{1, 1, 10, 10, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 2, 10, 10, 5, 5}},
       0,
       0,
       {{0, 0, 10, 10, 1, 1, 10, 10}, {5, 5, 10, 10, 2, 2, 10, 10}}},
      {"DebugShowsEverythingWhateverTheViews",
       {{1, 1, 10, 10, 0, 0}},
       kOptionDebug | kOptionStretch,
       0,
       {{0, 0, 640, 600, 0, 0, 640, 600}}},
      {"DebugWithNoViews", {}, kOptionDebug, 3, {{0, 0, 640, 600, 0, 0, 640, 600}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole vectors checks the number and order of the pieces along with their contents.
    EXPECT_EQ(Show(c.views, c.options, c.mode), c.transfers);
  }
}

// Clipping shortens the destination together with the source: 50 rows from row 580 leave 20 in
// both. Column 700 on row 3 becomes column 60 on row 4 before any splitting. In the largest case
// the second piece lands at 65535 + 640 = 66175, so destinations need more than 16 bits.
TEST_F(ComputeTransfersTest, NothingIsReadOutsideTheFrameBuffer) {
  const struct {
    std::string name;
    View view;
    std::vector<Transfer> transfers;
  } cases[] = {
      // Rows past 599 are cut off; a piece that starts there is dropped.
      {"RowsPastTheBottom", {0, 0, 100, 50, 0, 580}, {{0, 580, 100, 20, 0, 0, 100, 20}}},
      {"StartsBelowTheBottom", {0, 0, 100, 50, 0, 600}, {}},
      {"SecondPieceBelowTheBottom", {0, 0, 100, 5, 600, 599}, {{600, 599, 40, 1, 0, 0, 40, 1}}},
      // A source column of 640 or more continues on the rows below.
      {"ColumnPastTheRow", {7, 8, 100, 10, 700, 3}, {{60, 4, 100, 10, 7, 8, 100, 10}}},
      {"ColumnOfExactly640", {0, 0, 100, 10, 640, 3}, {{0, 4, 100, 10, 0, 0, 100, 10}}},
      {"ColumnFarPastTheBuffer", {0, 0, 100, 10, 65535, 65535}, {}},
      // The second piece is at most one row wide.
      {"WiderThanTwoRows",
       {0, 0, 2000, 10, 600, 0},
       {{600, 0, 40, 10, 0, 0, 40, 10}, {0, 1, 640, 10, 40, 0, 640, 10}}},
      {"LargestMembers",
       {65535, 65535, 65535, 65535, 0, 0},
       {{0, 0, 640, 600, 65535, 65535, 640, 600}, {0, 1, 640, 599, 66175, 65535, 640, 599}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Transfer> transfers = Show({c.view});
    EXPECT_EQ(transfers, c.transfers);
    // Tests the limits separately from the table, so a wrong expected entry can't hide a read
    // outside the buffer. Destinations are left out because they may lie far beyond the window.
    for (const Transfer& t : transfers) {
      EXPECT_GE(t.srcX, 0);
      EXPECT_GE(t.srcY, 0);
      EXPECT_LE(t.srcX + t.srcW, 640);
      EXPECT_LE(t.srcY + t.srcH, 600);
    }
  }
}

}  // namespace
}  // namespace rkora
