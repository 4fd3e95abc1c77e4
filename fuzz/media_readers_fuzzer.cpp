// The readers of the files an author hands to `rks pack`, on arbitrary bytes: the first byte
// chooses the reader (PNG, audio through libsndfile, GIMP palette, escaped bytes), the rest is
// the file. The readers take paths, so the bytes are written to a file of a scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "tools/encode/audio_file.h"
#include "tools/encode/gimp_palette.h"
#include "tools/encode/png_file.h"
#include "tools/pack/escaped_bytes.h"

namespace {

std::string folder;

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = rkora::fuzz::MakeScratchFolder("fuzz_media_readers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0] % 4;
  ++data, --size;
  std::string error;
  if (choice == 3) {
    // Escaped bytes give back exactly what escaping them gave.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = rks::UnescapeBytes(text)) {
      if (rks::UnescapeBytes(rks::EscapeBytes(*bytes)) != bytes) __builtin_trap();
    }
    const std::string escaped = rks::EscapeBytes(text);
    if (rks::UnescapeBytes(escaped) != std::string(text)) __builtin_trap();
    return 0;
  }
  const std::string path = folder + "/input";
  if (!WriteFile(path, data, size)) return 0;
  if (choice == 0) {
    rks::PngImage image;
    if (rks::ReadPng(path, image, error)) {
      const size_t pixels = size_t(image.width) * size_t(image.height);
      if ((image.indexed ? image.indices.size() : image.rgba.size() / 4) != pixels) {
        __builtin_trap();
      }
    }
  } else if (choice == 1) {
    std::vector<float> samples;
    rks::AudioInfo info;
    rks::ReadAudio(path, 16540, samples, info, error);
  } else {
    std::vector<rks::RgbColour> colours;
    rks::ReadGimpPalette(path, colours, error);
  }
  return 0;
}
