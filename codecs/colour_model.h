// The 256 colours of the frame buffer.
//
// The player shows the frame buffer through a palette of 256 colours, which the window's
// presentations use to turn the palette indices into pixels.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace rkora {

class ColourModel {
 public:
  static constexpr int kSize = 256;

  // The colours a 256-colour display shows after its system palette has been cleared: the 20
  // static colours at 0-9 and 246-255, black elsewhere.
  static ColourModel Initial();

  const PaletteEntry& operator[](int index) const { return entries_[index]; }
  void Set(int index, PaletteEntry entry) { entries_[index] = entry; }

  // 768 bytes red, green, blue, entry 0 first.
  std::array<uint8_t, 768> RgbBytes() const;

  const std::array<PaletteEntry, kSize>& Entries() const { return entries_; }

 private:
  std::array<PaletteEntry, kSize> entries_{};
};

}  // namespace rkora
