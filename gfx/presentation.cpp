/*
 * Reports a fixed 320 x 200 content size, yields no transfers and presents nothing.
 */
#include "gfx/presentation.h"

namespace rkora {
ContentSize WindowContentSize(int, uint16_t) { return {320, 200}; }
std::vector<Transfer> ComputeTransfers(const Player&) { return {}; }
void PresentFrame(Player&) {}
}  // namespace rkora
