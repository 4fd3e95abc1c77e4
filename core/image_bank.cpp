/*
 * Reports 0 for an image bank without touching any argument.
 */
#include "core/image_bank.h"

namespace rkora {
int LoadImageBank(Player&, uint32_t, ByteReader&) { return 0; }
}  // namespace rkora
