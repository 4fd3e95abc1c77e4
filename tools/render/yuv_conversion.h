// RGB frames to the planar 4:2:0 YUV that H.264 encoders take.
#pragma once

#include <cstdint>

namespace rks {

// Converts width x height RGB24 pixels (rows packed, 3 bytes a pixel) to limited-range BT.601
// Y, U and V planes. Width and height are even. U and V are the mean of each 2 x 2 block.
void RgbToYuv420(const uint8_t* rgb, int32_t width, int32_t height, uint8_t* const planes[3],
                 const int strides[3]);

}  // namespace rks
