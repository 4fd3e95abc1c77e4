/*
 * Leaves the player and the reader untouched and returns 0.
 */
#include "sound/sound_bank.h"

namespace rkora {
int LoadSoundBank(Player&, uint32_t, ByteReader&) { return 0; }
}  // namespace rkora
