/*
 * Makes no sound: playing, attaching and stopping change nothing, and CurrentSoundPlaying gives
 * false for every player.
 */
#include "sound/sound_clip.h"

namespace rkora {
SoundClip::SoundClip(uint32_t, const uint8_t*, uint8_t, WaveDevice*) {}
SoundClip::~SoundClip() = default;
void SoundClip::Play(bool) {}
void SoundClip::Detach() {}
void SoundClip::Attach(WaveDevice*) {}
void StopSound(Player&) {}
bool CurrentSoundPlaying(Player&) { return false; }
}  // namespace rkora
