// The sound bank section of a scenario file ("PKN").
#pragma once

#include <cstdint>

namespace rkora {

struct Player;
class ByteReader;
class PendingClips;

// Reads one sound bank section and appends its clips to player.sounds. True, or false (after
// the "PKN" message box) when the bank header is wrong. A section size of 0 means "to the end
// of the file".
bool LoadSoundBank(Player& player, uint32_t sectionSize, ByteReader& file);
// The same, reading the clips' data past and leaving it to pending.Fill.
bool LoadSoundBankLeavingClips(Player& player, uint32_t sectionSize, ByteReader& file,
                               PendingClips& pending);

}  // namespace rkora
