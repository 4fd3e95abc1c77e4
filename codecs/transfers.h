// Rectangle operations inside the frame buffer. Offsets are linear (y x 640 + x) and nothing is
// clipped to the rectangle's row: a row past column 639 continues on the next row. Bytes go rows
// top down and left to right, each source byte read just before its copy is written, which is
// what overlapping copies depend on. Bytes outside the 384000 bytes are neither read nor written.
#pragma once

#include <cstdint>

namespace rkora {

void CopyBlock(uint8_t* frameBits, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
               int32_t width, int32_t height);
void OrBlock(uint8_t* frameBits, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
             int32_t width, int32_t height);
// Sets width x height pixels at (x, y) to colour mod 256.
void FillBlock(uint8_t* frameBits, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t colour);

// At most how many bytes of the frame buffer one of the operations above passes over for a
// rectangle of this size, wherever it lies: what the run's pacing weighs it by.
uint64_t BlockWorkBytes(int32_t width, int32_t height);

}  // namespace rkora
