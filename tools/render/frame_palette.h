// What GIF frames and PNG frames share: a frame's colours as 8-bit indices and a palette, and
// how many threads to write frames on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rks {

// The processors this process may run on (all of them, unless it was confined to fewer).
unsigned CoresToRunOn();

// The colours of an RGB frame as 8-bit indices and a palette: exact when the frame has at most
// 256 colours (a frame of the player almost always has), quantised otherwise. Gives the number of
// palette entries the indices use.
size_t ToPalette(const uint8_t* rgb, int32_t width, int32_t height, uint8_t* indices, int linesize,
                 std::array<uint32_t, 256>& palette);

}  // namespace rks
