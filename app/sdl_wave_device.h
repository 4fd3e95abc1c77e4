// The wave device on SDL2 audio: 8-bit unsigned mono PCM at the rate the engine asks for.
//
// One clip sounds at a time. SDL pulls samples from its own audio thread; the clip being played
// and the count of bytes handed out are shared with that thread under the device's own mutex.
// The engine itself stays single-threaded and only ever polls the position.
//
// The SDL device opens with the first clip after Open, so that a player with nothing to sound
// has no audio thread. While nothing sounds (and while the player is paused), the audio thread
// hands out a short tail of silence and then waits inside the callback until a clip or a resume
// wakes it: SDL 2 would otherwise keep waking it to feed silence, even with the device paused.
// A Close leaves the SDL device open (and its thread waiting) for the next Open at the same
// rate: closing it on PulseAudio can take a second or two, and a load closes and reopens.
#pragma once

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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
  // A restored run's clip: on from `positionBytes` into its passes.
  void PlayFrom(std::span<const uint8_t> samples, uint32_t times, uint32_t playedMs,
                uint64_t positionBytes) override;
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
  // Waits until the audio thread has handed out more of the clip (the position moved), or
  // `timeout` has passed: the position moves only a buffer at a time, so a caller waiting for a
  // clip's end need not look more often.
  void WaitForProgress(std::chrono::milliseconds timeout);

  // Opened (at a rate); the device itself may still wait for the first clip.
  bool isOpen() const { return open_; }
  uint32_t rate() const { return rate_; }
  // The SDL device is open (its audio thread exists), whether or not this device is.
  bool hasSdlDevice() const { return device_ != 0; }
  // Closes the SDL device itself and ends its audio thread; the next clip opens it again.
  void CloseSdlDevice();
  // The audio thread waits in the callback: nothing sounds and the silence after it went out.
  bool AudioThreadWaiting();

 private:
  static void SDLCALL FillStream(void* self, Uint8* stream, int length);
  void Fill(uint8_t* stream, uint32_t length);
  void WarnOnce(const char* what);
  // Nothing plays and the position is 0 (under mutex_).
  void Silence();
  // A clip has samples left and the player is not paused (under mutex_).
  bool Playable() const;
  void UpdateGain();
  // Opens the SDL device at rate_ for the first clip after an open; false when there is none.
  bool EnsureDevice();

  bool audioReady_ = false;
  bool warned_ = false;
  bool noDevice_ = false;
  bool everOpened_ = false;
  bool open_ = false;  // Open succeeded and no Close since
  SDL_AudioDeviceID device_ = 0;
  uint32_t deviceRate_ = 0;  // the rate device_ was opened at
  uint32_t rate_ = 0;
  bool paused_ = false;
  int32_t volume_ = 100;
  bool muted_ = false;

  // Shared with SDL's audio thread.
  std::mutex mutex_;
  std::condition_variable wake_;      // a clip, a resume or the close for a waiting audio thread
  std::condition_variable progress_;  // the audio thread handed out more of the clip
  const uint8_t* clip_ = nullptr;
  uint32_t clipLength_ = 0;
  uint64_t clipBytes_ = 0;    // where the clip's last pass ends
  uint64_t playedBytes_ = 0;  // handed to the device since the last play, stop or open
  int32_t gain_ = 256;        // the samples' distance from silence is scaled by gain_ / 256
  bool holding_ = false;      // the player's pause
  uint32_t tailBytes_ = 0;    // the silence handed out after a sound before the thread waits
  uint32_t silenceLeft_ = 0;  // of that tail, still to hand out
  bool waiting_ = false;      // the audio thread waits in the callback
  bool leaving_ = false;      // the SDL device is being closed: the callback must not wait
};

}  // namespace rkora::app
