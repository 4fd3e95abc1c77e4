// Presentation geometry: which rectangles of the frame buffer go where in the window, from the
// views, the screen mode and the options.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace rkora {

inline constexpr int kViewCount = 8;

// Option bits.
inline constexpr uint16_t kOptionStretch = 1;
inline constexpr uint16_t kOptionSkipFrames = 2;
inline constexpr uint16_t kOptionDebug = 4;

// One view: width x height pixels of the frame buffer from (srcX, srcY) shown at (dstX, dstY) of
// the window's content area. A view of width or height 0 shows nothing.
struct View {
  uint16_t dstX = 0;
  uint16_t dstY = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t srcX = 0;
  uint16_t srcY = 0;
  friend bool operator==(const View&, const View&) = default;
};

struct ContentSize {
  int32_t width;
  int32_t height;
};

// The window's content size for a screen mode (0: 320 x 200, 1: 640 x 400, 2: 320 x 240,
// 3: 640 x 480), doubled in the even modes with the stretch option, 640 x 600 in the debug view.
ContentSize WindowContentSize(int screenMode, uint16_t options);

// The transfers one presentation makes, in order: the debug view, or each view in index order
// cut into at most two pieces. No transfer reads outside the frame buffer.
std::vector<Transfer> ComputeTransfers(const std::array<View, kViewCount>& views, int screenMode,
                                       uint16_t options);

}  // namespace rkora
