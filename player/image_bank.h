// The image bank section of a scenario file ("NAK"): pictures and palettes.
#pragma once

#include <cstdint>

namespace rkora {

struct Player;
class ByteReader;

// Reads one image bank section and appends its pictures and palettes to the player's tables.
// Returns 1 (also when the file ends early), or 0 after the "NAK" message box when the bank
// header is wrong. A section size of 0 means "to the end of the file".
int LoadImageBank(Player& player, uint32_t sectionSize, ByteReader& file);

}  // namespace rkora
