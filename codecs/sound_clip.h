// One decoded sound of the sound bank, played on the wave device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace rkora {

class ByteReader;

class SoundClip {
 public:
  // Decodes `length` data bytes (ADPCM for sampleType 1 or 3, signed PCM otherwise), to be played
  // on `device` (which may be null: no sound).
  SoundClip(uint32_t length, const uint8_t* data, uint8_t sampleType, WaveDevice* device);
  // The same, reading the `length` data bytes from `file` and decoding them piece by piece as
  // they arrive, so that no copy of the record is held beside its samples. Gives false when the
  // file ends before all of them were read. `clip` is the new clip, or null when there was no
  // memory for it (its bytes are then read past).
  static bool Read(uint32_t length, ByteReader& file, uint8_t sampleType, WaveDevice* device,
                   std::unique_ptr<SoundClip>& clip);
  // Stops the device (a clip that was cut short, or is detached, leaves it alone).
  virtual ~SoundClip();
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;

  // Stops the device, then plays the clip on it: 65535 times in a row with the loop flag, else
  // once.
  virtual void Play(bool loop);
  // For a sample-rate change: stop the device and leave it ...
  void Detach();
  // ... then belong to the reopened device.
  void Attach(WaveDevice* newDevice);

  // Whether the record was 4-bit ADPCM (else signed 8-bit PCM).
  bool adpcm() const { return adpcm_; }

  WaveDevice* device = nullptr;
  std::unique_ptr<uint8_t[]> samples;
  // Number of 8-bit unsigned PCM bytes in samples.
  uint32_t byteLength = 0;

 private:
  // Allocates the samples for `length` data bytes of the given type (none, with byteLength 0,
  // when the memory cannot be had); the callers decode into them, then call Finish.
  SoundClip(uint32_t length, uint8_t sampleType, WaveDevice* device);
  // The clip is complete and belongs to `device`.
  void Finish();

  bool adpcm_ = false;
  bool attached_ = false;  // complete and not detached: the destructor stops `device`
};

}  // namespace rkora
