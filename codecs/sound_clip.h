// One sound of the sound bank, played on the wave device.
//
// A clip holds its record as stored: signed PCM turned unsigned in place, ADPCM as its 4-bit
// data, which is decoded when the clip first plays and then held decoded in its place. A load
// thus costs little more than reading the file, and sound memory is the stored size plus what
// has played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace rkora {

class ByteReader;

class SoundClip {
 public:
  // Takes `length` data bytes (ADPCM for sampleType 1 or 3, signed PCM otherwise), to be played
  // on `device` (which may be null: no sound).
  SoundClip(uint32_t length, const uint8_t* data, uint8_t sampleType, WaveDevice* device);
  // The same, reading the `length` data bytes from `file` straight into the clip, so that no
  // copy of the record is held beside it. Gives false when the file ends before all of them were
  // read. `clip` is the new clip, or null when there was no memory for it (its bytes are then
  // read past).
  static bool Read(uint32_t length, ByteReader& file, uint8_t sampleType, WaveDevice* device,
                   std::unique_ptr<SoundClip>& clip);
  // Stops the device (a clip that was cut short, or is detached, leaves it alone).
  virtual ~SoundClip();
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;

  // Stops the device, then plays the clip on it: 65535 times in a row with the loop flag, else
  // once. An ADPCM clip that has not played yet is decoded first; without memory for its
  // samples it becomes a clip of 0 bytes, which plays as silence and never counts as playing.
  virtual void Play(bool loop);
  // For a sample-rate change: stop the device and leave it ...
  void Detach();
  // ... then belong to the reopened device.
  void Attach(WaveDevice* newDevice);

  // Whether the record was 4-bit ADPCM (else signed 8-bit PCM).
  bool adpcm() const { return adpcm_; }
  // The clip's byteLength samples, 8-bit unsigned PCM, decoded afresh for those who read them
  // (the trace's hashes, the tools); playing does not need this.
  std::vector<uint8_t> Samples() const;
  // The samples Play hands the device, a stored ADPCM clip decoded first as Play does it (for a
  // host that resumes a clip in the middle); empty for a clip of 0 bytes.
  std::span<const uint8_t> PlayedSamples();
  // What the clip holds now, for the tools that compare a clip with its record without decoding
  // it whole: the ADPCM bytes as stored until it first plays (holdsStored), the samples after
  // and for PCM.
  bool holdsStored() const { return !decoded_; }
  std::span<const uint8_t> held() const {
    return {data_.get(), decoded_ ? byteLength : byteLength / 2};
  }
  // Whether `samples` are the ones this clip handed its device: which clip a device plays.
  bool Played(std::span<const uint8_t> samples) const {
    return decoded_ && samples.data() == data_.get() && samples.size() == byteLength;
  }

  WaveDevice* device = nullptr;
  // Number of 8-bit unsigned PCM bytes the clip plays.
  uint32_t byteLength = 0;

 private:
  // Allocates the stored data for `length` record bytes of the given type (none, with byteLength
  // 0, when the memory cannot be had); the callers fill it, then call Finish.
  SoundClip(uint32_t length, uint8_t sampleType, WaveDevice* device);
  // The clip is complete and belongs to `device`.
  void Finish();
  // Turns stored ADPCM into samples, in place of the stored data.
  void DecodeStored();
  // The byteLength samples into `out`.
  void CopySamples(uint8_t* out) const;

  bool adpcm_ = false;
  bool attached_ = false;  // complete and not detached: the destructor stops `device`
  bool decoded_ = false;   // data_ holds the byteLength samples, else ADPCM as stored (half that)
  std::unique_ptr<uint8_t[]> data_;
};

}  // namespace rkora
