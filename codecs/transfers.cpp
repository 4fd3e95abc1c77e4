// Rectangle operations inside the frame buffer.
//
// A rectangle's start is y x 640 + x in signed 32-bit arithmetic (it wraps, as the statements'
// arithmetic does); row i then starts 640 x i further on. Nothing is clipped to the rectangle's
// own columns: a row longer than the space left in a frame buffer row goes on into the next.
//
// What is outside the 384000 bytes (negative positions, rows below row 599, rows longer than the
// buffer) is clipped byte range by byte range: a write outside is dropped and a read outside
// gives 0. Each row is clipped as a whole range, so the work is proportional to what lies inside
// the buffer; rows entirely outside are never visited, however large the height.
#include "codecs/transfers.h"

#include <algorithm>
#include <cstring>

#include "codecs/frame_copy.h"

namespace rkora {

namespace {

constexpr int64_t kStride = kFrameWidth;
constexpr int64_t kSize = kFrameBytes;

int64_t StartOffset(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(y) * static_cast<uint32_t>(kFrameWidth) +
                              static_cast<uint32_t>(x));
}

// The rows of a rectangle whose bytes reach into the buffer: [first, end).
struct RowRange {
  int64_t first;
  int64_t end;
};

RowRange RowsInside(int64_t start, int64_t width, int64_t height) {
  // Row i covers [start + 640 i, start + 640 i + width).
  const int64_t first = start + width > 0 ? 0 : (-(start + width)) / kStride + 1;
  const int64_t end = start >= kSize ? 0 : (kSize - start + kStride - 1) / kStride;
  return {first, std::min(end, height)};
}

enum class Combine { kCopy, kOr };

// One row: bytes [begin, end) of the buffer (already clipped) take the byte `delta` further on,
// or are ORed with it, one after the other in increasing order; sources outside read 0.
void CombineRow(uint8_t* frame, int64_t begin, int64_t end, int64_t delta, Combine combine) {
  // The destinations whose source is inside: source = destination + delta within [0, kSize).
  // A source address is formed only when there are sources inside: frame + inBegin + delta lies
  // outside the buffer otherwise, and even a copy of no bytes from there is undefined (and traps
  // in WebAssembly).
  const int64_t inBegin = std::clamp(-delta, begin, end);
  const int64_t inEnd = std::clamp(kSize - delta, inBegin, end);
  if (combine == Combine::kCopy) {
    std::memset(frame + begin, 0, static_cast<size_t>(inBegin - begin));
    if (inEnd > inBegin) {
      CopyForward(frame + inBegin, frame + inBegin + delta, static_cast<size_t>(inEnd - inBegin));
    }
    std::memset(frame + inEnd, 0, static_cast<size_t>(end - inEnd));
  } else if (inEnd > inBegin) {
    uint8_t* out = frame + inBegin;
    const uint8_t* in = frame + inBegin + delta;
    for (int64_t i = 0; i < inEnd - inBegin; ++i) out[i] |= in[i];
  }
}

// `passes` rows in a row that each cover the whole buffer: the same pass over all 384000 bytes,
// repeated. Done in closed form, so that a width of two thousand million costs no more than a
// few passes.
void CombineWholeBuffer(uint8_t* frame, int64_t passes, int64_t delta, Combine combine) {
  if (delta == 0) return;  // every byte combined with itself: no change
  if (combine == Combine::kCopy) {
    if (delta < 0) {
      // The first bytes read from before the buffer (0), and every later byte repeats them.
      std::memset(frame, 0, kSize);
      return;
    }
    // Each pass moves the buffer delta bytes towards its start and fills the end with 0.
    const int64_t shift = passes >= (kSize + delta - 1) / delta ? kSize : passes * delta;
    std::memmove(frame, frame + shift, static_cast<size_t>(kSize - shift));
    std::memset(frame + kSize - shift, 0, static_cast<size_t>(shift));
    return;
  }
  if (delta < 0) {
    // One pass ORs every byte with all those a multiple of -delta before it; more passes add
    // nothing.
    CombineRow(frame, 0, kSize, delta, Combine::kOr);
    return;
  }
  // With the source ahead, every pass reads bytes it has not changed yet, so k passes make byte p
  // the OR of the bytes p + j x delta for j = 0 .. k. Build that window by doubling: OR over a
  // window of m terms twice, m apart, gives 2m terms; two overlapping windows finish the count.
  const int64_t terms = passes + 1;
  int64_t window = 1;
  while (window * 2 <= terms && window * delta < kSize) {
    CombineRow(frame, 0, kSize, window * delta, Combine::kOr);
    window *= 2;
  }
  if (window < terms && (terms - window) * delta < kSize) {
    CombineRow(frame, 0, kSize, (terms - window) * delta, Combine::kOr);
  }
}

void CombineBlock(uint8_t* frame, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
                  int32_t width, int32_t height, Combine combine) {
  if (frame == nullptr || width <= 0 || height <= 0) return;
  const int64_t dst = StartOffset(dstX, dstY);
  const int64_t delta = StartOffset(srcX, srcY) - dst;
  if (delta == 0) return;  // every byte copied onto or ORed with itself: nothing changes
  // With the source behind (delta < 0), a row leaves every byte it passed holding what one more
  // step would give it: the value of its source, which lies before it (copy), or a superset of
  // that value's bits (OR). A later row that starts inside that stretch, as rows wider than 640
  // do, therefore changes nothing there, step by step, and only its part past the stretch's end
  // needs the work. `settled` is the end of that stretch, so a statement costs one pass over what
  // its rows reach rather than one pass per row (600 overlapping rows of the buffer's length,
  // byte by byte, took a quarter of a second).
  int64_t settled = 0;
  const RowRange rows = RowsInside(dst, width, height);
  for (int64_t i = rows.first; i < rows.end;) {
    const int64_t row = dst + kStride * i;
    if (row <= 0 && row + width >= kSize) {
      // This row and the ones after it up to the last that still starts at or before 0 cover
      // the whole buffer.
      const int64_t last = std::min(rows.end - 1, i + (-row) / kStride);
      CombineWholeBuffer(frame, last - i + 1, delta, combine);
      settled = kSize;
      i = last + 1;
      continue;
    }
    const int64_t end = std::min(row + width, kSize);
    int64_t begin = std::max<int64_t>(row, 0);
    if (delta < 0) {
      begin = std::max(begin, settled);
      settled = std::max(settled, end);
    }
    if (begin < end) CombineRow(frame, begin, end, delta, combine);
    ++i;
  }
}

}  // namespace

void CopyBlock(uint8_t* frameBits, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
               int32_t width, int32_t height) {
  CombineBlock(frameBits, srcX, srcY, dstX, dstY, width, height, Combine::kCopy);
}

void OrBlock(uint8_t* frameBits, int32_t srcX, int32_t srcY, int32_t dstX, int32_t dstY,
             int32_t width, int32_t height) {
  CombineBlock(frameBits, srcX, srcY, dstX, dstY, width, height, Combine::kOr);
}

uint64_t BlockWorkBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Rows 640 apart whose bytes reach into the buffer: no more than its rows plus those a long
  // row reaches back over, each passing over no more than the whole buffer.
  const int64_t rows = std::min<int64_t>(height, (kSize + width) / kStride + 1);
  return static_cast<uint64_t>(rows * std::min<int64_t>(width, kSize));
}

void FillBlock(uint8_t* frameBits, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t colour) {
  // Always width x height at (x, y), whatever x and y are compared with the sizes.
  if (frameBits == nullptr || width <= 0 || height <= 0) return;
  const int64_t start = StartOffset(x, y);
  const uint8_t value = static_cast<uint8_t>(colour);
  if (width >= kStride) {
    // Rows this long touch or overlap the next: together they are one run.
    const int64_t begin = std::max<int64_t>(start, 0);
    const int64_t end = std::min(start + kStride * (height - 1) + width, kSize);
    if (begin < end) std::memset(frameBits + begin, value, static_cast<size_t>(end - begin));
    return;
  }
  const RowRange rows = RowsInside(start, width, height);
  for (int64_t i = rows.first; i < rows.end; ++i) {
    const int64_t row = start + kStride * i;
    const int64_t begin = std::max<int64_t>(row, 0);
    const int64_t end = std::min(row + width, kSize);
    std::memset(frameBits + begin, value, static_cast<size_t>(end - begin));
  }
}

}  // namespace rkora
