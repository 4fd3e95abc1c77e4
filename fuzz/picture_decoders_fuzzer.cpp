// The picture decoder's versions against each other on the same input: the portable one (which
// Draw never uses on a machine with AVX2) and the AVX2 one must leave the same frame. The first
// four bytes are the offset, as for fuzz_picture_draw; the frames start from the same pattern,
// since pictures read what the frame holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codecs/picture.h"
#include "platform/frame_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t raw = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                       uint32_t{data[3]} << 24;
  int32_t offset = static_cast<int32_t>(raw);
  if ((raw & 0x80000000u) == 0) offset = static_cast<int32_t>(raw % (rkora::kFrameBytes + 2000));
  static auto portable = std::make_unique<uint8_t[]>(rkora::kFrameBytes);
  static auto vector = std::make_unique<uint8_t[]>(rkora::kFrameBytes);
  for (size_t i = 0; i < rkora::kFrameBytes; ++i) portable[i] = uint8_t(i * 7 + i / 640);
  std::memcpy(vector.get(), portable.get(), rkora::kFrameBytes);
  const rkora::Picture picture(data + 4, size - 4);
  rkora::DrawWith(rkora::PictureDecoder::kBaseline, picture, offset, portable.get());
  if (!rkora::DrawWith(rkora::PictureDecoder::kAvx2, picture, offset, vector.get())) {
    return 0;  // no AVX2 here: nothing to compare
  }
  if (std::memcmp(portable.get(), vector.get(), rkora::kFrameBytes) != 0) __builtin_trap();
  return 0;
}
