#include "codecs/sound_clip.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "codecs/adpcm.h"
#include "platform/byte_reader.h"

namespace rkora {

namespace {

constexpr uint32_t kSinglePlay = 1;
constexpr uint32_t kRepeatedPlay = 65535;

// Data bytes that a clip of `length` record bytes decodes. byteLength is 32-bit, so an ADPCM
// record of 2 GiB or more decodes only its first 2^31 - 1 bytes rather than let the sample count
// wrap.
uint32_t DecodedDataBytes(uint32_t length, bool adpcm) {
  return adpcm ? std::min<uint32_t>(length, UINT32_MAX / 2) : length;
}

}  // namespace

SoundClip::SoundClip(uint32_t length, uint8_t sampleType, WaveDevice* device)
    : device(device), adpcm_(sampleType == 1 || sampleType == 3), decoded_(!adpcm_) {
  // ADPCM holds two samples a byte, signed PCM one.
  const uint32_t count = DecodedDataBytes(length, adpcm_);
  data_.reset(new (std::nothrow) uint8_t[count]);
  if (data_ != nullptr) byteLength = adpcm_ ? count * 2 : count;
}

SoundClip::SoundClip(uint32_t length, const uint8_t* data, uint8_t sampleType, WaveDevice* device)
    : SoundClip(length, sampleType, device) {
  if (adpcm_) {
    if (byteLength > 0) std::memcpy(data_.get(), data, byteLength / 2);
  } else {
    DecodeSignedPcm(data, byteLength, data_.get());
  }
  Finish();
}

bool SoundClip::Read(uint32_t length, ByteReader& file, uint8_t sampleType, WaveDevice* device,
                     std::unique_ptr<SoundClip>& clip) {
  // Without memory for the clip (or its data) the table entry stays null, as the tables allow,
  // and the record is read past: the script's numbering of the clips stays in step.
  clip.reset(new (std::nothrow) SoundClip(length, sampleType, device));
  if (clip != nullptr && clip->data_ == nullptr && length > 0) clip.reset();
  if (clip == nullptr) return file.Skip(length) == length;

  // The data is read straight into the clip: signed PCM is then turned unsigned in place, ADPCM
  // waits to be played. The rest of a record too long to decode is read past.
  const uint32_t count = clip->adpcm_ ? clip->byteLength / 2 : clip->byteLength;
  uint8_t* out = clip->data_.get();
  bool complete = file.Read(out, count) == count;
  if (complete && !clip->adpcm_) DecodeSignedPcm(out, count, out);
  const uint32_t rest = length - count;
  complete = complete && file.Skip(rest) == rest;
  if (!complete) {
    clip.reset();
    return false;
  }
  clip->Finish();
  return true;
}

SoundClip::~SoundClip() {
  // A clip whose record was cut short never belonged to the device and leaves it alone.
  if (device != nullptr && attached_) device->Stop();
}

void SoundClip::Finish() {
  attached_ = device != nullptr;
}

void SoundClip::Play(bool loop) {
  if (device == nullptr) return;
  device->Stop();
  // A clip of 0 bytes plays as silence: the stop still cuts off what was playing, but nothing is
  // played, because a device may refuse an empty buffer. It never counts as playing.
  const std::span<const uint8_t> samples = PlayedSamples();
  if (!samples.empty()) device->Play(samples, loop ? kRepeatedPlay : kSinglePlay);
}

std::span<const uint8_t> SoundClip::PlayedSamples() {
  if (!decoded_) DecodeStored();
  return {data_.get(), byteLength};
}

void SoundClip::DecodeStored() {
  std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[byteLength]);
  if (samples != nullptr) {
    AdpcmState state;
    DecodeAdpcm(data_.get(), byteLength / 2, samples.get(), state);
  } else {
    byteLength = 0;  // no memory to play it: from now on a clip of 0 bytes
  }
  data_ = std::move(samples);
  decoded_ = true;
}

void SoundClip::CopySamples(uint8_t* out) const {
  if (!decoded_) {
    AdpcmState state;
    DecodeAdpcm(data_.get(), byteLength / 2, out, state);
  } else if (byteLength > 0) {
    std::memcpy(out, data_.get(), byteLength);
  }
}

std::vector<uint8_t> SoundClip::Samples() const {
  std::vector<uint8_t> samples(byteLength);
  CopySamples(samples.data());
  return samples;
}

void SoundClip::Detach() {
  if (device == nullptr) return;
  device->Stop();
  attached_ = false;
}

void SoundClip::Attach(WaveDevice* newDevice) {
  device = newDevice;
  Finish();
}

}  // namespace rkora
