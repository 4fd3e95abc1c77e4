#include "gfx/picture.h"

namespace rkora {
Picture::Picture(const uint8_t*, size_t) {}
void Picture::Draw(int32_t, uint8_t*) const {}
}  // namespace rkora
