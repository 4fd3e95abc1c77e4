// One decoded sound of the sound bank with its playback header on the wave device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace rkora {

class ByteReader;

class SoundClip {
 public:
  // Decodes `length` data bytes (ADPCM for sampleType 1 or 3, signed PCM otherwise) and prepares
  // the header on `device` (which may be null: no sound).
  SoundClip(uint32_t length, const uint8_t* data, uint8_t sampleType, WaveDevice* device);
  // The same, reading the `length` data bytes from `file` and decoding them piece by piece as
  // they arrive, so that no copy of the record is held beside its samples. Gives false when the
  // file ends before all of them were read. `clip` is the new clip, or null when there was no
  // memory for it (its bytes are then read past).
  static bool Read(uint32_t length, ByteReader& file, uint8_t sampleType, WaveDevice* device,
                   std::unique_ptr<SoundClip>& clip);
  // Resets the device and withdraws the header.
  virtual ~SoundClip();
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;

  // Resets the device, sets the loop count (65535 with the loop flag, else 1) and queues the clip.
  virtual void Play(bool loop);
  // For a sample-rate change: reset the device and withdraw the header ...
  void Detach();
  // ... then prepare it again on the reopened device.
  void Attach(WaveDevice* device);

  WaveDevice* waveOut = nullptr;
  WaveHeader waveHeader;
  std::unique_ptr<uint8_t[]> samples;
  // Number of 8-bit unsigned PCM bytes in samples.
  uint32_t byteLength = 0;

 private:
  // Allocates the samples for `length` data bytes of the given type (none, with byteLength 0,
  // when the memory cannot be had); the callers decode into them, Finish prepares the header.
  SoundClip(uint32_t length, uint8_t sampleType, WaveDevice* device);
  void Finish();
  void FillHeader();

  bool adpcm_ = false;
  bool prepared_ = false;  // the header is prepared on waveOut
};

}  // namespace rkora
