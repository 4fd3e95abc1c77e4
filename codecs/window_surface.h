// The window's content area as a persistent RGB image, shared by every front end and tool.
//
// An erasing repaint clears it to black and presents; a presentation draws the transfers over
// what it already shows, as a real window would.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace rkora {

class WindowSurface {
 public:
  WindowSurface() = default;
  WindowSurface(int32_t width, int32_t height) { Resize(width, height); }

  // Changes the size; the content becomes black.
  void Resize(int32_t width, int32_t height);
  void Clear();
  // Draws the transfers from the 384000-byte frame buffer through its 256 colours; parts of a
  // transfer outside the surface are clipped. Stretched transfers are nearest-neighbour x2.
  void Draw(const uint8_t* frameBits, std::span<const PaletteEntry, 256> colours,
            std::span<const Transfer> transfers);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // width x height pixels of red, green, blue, top row first.
  const std::vector<uint8_t>& rgb() const { return rgb_; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> rgb_;
  bool black_ = true;  // nothing drawn since the last resize or clear
};

}  // namespace rkora
