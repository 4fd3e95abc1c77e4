// PNG files through libpng: indexed pictures with their palettes, true-colour pictures, and
// RGB frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rks {

struct RgbColour {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  bool indexed = false;
  bool greyscale = false;  // a grey file (read as red, green, blue alike)
  // Indexed files: one index per pixel, the file's palette and each entry's alpha (255 when the
  // file gives none).
  std::vector<uint8_t> indices;
  std::vector<RgbColour> palette;
  std::vector<uint8_t> paletteAlpha;
  // Every other kind of file, expanded to 8-bit red, green, blue, alpha.
  std::vector<uint8_t> rgba;
};

// Reads a PNG. Returns false with a message (naming no file: the caller does) on failure.
bool ReadPng(const std::string& path, PngImage& image, std::string& error);

// Writes an 8-bit indexed PNG. `alpha` may be shorter than the palette (the rest is opaque).
bool WriteIndexedPng(const std::string& path, int32_t width, int32_t height,
                     const std::vector<uint8_t>& indices, const std::vector<RgbColour>& palette,
                     const std::vector<uint8_t>& alpha, std::string& error);

// Writes an 8-bit RGBA PNG from width x height red, green, blue, alpha quadruples.
bool WriteRgbaPng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgba,
                  std::string& error);

// Writes an 8-bit RGB PNG from width x height red, green, blue triples.
bool WriteRgbPng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgb,
                 std::string& error);

}  // namespace rks
