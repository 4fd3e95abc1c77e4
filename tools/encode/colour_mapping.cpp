/*
 * Wraps libimagequant for two jobs: remapping an RGBA image onto a fixed palette, and deriving one
 * palette from the pixels of several images. Both split pixels at alpha 128 and pass the library
 * only opaque colours: the first keeps transparency in the mask, the second leaves transparent
 * pixels out of its counts. The library orders its palette itself, so remapped indices are
 * translated back to target positions before use.
 */
#include "tools/encode/colour_mapping.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <unordered_map>

namespace rks {
namespace {

// These deleters let unique_ptr own the library's C objects, so an early error return also frees
// what was created before it.
struct AttrDeleter {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageDeleter {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultDeleter {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};
struct HistogramDeleter {
  void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};

// Compares squared RGB distances, at most 3 x 255 x 255 = 195075, which fits an int. The strict
// comparison keeps the lowest index on a tie, so a repeated colour resolves to its first entry. An
// empty target would give 0, which is no valid index; MapToPalette refuses that case first.
int Nearest(const PaletteTarget& target, int red, int green, int blue) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < target.colours.size(); ++i) {
    const RgbColour& c = target.colours[i];
    const int d = (c.red - red) * (c.red - red) + (c.green - green) * (c.green - green) +
                  (c.blue - blue) * (c.blue - blue);
    if (d < bestDistance) bestDistance = d, best = int(i);
  }
  return best;
}

}  // namespace

// `rgba` must hold at least width x height x 4 bytes. `out` is replaced as soon as the palette
// proves non-empty, so after a later failure it holds the new size and perhaps the mask, but no
// mapped pixels.
bool MapToPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                  const PaletteTarget& target, float dithering, IndexedImage& out,
                  std::string& error) {
  if (target.colours.empty()) {
    error = "the palette to map onto has no colours";
    return false;
  }
  out = IndexedImage(width, height);
  const size_t count = size_t(width) * size_t(height);
  // A copy, because the alpha bytes are overwritten below while the caller's image is const.
  std::vector<uint8_t> opaqueRgba(rgba.begin(), rgba.begin() + ptrdiff_t(count * 4));
  for (size_t i = 0; i < count; ++i) {
    out.opaque[i] = rgba[4 * i + 3] >= 128 ? 1 : 0;
    opaqueRgba[4 * i + 3] = 255;  // transparency is kept in the mask, not in the colours
  }
  // The zeros are already the answer for a single target colour: each opaque pixel then becomes
  // firstIndex + 0.
  std::vector<uint8_t> mapped(count, 0);
  if (target.colours.size() == 1 || count == 0) {
    // Nothing to choose from (libimagequant wants two colours at least).
  } else {
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    liq_set_max_colors(attr.get(), int(std::min<size_t>(target.colours.size(), 256)));
    liq_set_speed(attr.get(), 1);
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_rgba(attr.get(), opaqueRgba.data(), width, height, 0));
    if (!image) {
      error = "cannot prepare the image for colour mapping";
      return false;
    }
    // The fixed colours are opaque, to match the pixels, whose alpha was forced to 255 above.
    for (const RgbColour& c : target.colours) {
      liq_image_add_fixed_color(image.get(), liq_color{c.red, c.green, c.blue, 255});
    }
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
      error = "cannot map the image onto the palette";
      return false;
    }
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    // The library accepts levels from 0 to 1 only, so 1.5 is taken as full dithering.
    liq_set_dithering_level(result.get(), std::clamp(dithering, 0.0f, 1.0f));
    if (liq_write_remapped_image(result.get(), image.get(), mapped.data(), mapped.size()) !=
        LIQ_OK) {
      error = "cannot map the image onto the palette";
      return false;
    }
    // The result's palette holds the fixed colours in an order of its own.
    const liq_palette* palette = liq_get_palette(result.get());
    // Indexed by the library's palette position, giving the position in target.colours. If the
    // library's entry 0 is the colour of target 5, toTarget[0] is 5 and each mapped 0 becomes 5.
    std::array<uint8_t, 256> toTarget{};
    for (unsigned i = 0; i < palette->count; ++i) {
      const liq_color& c = palette->entries[i];
      toTarget[i] = uint8_t(Nearest(target, c.r, c.g, c.b));
    }
    for (uint8_t& m : mapped) m = toTarget[m];
  }
  for (size_t i = 0; i < count; ++i) {
    // With firstIndex 16, mapped value 3 is stored as 19; the sum must stay within 255 to fit a
    // pixel. Transparent pixels store 0, so only the mask tells them from a drawn index 0.
    out.pixels[i] = out.opaque[i] ? uint8_t(target.firstIndex + mapped[i]) : 0;
  }
  return true;
}

// The image pointers must not be null. `colours` is replaced only once quantisation has succeeded;
// each failure leaves it as it was.
bool QuantiseColours(const std::vector<const PngImage*>& images, int count,
                     std::vector<RgbColour>& colours, std::string& error) {
  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (liq_set_max_colors(attr.get(), std::clamp(count, 2, 256)) != LIQ_OK) {
    error = "cannot quantise to " + std::to_string(count) + " colours";
    return false;
  }
  // The histogram of the pixels that are drawn: transparent ones must not take a colour.
  std::unordered_map<uint32_t, unsigned> counts;
  for (const PngImage* png : images) {
    const size_t pixels = size_t(png->width) * size_t(png->height);
    for (size_t i = 0; i < pixels; ++i) {
      RgbColour c;
      uint8_t alpha = 255;
      if (png->indexed) {
        const uint8_t index = png->indices[i];
        if (index < png->palette.size()) c = png->palette[index];
        // The alpha list may be shorter than the palette, as PNG allows; indices past its end stay
        // opaque.
        if (index < png->paletteAlpha.size()) alpha = png->paletteAlpha[index];
      } else {
        c = {png->rgba[4 * i], png->rgba[4 * i + 1], png->rgba[4 * i + 2]};
        alpha = png->rgba[4 * i + 3];
      }
      // Packs the colour as 0xRRGGBB, so red 1, green 2, blue 3 counts under 0x010203. The
      // threshold must match MapToPalette's, or the palette would be built from other pixels than
      // those drawn.
      if (alpha >= 128) ++counts[uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue];
    }
  }
  if (counts.empty()) {
    error = "the images have no opaque pixels to take colours from";
    return false;
  }
  std::vector<liq_histogram_entry> entries;
  entries.reserve(counts.size());
  for (const auto& [c, n] : counts) {
    // The casts keep the low byte: 0x010203 >> 8 is 0x0102, which gives green 2. The count is the
    // colour's weight in the quantisation.
    entries.push_back({liq_color{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255}, n});
  }
  std::unique_ptr<liq_histogram, HistogramDeleter> histogram(liq_histogram_create(attr.get()));
  if (liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), int(entries.size()),
                               0) != LIQ_OK) {
    error = "cannot gather the colours of the images";
    return false;
  }
  liq_result* raw = nullptr;
  if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) {
    error = "cannot quantise the colours";
    return false;
  }
  std::unique_ptr<liq_result, ResultDeleter> result(raw);
  // The palette belongs to `result`, so its entries are copied out before that is destroyed.
  const liq_palette* palette = liq_get_palette(result.get());
  colours.clear();
  for (unsigned i = 0; i < palette->count; ++i) {
    colours.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
  }
  return true;
}

}  // namespace rks
