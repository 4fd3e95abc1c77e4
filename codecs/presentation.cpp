#include "codecs/presentation.h"

#include <algorithm>

#include "platform/frame_geometry.h"

namespace rkora {

namespace {

constexpr ContentSize kScreenSizes[4] = {{320, 200}, {640, 400}, {320, 240}, {640, 480}};

// screenMode is 0 to 3 whenever the script sets it; anything else is shown as mode 0 rather
// than read from past the table.
int KnownMode(int screenMode) {
  return screenMode >= 0 && screenMode < 4 ? screenMode : 0;
}

bool Stretched(int screenMode, uint16_t options) {
  return (options & kOptionStretch) != 0 && KnownMode(screenMode) % 2 == 0;
}

// One piece of a view: w x h pixels from (sx, sy) to window position (x, y), doubled when
// stretched. Rows past the bottom of the frame buffer are cut off, and a piece that starts below
// it is dropped.
void AddPiece(std::vector<Transfer>& out, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x,
              int32_t y, int32_t scale) {
  h = std::min(h, kFrameHeight - sy);
  if (w <= 0 || h <= 0) return;
  out.push_back({sx, sy, w, h, scale * x, scale * y, scale * w, scale * h});
}

}  // namespace

ContentSize WindowContentSize(int screenMode, uint16_t options) {
  if ((options & kOptionDebug) != 0) return {kFrameWidth, kFrameHeight};
  ContentSize size = kScreenSizes[KnownMode(screenMode)];
  if (Stretched(screenMode, options)) {
    size.width *= 2;
    size.height *= 2;
  }
  return size;
}

std::vector<Transfer> ComputeTransfers(const std::array<View, kViewCount>& views, int screenMode,
                                       uint16_t options) {
  std::vector<Transfer> transfers;
  if ((options & kOptionDebug) != 0) {
    transfers.push_back({0, 0, kFrameWidth, kFrameHeight, 0, 0, kFrameWidth, kFrameHeight});
    return transfers;
  }
  const int32_t scale = Stretched(screenMode, options) ? 2 : 1;
  for (const View& view : views) {
    if (view.width == 0 || view.height == 0) continue;
    // A source column of 640 or more is a linear position like any other: it continues on the
    // rows below (a column of exactly 640 is the start of the next row, as a split view's
    // second piece is).
    const int32_t linear = view.srcY * kFrameWidth + view.srcX;
    const int32_t sx = linear % kFrameWidth;
    const int32_t sy = linear / kFrameWidth;
    const int32_t width = view.width;
    const int32_t height = view.height;
    if (sx + width <= kFrameWidth) {
      AddPiece(transfers, sx, sy, width, height, view.dstX, view.dstY, scale);
      continue;
    }
    // The part of each row past column 639 is the start of the next row, shown to the right of
    // the first piece. It is at most one frame buffer row wide: a wider view shows nothing
    // further to the right.
    const int32_t firstWidth = kFrameWidth - sx;
    AddPiece(transfers, sx, sy, firstWidth, height, view.dstX, view.dstY, scale);
    AddPiece(transfers, 0, sy + 1, std::min(width - firstWidth, kFrameWidth), height,
             view.dstX + firstWidth, view.dstY, scale);
  }
  return transfers;
}

}  // namespace rkora
