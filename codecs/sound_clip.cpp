#include "codecs/sound_clip.h"

#include <algorithm>
#include <new>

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
    : device(device), adpcm_(sampleType == 1 || sampleType == 3) {
  // ADPCM holds two samples a byte, signed PCM one.
  const uint32_t count = DecodedDataBytes(length, adpcm_);
  const uint32_t bytes = adpcm_ ? count * 2 : count;
  samples.reset(new (std::nothrow) uint8_t[bytes]);
  byteLength = samples != nullptr ? bytes : 0;
}

SoundClip::SoundClip(uint32_t length, const uint8_t* data, uint8_t sampleType, WaveDevice* device)
    : SoundClip(length, sampleType, device) {
  if (adpcm_) {
    AdpcmState state;
    DecodeAdpcm(data, byteLength / 2, samples.get(), state);
  } else {
    DecodeSignedPcm(data, byteLength, samples.get());
  }
  Finish();
}

bool SoundClip::Read(uint32_t length, ByteReader& file, uint8_t sampleType, WaveDevice* device,
                     std::unique_ptr<SoundClip>& clip) {
  // Without memory for the clip (or its samples) the table entry stays null, as the tables
  // allow, and the record is read past: the script's numbering of the clips stays in step.
  clip.reset(new (std::nothrow) SoundClip(length, sampleType, device));
  if (clip != nullptr && clip->samples == nullptr && length > 0) clip.reset();
  if (clip == nullptr) return file.Skip(length) == length;

  uint8_t* out = clip->samples.get();
  bool complete = true;
  if (!clip->adpcm_) {
    // Signed PCM is read straight into the samples and turned unsigned in place.
    complete = file.Read(out, length) == length;
    if (complete) DecodeSignedPcm(out, length, out);
  } else {
    // Read in pieces of up to 64 KB: few enough reads of the file, and little memory beside the
    // samples. Without memory for a piece, the clip is read through a small one on the stack.
    constexpr uint32_t kPiece = 64 * 1024;
    constexpr uint32_t kSmallPiece = 1024;
    const uint32_t wanted = std::min(clip->byteLength / 2, kPiece);
    std::unique_ptr<uint8_t[]> heapPiece(wanted > kSmallPiece ? new (std::nothrow) uint8_t[wanted]
                                                              : nullptr);
    uint8_t smallPiece[kSmallPiece];
    uint8_t* piece = heapPiece != nullptr ? heapPiece.get() : smallPiece;
    const uint32_t pieceSize = heapPiece != nullptr ? wanted : kSmallPiece;
    AdpcmState state;
    for (uint32_t left = clip->byteLength / 2; complete && left > 0;) {
      const uint32_t n = std::min(left, pieceSize);
      complete = file.Read(piece, n) == n;
      if (complete) DecodeAdpcm(piece, n, out, state);
      out += 2 * n;
      left -= n;
    }
    // The rest of a record too long to decode is read past.
    const uint32_t rest = length - clip->byteLength / 2;
    complete = complete && file.Skip(rest) == rest;
  }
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
  if (byteLength > 0) {
    device->Play({samples.get(), byteLength}, loop ? kRepeatedPlay : kSinglePlay);
  }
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
