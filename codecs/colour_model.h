// The 256 colours of the frame buffer.
//
// The player shows the frame buffer through a logical palette (red, green, blue, flags) and keeps
// a colour table (blue, green, red, reserved) beside the pixels. Both always hold the same
// colours, so they are kept here as one table: the colour-table form is derived on demand and
// the two can never fall out of step.
#pragma once

#include <array>
#include <cstdint>

namespace rkora {

inline constexpr uint8_t kPcReserved = 1;

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// One entry of the colour table beside the pixels (blue, green, red, reserved 0).
struct ColourTableEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  friend bool operator==(const ColourTableEntry&, const ColourTableEntry&) = default;
};

class ColourModel {
 public:
  static constexpr int kSize = 256;

  // The colours a 256-colour display shows after its system palette has been cleared: the 20
  // static colours at 0-9 and 246-255, black elsewhere; entries 0 and 255 flagged 0, the others
  // PC_RESERVED.
  static ColourModel Initial();

  const PaletteEntry& operator[](int index) const { return entries_[index]; }
  // Sets one entry of both forms at once.
  void Set(int index, PaletteEntry entry) { entries_[index] = entry; }

  ColourTableEntry TableEntry(int index) const {
    const PaletteEntry& e = entries_[index];
    return {e.blue, e.green, e.red, 0};
  }

  // 768 bytes red, green, blue, entry 0 first.
  std::array<uint8_t, 768> RgbBytes() const;

  const std::array<PaletteEntry, kSize>& Entries() const { return entries_; }

 private:
  std::array<PaletteEntry, kSize> entries_{};
};

}  // namespace rkora
