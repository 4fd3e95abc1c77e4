// The window's content area as a persistent image, shared by every front end and tool.
//
// An erasing repaint clears it to black and presents; a presentation draws the transfers over
// what it already shows, as a real window would.
//
// The pixels are kept in one of two forms, chosen by the host: bytes of red, green, blue (what the
// tools and the browser page read), or one 32-bit word a pixel, which a desktop window's 32-bit
// image takes as it is, without converting each frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace rkora {

enum class SurfacePixels : uint8_t {
  kRgb24,   // three bytes a pixel: red, green, blue
  kXrgb32,  // one word a pixel, 0xFFRRGGBB in the machine's byte order
  kRgba32,  // one word a pixel, its bytes red, green, blue, 255 in memory (a canvas's ImageData)
};

class WindowSurface {
 public:
  WindowSurface() = default;
  WindowSurface(int32_t width, int32_t height, SurfacePixels pixels = SurfacePixels::kRgb24)
      : pixels_(pixels) {
    Resize(width, height);
  }

  // Changes the size; the content becomes black.
  void Resize(int32_t width, int32_t height);
  // Changes the form the pixels are kept in; the content becomes black.
  void SetPixels(SurfacePixels pixels);
  void Clear();
  // Draws the transfers from the 384000-byte frame buffer through its 256 colours; parts of a
  // transfer outside the surface are clipped. Stretched transfers are nearest-neighbour x2.
  void Draw(const uint8_t* frameBits, std::span<const PaletteEntry, 256> colours,
            std::span<const Transfer> transfers);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  SurfacePixels pixels() const { return pixels_; }
  // In the kRgb24 form: width x height pixels of red, green, blue, top row first (else empty).
  const std::vector<uint8_t>& rgb() const { return rgb_; }
  // In the 32-bit forms (kXrgb32, kRgba32): width x height words, top row first (else empty).
  const std::vector<uint32_t>& xrgb() const { return xrgb_; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  SurfacePixels pixels_ = SurfacePixels::kRgb24;
  std::vector<uint8_t> rgb_;
  std::vector<uint32_t> xrgb_;
  bool black_ = true;  // nothing drawn since the last resize or clear
};

}  // namespace rkora
