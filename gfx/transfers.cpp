/*
 * Block copy, OR and fill operations that take their arguments and leave the bytes untouched.
 */
#include "gfx/transfers.h"

namespace rkora {
void CopyBlock(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void OrBlock(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void FillBlock(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
}  // namespace rkora
