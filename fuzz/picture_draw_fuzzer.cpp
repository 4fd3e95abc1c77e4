// Draws arbitrary picture data at an arbitrary offset: the first four bytes are the offset (signed,
// little-endian), the rest is the picture data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/picture.h"
#include "platform/frame_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t raw = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                       uint32_t{data[3]} << 24;
  // Keep most offsets near the buffer so that the decoder gets far, but allow any value.
  int32_t offset = static_cast<int32_t>(raw);
  if ((raw & 0x80000000u) == 0) offset = static_cast<int32_t>(raw % (rkora::kFrameBytes + 2000));
  static auto frame = std::make_unique<uint8_t[]>(rkora::kFrameBytes);
  rkora::Picture picture(data + 4, size - 4);
  picture.Draw(offset, frame.get());
  return 0;
}
