// One palette of the image bank and its application to the player's colours.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/colour_model.h"

namespace rkora {

class PaletteData {
 public:
  // firstIndex = startOffset / 3; colourCount = count, at most 256; the colours are copied from
  // the first colourCount x 3 bytes of data.
  PaletteData(uint16_t startOffset, int count, const uint8_t* data);
  virtual ~PaletteData() = default;

  int16_t colourCount = 0;
  int16_t firstIndex = 0;
  // colourCount red, green, blue triples. ApplyPalette adjusts the reds in place.
  std::unique_ptr<uint8_t[]> colours;
};

// Puts the palette's colours into effect at entries firstIndex .. firstIndex + colourCount - 1,
// adjusting (and storing back) each red first: 255 becomes 254, anything else grows by 1. Entry 0
// becomes black and the palette's last entry white when the palette covers them. Entries past
// 255 are never written.
void ApplyPalette(PaletteData& palette, ColourModel& colours);

}  // namespace rkora
