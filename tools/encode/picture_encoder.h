// The encoder of the picture codec: an IndexedImage to picture data (two 16-entry colour tables
// and five band streams), as small as the opcodes allow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/encode/indexed_image.h"

namespace rks {

// The largest picture a draw at (0, 0) can show, and the most data a picture record can hold.
inline constexpr int32_t kMaxPictureWidth = 640;
inline constexpr int32_t kMaxPictureHeight = 600;
inline constexpr size_t kMaxPictureData = 65535;

// Encodes the image so that drawing it at (x, y) writes exactly its opaque pixels, with their
// indices, at (x + column, y + row), and leaves every other pixel of the frame buffer as it was.
// Returns false with a message when the image is too large or its data would not fit a record.
bool EncodePicture(const IndexedImage& image, std::vector<uint8_t>& data, std::string& error);

}  // namespace rks
