#include "codecs/window_surface.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/frame_geometry.h"

namespace rkora {

namespace {

// Black in the 32-bit form: the top byte is kept at 0xFF, as 32-bit images without alpha expect.
constexpr uint32_t kXrgbBlack = 0xFF000000u;

// A colour as a word of the 32-bit form `pixels`; the alpha of the RGBA form is opaque.
uint32_t Word(SurfacePixels pixels, uint8_t red, uint8_t green, uint8_t blue) {
  if (pixels == SurfacePixels::kXrgb32) {
    return kXrgbBlack | uint32_t{red} << 16 | uint32_t{green} << 8 | uint32_t{blue};
  }
  const uint8_t bytes[4] = {red, green, blue, 0xFF};
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

}  // namespace

void WindowSurface::Resize(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (pixels_ == SurfacePixels::kRgb24) {
    rgb_.assign(count * 3, 0);
    xrgb_ = {};
  } else {
    xrgb_.assign(count, Word(pixels_, 0, 0, 0));
    rgb_ = {};
  }
  black_ = true;
}

void WindowSurface::SetPixels(SurfacePixels pixels) {
  pixels_ = pixels;
  Resize(width_, height_);
}

void WindowSurface::Clear() {
  // Every repaint erases first; a surface nothing was drawn on since is black already.
  if (black_) return;
  std::fill(rgb_.begin(), rgb_.end(), 0);
  std::fill(xrgb_.begin(), xrgb_.end(), Word(pixels_, 0, 0, 0));
  black_ = true;
}

namespace {

// Window pixels 0 .. count - 1 of a row show frame buffer pixels in[(first + k) >> Shift]. Each
// pixel is stored as four bytes from a table of red, green, blue, 0 and the next pixel overwrites
// the fourth; the last is stored as three, so nothing past the row's end is touched. Four pixels
// a step keep the loads of the table ahead of the stores.
template <int Shift>
void DrawRgbRow(uint8_t* out, const uint8_t* in, int64_t first, int64_t count,
                const std::array<uint32_t, 256>& lut) {
  int64_t k = 0;
  for (; k + 4 < count; k += 4, out += 12) {
    const uint32_t a = lut[in[(first + k) >> Shift]];
    const uint32_t b = lut[in[(first + k + 1) >> Shift]];
    const uint32_t c = lut[in[(first + k + 2) >> Shift]];
    const uint32_t d = lut[in[(first + k + 3) >> Shift]];
    std::memcpy(out, &a, 4);
    std::memcpy(out + 3, &b, 4);
    std::memcpy(out + 6, &c, 4);
    std::memcpy(out + 9, &d, 4);
  }
  for (; k < count - 1; ++k, out += 3) {
    std::memcpy(out, &lut[in[(first + k) >> Shift]], 4);
  }
  std::memcpy(out, &lut[in[(first + count - 1) >> Shift]], 3);
}

// The same for the 32-bit form, a word a pixel straight from the table. Kept out of line: inlined
// into Draw, GCC's vectorizer turns it into shuffles through the stack at twice the cost.
[[gnu::noinline]] void DrawXrgbRow(uint32_t* out, const uint8_t* in, int64_t first, int64_t count,
                                   const std::array<uint32_t, 256>& lut) {
  in += first;
  int64_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const uint32_t a = lut[in[k]];
    const uint32_t b = lut[in[k + 1]];
    const uint32_t c = lut[in[k + 2]];
    const uint32_t d = lut[in[k + 3]];
    out[k] = a;
    out[k + 1] = b;
    out[k + 2] = c;
    out[k + 3] = d;
  }
  for (; k < count; ++k) out[k] = lut[in[k]];
}

// Stretched: each frame buffer pixel fills two neighbouring words. `first` may be odd (the row
// starts at the right half of a pixel).
void DrawXrgbRowStretched(uint32_t* out, const uint8_t* in, int64_t first, int64_t count,
                          const std::array<uint32_t, 256>& lut) {
  int64_t k = 0;
  if ((first & 1) != 0) {
    out[k++] = lut[in[first >> 1]];
  }
  const uint8_t* source = in + ((first + k) >> 1);
  for (; k + 2 <= count; k += 2) {
    const uint32_t colour = lut[*source++];
    out[k] = colour;
    out[k + 1] = colour;
  }
  if (k < count) out[k] = lut[*source];
}

}  // namespace

void WindowSurface::Draw(const uint8_t* frameBits, std::span<const PaletteEntry, 256> colours,
                         std::span<const Transfer> transfers) {
  if (frameBits == nullptr) return;
  black_ = false;
  const bool words = pixels_ != SurfacePixels::kRgb24;
  std::array<uint32_t, 256> lut;  // NOLINT(cppcoreguidelines-pro-type-member-init): filled next
  for (size_t i = 0; i < lut.size(); ++i) {
    if (words) {
      lut[i] = Word(pixels_, colours[i].red, colours[i].green, colours[i].blue);
    } else {
      const uint8_t entry[4] = {colours[i].red, colours[i].green, colours[i].blue, 0};
      std::memcpy(&lut[i], entry, 4);
    }
  }
  for (Transfer t : transfers) {
    // Presentation makes transfers at the same size or at exactly twice the size; others are
    // not drawn.
    int32_t scale;
    if (t.dstW == t.srcW && t.dstH == t.srcH) {
      scale = 1;
    } else if (t.dstW == 2 * t.srcW && t.dstH == 2 * t.srcH) {
      scale = 2;
    } else {
      continue;
    }
    // The source is cut to the frame buffer, the destination moving with it.
    if (t.srcX < 0) {
      t.dstX -= scale * t.srcX;
      t.srcW += t.srcX;
      t.srcX = 0;
    }
    if (t.srcY < 0) {
      t.dstY -= scale * t.srcY;
      t.srcH += t.srcY;
      t.srcY = 0;
    }
    t.srcW = std::min(t.srcW, kFrameWidth - t.srcX);
    t.srcH = std::min(t.srcH, kFrameHeight - t.srcY);
    if (t.srcW <= 0 || t.srcH <= 0) continue;

    // Then the destination is cut to the surface. Each window pixel (x, y) shows frame buffer
    // pixel (srcX + (x - dstX) / scale, srcY + (y - dstY) / scale): nearest neighbour, so a
    // stretched pixel is an exact 2 x 2 block.
    const int64_t left = std::max<int64_t>(t.dstX, 0);
    const int64_t right = std::min<int64_t>(int64_t{t.dstX} + int64_t{scale} * t.srcW, width_);
    const int64_t top = std::max<int64_t>(t.dstY, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{t.dstY} + int64_t{scale} * t.srcH, height_);
    if (left >= right || top >= bottom) continue;
    const size_t pixelBytes = words ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(right - left) * pixelBytes;
    const size_t strideBytes = static_cast<size_t>(width_) * pixelBytes;
    uint8_t* const base = words ? reinterpret_cast<uint8_t*>(xrgb_.data()) : rgb_.data();
    const int shift = scale == 2 ? 1 : 0;
    for (int64_t y = top; y < bottom; ++y) {
      uint8_t* out =
          base + static_cast<size_t>(y) * strideBytes + static_cast<size_t>(left) * pixelBytes;
      if (shift == 1 && y > top && ((y - t.dstY) >> 1) == ((y - 1 - t.dstY) >> 1)) {
        std::memcpy(out, out - strideBytes, rowBytes);  // same source row
        continue;
      }
      const uint8_t* in = frameBits + (t.srcY + ((y - t.dstY) >> shift)) * kFrameWidth + t.srcX;
      const int64_t first = left - t.dstX;
      const int64_t count = right - left;
      if (words) {
        uint32_t* row = xrgb_.data() + static_cast<size_t>(y) * width_ + left;
        if (shift == 0) {
          DrawXrgbRow(row, in, first, count, lut);
        } else {
          DrawXrgbRowStretched(row, in, first, count, lut);
        }
      } else if (shift == 0) {
        DrawRgbRow<0>(out, in, first, count, lut);
      } else {
        DrawRgbRow<1>(out, in, first, count, lut);
      }
    }
  }
}

}  // namespace rkora
