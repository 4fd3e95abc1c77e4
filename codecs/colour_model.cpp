/*
 * Builds the starting palette from a sparse table of static colours and flattens a palette into
 * packed RGB bytes.
 */
#include "codecs/colour_model.h"

namespace rkora {

namespace {

// Carries its own index because the table skips the middle of the palette: 9 is followed by 246.
struct StaticColour {
  int index;
  uint8_t red, green, blue;
};

// The static colours of a 256-colour display.
constexpr StaticColour kStaticColours[] = {
    {0, 0, 0, 0},         {1, 128, 0, 0},     {2, 0, 128, 0},       {3, 128, 128, 0},
    {4, 0, 0, 128},       {5, 128, 0, 128},   {6, 0, 128, 128},     {7, 192, 192, 192},
    {8, 192, 220, 192},   {9, 166, 202, 240}, {246, 255, 251, 240}, {247, 160, 160, 164},
    {248, 128, 128, 128}, {249, 255, 0, 0},   {250, 0, 255, 0},     {251, 255, 255, 0},
    {252, 0, 0, 255},     {253, 255, 0, 255}, {254, 0, 255, 255},   {255, 255, 255, 255},
};

}  // namespace

ColourModel ColourModel::Initial() {
  ColourModel model;
  // Entries the table does not name keep the zeroes from the initialiser of entries_, which is
  // what makes them black.
  for (const StaticColour& c : kStaticColours) {
    model.entries_[c.index].red = c.red;
    model.entries_[c.index].green = c.green;
    model.entries_[c.index].blue = c.blue;
  }
  return model;
}

std::array<uint8_t, 768> ColourModel::RgbBytes() const {
  std::array<uint8_t, 768> bytes{};
  for (int i = 0; i < kSize; ++i) {
    // Entry i fills bytes 3i to 3i + 2, so entry 255 ends at byte 767.
    bytes[3 * i] = entries_[i].red;
    bytes[3 * i + 1] = entries_[i].green;
    bytes[3 * i + 2] = entries_[i].blue;
  }
  return bytes;
}

}  // namespace rkora
