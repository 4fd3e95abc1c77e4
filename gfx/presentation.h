// Presentation: which rectangles of the frame buffer go where in the window.
#pragma once

#include <cstdint>
#include <vector>

#include "core/platform.h"

namespace rkora {

struct Player;

struct ContentSize {
  int32_t width;
  int32_t height;
};

// The window's content size for a screen mode (0: 320 x 200, 1: 640 x 400, 2: 320 x 240,
// 3: 640 x 480), doubled in the even modes with the stretch option, 640 x 600 in the debug view.
ContentSize WindowContentSize(int screenMode, uint16_t options);

// The transfers one presentation makes, in order: the debug view, or each view in index order
// cut into at most two pieces. No transfer reads outside the frame buffer.
std::vector<Transfer> ComputeTransfers(const Player& player);

// Presents the frame buffer through the host window (nothing without one).
void PresentFrame(Player& player);

}  // namespace rkora
