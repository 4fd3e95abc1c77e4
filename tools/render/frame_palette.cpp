/*
 * Indexes packed RGB pixels in one pass while at most 256 colours turn up, and starts over through
 * the quantiser when a 257th appears. No state outlives a call, so PNG workers can run it side by
 * side, each on its own buffers.
 */
#include "tools/render/frame_palette.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/encode/colour_mapping.h"
#include "tools/encode/png_file.h"

namespace rks {

unsigned CoresToRunOn() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // hardware_concurrency gives 0 when the count is unknown, hence the floor of one.
  return std::max(1u, std::thread::hardware_concurrency());
}

size_t ToPalette(const uint8_t* rgb, int32_t width, int32_t height, uint8_t* indices, int linesize,
                 std::array<uint32_t, 256>& palette) {
  // Open addressing over the colours seen so far: slot value index + 1, 0 when empty.
  constexpr size_t kSlots = 1024;
  std::array<uint32_t, kSlots> keys{};
  std::array<uint16_t, kSlots> slots{};
  size_t seen = 0;
  auto lookup = [&](uint32_t c) -> int {
    // The product's top 10 bits pick a slot from 0 to 1023; with at most 256 filled, probing
    // always ends at a match or an empty slot.
    size_t h = (c * 2654435761u) >> 22;
    for (;; h = (h + 1) % kSlots) {
      // The slot decides emptiness, since black has key 0 as well.
      if (slots[h] == 0) {
        if (seen == 256) return -1;
        keys[h] = c;
        slots[h] = uint16_t(++seen);
        palette[seen - 1] = 0xFF000000u | c;
        return int(seen - 1);
      }
      if (keys[h] == c) return slots[h] - 1;
    }
  };
  palette.fill(0xFF000000u);
  bool exact = true;
  for (int32_t y = 0; y < height && exact; ++y) {
    const uint8_t* row = rgb + size_t(y) * size_t(width) * 3;
    // No 24-bit colour equals this, so each row's first pixel is looked up; repeats of a colour
    // then skip the table.
    uint32_t last = 0xFFFFFFFFu;
    int lastIndex = 0;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c =
          uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
      if (c != last) {
        lastIndex = lookup(c);
        last = c;
        if (lastIndex < 0) {
          exact = false;
          break;
        }
      }
      indices[y * linesize + x] = uint8_t(lastIndex);
    }
  }
  if (exact) return seen;
  const size_t count = size_t(width) * size_t(height);
  PngImage image;
  image.width = width;
  image.height = height;
  image.rgba.reserve(count * 4);
  for (size_t i = 0; i < count; ++i) {
    image.rgba.insert(image.rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
  }
  std::vector<RgbColour> colours;
  std::string ignored;
  IndexedImage mapped;
  if (!QuantiseColours({&image}, 256, colours, ignored) ||
      !MapToPalette(image.rgba, width, height, PaletteTarget{colours, 0}, 0.0f, mapped, ignored)) {
    // Every pixel takes entry 0, still the frame's first colour from the exact pass.
    std::memset(indices, 0, size_t(linesize) * size_t(height));
    return 1;
  }
  // Entries past colours.size() keep colours from the exact pass; the returned count bounds the
  // valid ones.
  for (size_t i = 0; i < colours.size(); ++i) {
    palette[i] = 0xFF000000u | uint32_t(colours[i].red) << 16 | uint32_t(colours[i].green) << 8 |
                 colours[i].blue;
  }
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(indices + y * linesize, mapped.pixels.data() + size_t(y) * size_t(width),
                size_t(width));
  }
  return colours.size();
}

}  // namespace rks
