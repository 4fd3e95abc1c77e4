// An 8-bit picture as the authoring tools handle it: palette indices with a transparency mask.
#pragma once

#include <cstdint>
#include <vector>

namespace rks {

struct IndexedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height palette indices, top row first
  std::vector<uint8_t> opaque;  // 1 where the pixel is drawn, 0 where it is transparent

  IndexedImage() = default;
  IndexedImage(int32_t w, int32_t h, uint8_t fill = 0)
      : width(w),
        height(h),
        pixels(size_t(w) * size_t(h), fill),
        opaque(size_t(w) * size_t(h), 1) {}

  size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(width) + size_t(x); }
  uint8_t At(int32_t x, int32_t y) const { return pixels[Index(x, y)]; }
  bool IsOpaque(int32_t x, int32_t y) const { return opaque[Index(x, y)] != 0; }
  void Set(int32_t x, int32_t y, uint8_t value) {
    pixels[Index(x, y)] = value;
    opaque[Index(x, y)] = 1;
  }
  void Clear(int32_t x, int32_t y) {
    pixels[Index(x, y)] = 0;
    opaque[Index(x, y)] = 0;
  }
};

}  // namespace rks
