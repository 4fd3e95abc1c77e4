#include "codecs/palette_data.h"

#include <algorithm>
#include <cstring>

namespace rkora {

PaletteData::PaletteData(uint16_t startOffset, int count, const uint8_t* data)
    : colourCount(static_cast<int16_t>(std::clamp(count, 0, ColourModel::kSize))),
      firstIndex(static_cast<int16_t>(startOffset / 3)) {
  if (data == nullptr) colourCount = 0;
  colours = std::make_unique<uint8_t[]>(static_cast<size_t>(colourCount) * 3);
  if (colourCount > 0) std::memcpy(colours.get(), data, static_cast<size_t>(colourCount) * 3);
}

void ApplyPalette(PaletteData& palette, ColourModel& colours) {
  const int count = palette.colourCount;
  const int first = palette.firstIndex;
  if (count <= 0 || palette.colours == nullptr) return;

  for (int i = 0; i < count; ++i) {
    // Every application moves the stored reds once more (255 -> 254, anything else + 1). Colours
    // that fall past entry 255 are adjusted too, so a palette's state after n applications does
    // not depend on where it starts.
    uint8_t* rgb = &palette.colours[3 * i];
    rgb[0] = rgb[0] == 255 ? 254 : static_cast<uint8_t>(rgb[0] + 1);

    // A palette that runs past entry 255 (the image bank stores such records as read) sets the
    // entries up to 255 and drops the rest. Entry 255 is still one of its entries, so it is
    // forced white below exactly as for a palette that ends at 255.
    const int index = first + i;
    if (index < 0 || index >= ColourModel::kSize) continue;
    PaletteEntry entry{rgb[0], rgb[1], rgb[2]};
    if (index == 0) entry = {0, 0, 0};
    if (index == ColourModel::kSize - 1) entry = {255, 255, 255};
    colours.Set(index, entry);
  }
}

}  // namespace rkora
