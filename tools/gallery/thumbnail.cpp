/*
 * Shrinks a surveyed frame by sampling and stores it as a PNG. ReduceFrame takes its step from
 * ThumbnailFactor; WriteThumbnail then collects a palette in order of first appearance, and
 * changes to true colour when one byte can no longer index it.
 */
#include "tools/gallery/thumbnail.h"

#include <algorithm>
#include <unordered_map>

#include "tools/encode/png_file.h"

namespace rks {

int32_t ThumbnailFactor(int32_t width) {
  // Rounds up: 240 gives 479 / 240 = 1, 241 gives 480 / 240 = 2. The max keeps a width of 0 from
  // giving the factor 0, by which ReduceFrame would divide.
  return std::max<int32_t>(1, (width + kThumbnailWidest - 1) / kThumbnailWidest);
}

ThumbnailImage ReduceFrame(const SurveyFrame& frame) {
  const int32_t k = ThumbnailFactor(frame.width);
  ThumbnailImage image;
  // Rounding down keeps x * k inside the row; a remainder at the right edge is dropped.
  image.width = std::max<int32_t>(1, frame.width / k);
  image.height = std::max<int32_t>(1, frame.height / k);
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const size_t from = (size_t(y * k) * size_t(frame.width) + size_t(x * k)) * 3;
      const size_t to = (size_t(y) * size_t(image.width) + size_t(x)) * 3;
      if (from + 3 > frame.rgb.size()) continue;  // a frame smaller than it says stays black
      std::copy_n(frame.rgb.begin() + long(from), 3, image.rgb.begin() + long(to));
    }
  }
  return image;
}

bool WriteThumbnail(const std::string& path, const SurveyFrame& frame, ThumbnailImage& written,
                    std::string& error) {
  written = ReduceFrame(frame);
  const size_t pixels = size_t(written.width) * size_t(written.height);
  std::unordered_map<uint32_t, uint8_t> index;
  std::vector<RgbColour> palette;
  std::vector<uint8_t> indices(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = written.rgb.data() + 3 * i;
    const uint32_t key = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    // At 256 colours the cast wraps to 0, but a new colour then leaves through the true-colour
    // branch before that index is used.
    auto [it, added] = index.try_emplace(key, uint8_t(palette.size()));
    if (added) {
      if (palette.size() == 256) {
        return WriteRgbPng(path, written.width, written.height, written.rgb.data(), error);
      }
      palette.push_back({p[0], p[1], p[2]});
    }
    indices[i] = it->second;
  }
  return WriteIndexedPng(path, written.width, written.height, indices, palette, {}, error);
}

}  // namespace rks
