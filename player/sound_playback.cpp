#include "player/sound_playback.h"

#include <optional>

#include "codecs/sound_clip.h"
#include "player/player.h"

namespace rkora {

void StopSound(Player& player) {
  if (player.host.wave != nullptr) player.host.wave->Stop();
}

bool CurrentSoundPlaying(Player& player) {
  const int index = player.currentSound;
  if (index < 0 || index >= player.soundCount || player.sounds[index] == nullptr) {
    // -1 (nothing started) or an index that names no loaded clip, for example one kept from the
    // previous scenario: nothing plays.
    return false;
  }
  const std::optional<uint64_t> position =
      player.host.wave != nullptr ? player.host.wave->PositionBytes() : std::nullopt;
  // A device that cannot tell its position (none, or one that failed to open) plays nothing, so a
  // wait for the sound passes at once instead of hanging the run.
  if (!position) return false;
  return player.sounds[index]->byteLength > *position;
}

}  // namespace rkora
