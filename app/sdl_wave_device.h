// The wave device on SDL2 audio: 8-bit unsigned mono PCM at the rate the engine asks for.
//
// One clip sounds at a time. SDL pulls samples from its own audio thread; the clip being played
// and the count of bytes handed out are shared with that thread and guarded by the device lock.
// The engine itself stays single-threaded and only ever polls the position.
//
// The device opens with the first clip after Open, so that a player with nothing to sound has no
// audio thread; once open it is paused while nothing sounds, and a pause of the player holds it
// too, the position standing still with it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace rkora::app {

class SdlWaveDevice final : public WaveDevice {
 public:
  // Starts SDL's audio subsystem. A machine without sound is no error: the device then never
  // opens, scenarios run silent, and one line on stderr says so.
  SdlWaveDevice();
  ~SdlWaveDevice() override;
  SdlWaveDevice(const SdlWaveDevice&) = delete;
  SdlWaveDevice& operator=(const SdlWaveDevice&) = delete;

  bool Open(uint32_t samplesPerSecond) override;
  void Close() override;
  void Stop() override;
  void Play(std::span<const uint8_t> samples, uint32_t times) override;
  std::optional<uint64_t> PositionBytes() override;

  // The player's pause: the clip stops where it is and goes on from there.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }
  // Loudness in percent (0 to 100) and mute. The samples handed out count the same either way.
  void SetVolume(int32_t percent);
  void SetMuted(bool muted);
  int32_t volume() const { return volume_; }
  bool muted() const { return muted_; }
  // A clip is playing and has samples left (paused or not).
  bool Sounding();

  // Opened (at a rate); the device itself may still wait for the first clip.
  bool isOpen() const { return open_; }
  uint32_t rate() const { return rate_; }

 private:
  static void SDLCALL FillStream(void* self, Uint8* stream, int length);
  void Fill(uint8_t* stream, uint32_t length);
  void WarnOnce(const char* what);
  // Nothing plays and the position is 0 (under the device lock, or while the audio thread is not
  // running).
  void Silence();
  // Lets the audio thread run only while a clip has samples left and the player is not paused.
  void UpdateRunning();
  void UpdateGain();
  // Opens the device at rate_ for the first clip after an open; false when there is none.
  bool EnsureDevice();

  bool audioReady_ = false;
  bool warned_ = false;
  bool noDevice_ = false;
  bool everOpened_ = false;
  bool open_ = false;  // Open succeeded and no Close since
  SDL_AudioDeviceID device_ = 0;
  uint32_t rate_ = 0;
  bool paused_ = false;
  bool running_ = false;  // the audio thread is asked for samples (not paused at SDL)
  int32_t volume_ = 100;
  bool muted_ = false;

  // Shared with SDL's audio thread (under SDL_LockAudioDevice).
  const uint8_t* clip_ = nullptr;
  uint32_t clipLength_ = 0;
  uint64_t clipBytes_ = 0;    // where the clip's last pass ends
  uint64_t playedBytes_ = 0;  // handed to the device since the last play, stop or open
  int32_t gain_ = 256;        // the samples' distance from silence is scaled by gain_ / 256
};

}  // namespace rkora::app
