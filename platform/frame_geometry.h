// Geometry of the frame buffer: 640 x 600 palette indices in rows of 640 bytes, top row first.
// Every drawing operation addresses it linearly (y x 640 + x), so a run past column 639
// continues at column 0 of the next row.
#pragma once

#include <cstdint>

namespace rkora {

inline constexpr int32_t kFrameWidth = 640;
inline constexpr int32_t kFrameHeight = 600;
inline constexpr int32_t kFrameBytes = kFrameWidth * kFrameHeight;  // 384000

}  // namespace rkora
