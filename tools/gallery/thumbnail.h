// A gallery's thumbnails: a frame reduced by a whole factor (every k-th pixel of every k-th row,
// so that it keeps the scenario's own colours) and written as an indexed PNG when it has at most
// 256 colours, which is nearly always.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gallery/scenario_survey.h"

namespace rks {

inline constexpr int32_t kThumbnailWidest = 240;  // px: a thumbnail is at most this wide

// The factor a frame of `width` is reduced by: the smallest whole number that brings it within
// kThumbnailWidest.
int32_t ThumbnailFactor(int32_t width);

struct ThumbnailImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

ThumbnailImage ReduceFrame(const SurveyFrame& frame);

// Writes the thumbnail of `frame` to `path`; false with a message on failure.
bool WriteThumbnail(const std::string& path, const SurveyFrame& frame, ThumbnailImage& written,
                    std::string& error);

}  // namespace rks
