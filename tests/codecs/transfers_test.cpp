#include "codecs/transfers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/frame_geometry.h"

namespace rkora {
namespace {

using Frame = std::vector<uint8_t>;

Frame Numbered() {
  Frame frame(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i)
    frame[i] = static_cast<uint8_t>(1 + (i * 7 + i / 640) % 253);
  return frame;
}

uint8_t At(const Frame& frame, int x, int y) {
  return frame[y * 640 + x];
}

// The operations as plain byte loops, each byte read just before its copy is written, with
// reads outside the buffer giving 0 and writes outside dropped.
enum class Op { kCopy, kOr };
void ModelBlock(Frame& f, Op op, int64_t sx, int64_t sy, int64_t dx, int64_t dy, int64_t w,
                int64_t h) {
  for (int64_t i = 0; i < h; ++i) {
    const int64_t src = (sy + i) * 640 + sx;
    const int64_t dst = (dy + i) * 640 + dx;
    for (int64_t j = 0; j < w; ++j) {
      if (dst + j < 0 || dst + j >= kFrameBytes) continue;
      const uint8_t value = src + j >= 0 && src + j < kFrameBytes ? f[src + j] : 0;
      f[dst + j] = op == Op::kCopy ? value : static_cast<uint8_t>(f[dst + j] | value);
    }
  }
}

TEST(TransfersTest, EmptyRectanglesChangeNothing) {
  const Frame before = Numbered();
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}, {-1, 5}, {5, -3}}) {
    Frame frame = before;
    CopyBlock(frame.data(), 0, 0, 10, 10, w, h);
    OrBlock(frame.data(), 0, 0, 10, 10, w, h);
    FillBlock(frame.data(), 0, 0, w, h, 9);
    EXPECT_EQ(frame, before) << w << " x " << h;
  }
}

TEST(TransfersTest, CopyToAnotherPlace) {
  const Frame before = Numbered();
  Frame frame = before;
  CopyBlock(frame.data(), 0, 400, 100, 50, 64, 32);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 100 && x < 164 && y >= 50 && y < 82;
      ASSERT_EQ(At(frame, x, y), inside ? At(before, x - 100, y - 50 + 400) : At(before, x, y))
          << x << "," << y;
    }
  }
}

TEST(TransfersTest, OverlapRepeatsBytesDownAndRightButMovesUpAndLeft) {
  const Frame before = Numbered();
  Frame down = before;
  CopyBlock(down.data(), 0, 10, 0, 11, 640, 5);
  Frame up = before;
  CopyBlock(up.data(), 0, 11, 0, 10, 640, 5);
  Frame right = before;
  CopyBlock(right.data(), 5, 20, 6, 20, 100, 3);
  for (int x = 0; x < 640; ++x) {
    for (int y = 11; y <= 15; ++y) ASSERT_EQ(At(down, x, y), At(before, x, 10));
    ASSERT_EQ(At(down, x, 16), At(before, x, 16));
    for (int y = 10; y <= 14; ++y) ASSERT_EQ(At(up, x, y), At(before, x, y + 1));
    ASSERT_EQ(At(up, x, 15), At(before, x, 15));
  }
  for (int y = 20; y < 23; ++y) {
    for (int x = 6; x < 106; ++x) ASSERT_EQ(At(right, x, y), At(before, 5, y));
    ASSERT_EQ(At(right, 106, y), At(before, 106, y));
  }
}

TEST(TransfersTest, OrCombinesBits) {
  Frame frame(kFrameBytes, 0);
  frame[0] = 0x0F;
  frame[640 + 1] = 0xF0;
  frame[1] = 0x00;
  frame[640 + 2] = 0x3C;
  OrBlock(frame.data(), 0, 0, 1, 1, 2, 1);  // (0,0)->(1,1), (1,0)->(2,1)
  EXPECT_EQ(frame[640 + 1], 0xFF);
  EXPECT_EQ(frame[640 + 2], 0x3C);
}

TEST(TransfersTest, FillSetsWidthByHeightAtThePosition) {
  const struct {
    int x, y, w, h, colour;
    uint8_t value;
  } cases[] = {
      {10, 20, 30, 5, 300, 44},  // colour mod 256
      {10, 10, 20, 5, 7, 7},
      {100, 10, 20, 5, 7, 7},  // x past the width: still 20 wide at x 100
      {5, 300, 4, 2, -1, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    const Frame before = Numbered();
    Frame frame = before;
    FillBlock(frame.data(), c.x, c.y, c.w, c.h, c.colour);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        ASSERT_EQ(At(frame, x, y), inside ? c.value : At(before, x, y)) << x << "," << y;
      }
    }
  }
}

TEST(TransfersTest, RowsPastTheLastColumnContinueOnTheNextRow) {
  const Frame before = Numbered();
  Frame filled = before;
  FillBlock(filled.data(), 600, 3, 80, 1, 9);
  Frame copied = before;
  CopyBlock(copied.data(), 0, 100, 600, 3, 80, 1);
  for (int x = 0; x < 640; ++x) {
    const bool onRow3 = x >= 600, onRow4 = x < 40;
    EXPECT_EQ(At(filled, x, 3), onRow3 ? 9 : At(before, x, 3));
    EXPECT_EQ(At(filled, x, 4), onRow4 ? 9 : At(before, x, 4));
    EXPECT_EQ(At(copied, x, 3), onRow3 ? At(before, x - 600, 100) : At(before, x, 3));
    EXPECT_EQ(At(copied, x, 4), onRow4 ? At(before, x + 40, 100) : At(before, x, 4));
  }
}

TEST(TransfersTest, RectanglesReachingOutsideAreClippedByteByByte) {
  // Against the plain byte loop, for rectangles that start above the top, run past the bottom,
  // overlap themselves in every direction and are wider than a row.
  const struct {
    int sx, sy, dx, dy, w, h;
  } cases[] = {
      {0, -5, 0, 0, 640, 20},
      {0, 0, 0, -5, 640, 20},
      {-30, 2, 10, 3, 100, 10},
      {10, 590, 10, 595, 100, 20},
      {0, 595, 0, 580, 700, 30},
      {3, 0, 0, 0, 1500, 3},
      {0, 0, 3, 0, 1500, 3},
      {0, 0, 0, 1, 2000, 4},
      {0, 1, 0, 0, 2000, 4},
      {639, 598, 0, 599, 5, 5},
      {-640, -1, -641, 0, 50, 2},
      {0, 0, 1, 0, 639, 600},
      {100, 100, 90, 95, 40, 1000},
      {1, 0, 0, 0, 640 * 600 + 700, 1},
      // Rows wider than 640 with the source behind: each row starts inside what the one before
      // it has done, above the top, below the bottom, and after rows that do not overlap.
      {0, 0, 1, 0, 20000, 600},
      {0, 0, 3, 0, 5000, 40},
      {0, 0, 0, 1, 9000, 600},
      {2, 0, 641, 0, 1281, 9},
      {0, -2, 700, -1, 2000, 8},
      {5, 596, 0, 597, 1000, 6},
      {0, 0, 5, 0, 640, 7},
      {0, 0, 639, 0, 641, 5},
  };
  for (const Op op : {Op::kCopy, Op::kOr}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (op == Op::kCopy ? "copy " : "or ") << c.sx << "," << c.sy
                                      << " -> " << c.dx << "," << c.dy << " " << c.w << "x" << c.h);
      Frame expected = Numbered();
      ModelBlock(expected, op, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
      Frame frame = Numbered();
      (op == Op::kCopy ? CopyBlock : OrBlock)(frame.data(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
      ASSERT_EQ(frame, expected);
    }
  }
}

TEST(TransfersTest, RowsCoveringTheWholeBufferRepeatExactly) {
  // Start three rows above the top with rows wider than the buffer: rows 0 to 3 each cover all
  // 384000 bytes, the rows after them only the part from their start on.
  const int wide = kFrameBytes + 3000;
  for (const Op op : {Op::kCopy, Op::kOr}) {
    for (const int sx : {0, 1, 3, -2, 700}) {
      SCOPED_TRACE(testing::Message() << (op == Op::kCopy ? "copy" : "or") << " sx " << sx);
      Frame expected = Numbered();
      ModelBlock(expected, op, sx, -3, 0, -3, wide, 6);
      Frame frame = Numbered();
      (op == Op::kCopy ? CopyBlock : OrBlock)(frame.data(), sx, -3, 0, -3, wide, 6);
      ASSERT_EQ(frame, expected);
    }
  }
}

TEST(TransfersTest, PositionsCombineInSigned32BitArithmetic) {
  // 6710887 x 640 is 2^32 + 384: the offset wraps to 384, row 0 column 384.
  Frame frame(kFrameBytes, 0);
  FillBlock(frame.data(), 0, 6710887, 2, 1, 7);
  EXPECT_EQ(frame[384], 7);
  EXPECT_EQ(frame[385], 7);
  CopyBlock(frame.data(), 0, 6710887, 0, 1, 2, 1);
  EXPECT_EQ(frame[640], 7);
}

TEST(TransfersTest, HugeAndExtremeValuesStayInside) {
  Frame frame = Numbered();
  FillBlock(frame.data(), 0, 0, INT_MAX, INT_MAX, 5);
  EXPECT_EQ(frame, Frame(kFrameBytes, 5));

  frame = Numbered();
  OrBlock(frame.data(), 0, 0, 0, 0, INT_MAX, INT_MAX);  // every byte ORed with itself
  EXPECT_EQ(frame, Numbered());

  frame = Numbered();
  CopyBlock(frame.data(), 0, 0, 1, 0, INT_MAX, INT_MAX);  // one to the right: byte 0 repeats
  EXPECT_EQ(frame, Frame(kFrameBytes, Numbered()[0]));

  // A thousand and one rows that each cover the whole buffer, ORing in the byte after: byte 0
  // ends up as the OR of the first 1002 bytes; the last byte only ever reads 0 from outside.
  frame = Numbered();
  OrBlock(frame.data(), 1, -1000, 0, -1000, INT_MAX, 1001);
  const Frame before = Numbered();
  uint8_t first = 0;
  for (int i = 0; i < 1002; ++i) first |= before[i];
  EXPECT_EQ(frame[0], first);
  EXPECT_EQ(frame[kFrameBytes - 1], before[kFrameBytes - 1]);

  for (const int32_t v : {INT_MIN, INT_MAX}) {
    frame = Numbered();
    CopyBlock(frame.data(), v, v, v, v, 100, 100);
    OrBlock(frame.data(), 0, 0, v, v, INT_MAX, 3);
    FillBlock(frame.data(), v, 0, 10, INT_MAX, 1);
    FillBlock(nullptr, 0, 0, 10, 10, 1);
  }
}

}  // namespace
}  // namespace rkora
