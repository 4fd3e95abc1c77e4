// The sound statements: clips played, stopped and waited for, and the rate of the wave device.
#include "codecs/sound_clip.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/statements.h"
#include "player/sound_playback.h"

namespace rkora {

namespace {

SoundClip* Clip(Player& player, int index) {
  if (index < 0 || index >= player.soundCount) return nullptr;
  return player.sounds[index].get();
}

}  // namespace

Flow PlaySound(Player& player) {
  bool loop = false;
  if (At(player) == 'l') {
    loop = true;
    ++player.cursor;
  }
  const uint32_t at = player.cursor;
  player.currentSound = Low16(EvaluateExpression(player));
  if (SoundClip* clip = Clip(player, player.currentSound)) {
    clip->Play(loop);
  } else {
    NoteDiagnostic(player, Diagnostic::kMissingClip, at);
    // A number that names no loaded clip plays nothing. Like every play it still cuts off what
    // was playing, and the playing test and "pwt" then find nothing playing.
    StopSound(player);
  }
  if (player.host.observer != nullptr) {
    player.host.observer->SoundPlayed(player.currentSound, loop);
  }
  return Flow::kNext;
}

Flow StopSoundStatement(Player& player) {
  StopSound(player);
  player.currentSound = -1;
  if (player.host.observer != nullptr) player.host.observer->SoundStopped();
  EvaluateExpression(player);  // read and ignored
  return Flow::kNext;
}

Flow WaitForSound(Player& player, uint32_t start) {
  // The clip test of the playing term: a currentSound that names no loaded clip, and a device
  // that cannot tell its position, count as nothing playing, so the wait cannot hang on them.
  if (player.currentSound != -1 && Clip(player, player.currentSound) != nullptr &&
      CurrentSoundPlaying(player)) {
    player.cursor = start;
    return Flow::kYield;
  }
  ++player.cursor;             // the "t"
  EvaluateExpression(player);  // read and ignored
  return Flow::kNext;
}

Flow SampleRate(Player& player) {
  const int32_t rate = EvaluateExpression(player);
  for (int i = 0; i < player.soundCount; ++i) {
    if (player.sounds[i] != nullptr) player.sounds[i]->Detach();
  }
  if (player.host.wave != nullptr) {
    player.host.wave->Close();
    player.host.wave->Open(static_cast<uint32_t>(rate));  // the result is not looked at
  }
  for (int i = 0; i < player.soundCount; ++i) {
    if (player.sounds[i] != nullptr) player.sounds[i]->Attach(player.host.wave);
  }
  if (player.host.observer != nullptr) player.host.observer->RateChanged(rate);
  AddBulkWork(player, kDeviceReopenBulkBytes);
  return AfterBulkWork(player);
}

}  // namespace rkora
