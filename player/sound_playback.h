// The player's sound as the scripts and the hosts see it: stopping it, and whether the current
// clip still plays.
#pragma once

namespace rkora {

struct Player;

// Stops the player's wave device (the Stop command and ESC).
void StopSound(Player& player);
// True while the current clip plays: currentSound names a clip and its byteLength is greater than
// the device position.
bool CurrentSoundPlaying(Player& player);

}  // namespace rkora
