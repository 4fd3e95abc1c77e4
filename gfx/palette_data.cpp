/*
 * Construction ignores its arguments, and applying a palette changes neither object.
 */
#include "gfx/palette_data.h"

namespace rkora {
PaletteData::PaletteData(uint16_t, int, const uint8_t*) {}
void ApplyPalette(PaletteData&, ColourModel&) {}
}  // namespace rkora
