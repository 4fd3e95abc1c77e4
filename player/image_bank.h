// The image bank section of a scenario file ("NAK"): pictures and palettes.
#pragma once

#include <cstdint>

namespace rkora {

struct Player;
class ByteReader;

// Reads one image bank section and appends its pictures and palettes to the player's tables.
// True (also when the file ends early), or false after the "NAK" message box when the bank
// header is wrong. A section size of 0 means "to the end of the file".
bool LoadImageBank(Player& player, uint32_t sectionSize, ByteReader& file);

}  // namespace rkora
