// True-colour images onto a fixed set of palette colours, with libimagequant's remapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encode/indexed_image.h"
#include "tools/encode/png_file.h"

namespace rks {

struct PaletteTarget {
  std::vector<RgbColour> colours;  // the colours a pixel may take
  int firstIndex = 0;              // palette index of colours[0]
};

// Maps every pixel of a width x height RGBA image (alpha below 128 is transparent) onto the
// nearest target colour, dithered by `dithering` (0 = none, 1 = full). Colours repeated in the
// target map to their first index.
bool MapToPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                  const PaletteTarget& target, float dithering, IndexedImage& out,
                  std::string& error);

// Quantises one or more RGBA images together to at most `count` colours (for a palette shared
// by pictures made from them).
bool QuantiseColours(const std::vector<const PngImage*>& images, int count,
                     std::vector<RgbColour>& colours, std::string& error);

}  // namespace rks
