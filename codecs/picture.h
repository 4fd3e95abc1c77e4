// One compressed picture of the image bank. There is no decoded copy: every draw decodes the
// stored data straight into the frame buffer.
//
// Picture data: 16 bytes colour table 0, 16 bytes colour table 1, then five band streams of
// opcodes, each ended by 0xFF. The full byte layout is described in picture_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rkora {

class Picture {
 public:
  // Takes `length` bytes of picture data as stored in the file.
  Picture(const uint8_t* data, size_t length);
  virtual ~Picture() = default;

  // Decodes the picture into the 384000-byte frame buffer with its top-left corner at the linear
  // offset `offset`. Nothing outside the frame buffer or the picture data is ever read or written.
  // Gives true when some pixel fell outside the frame buffer and was left out.
  virtual bool Draw(int32_t offset, uint8_t* frameBits) const;

  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return length_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t length_ = 0;
};

// The versions of the decoder built into the program. Draw uses the fastest one the machine can
// run; they all write the same pixels.
enum class PictureDecoder { kBaseline, kAvx2 };

// Draws `picture` with the given version of the decoder, for tests and benchmarks. Returns false,
// drawing nothing, when this build or this machine does not have that version.
bool DrawWith(PictureDecoder version, const Picture& picture, int32_t offset, uint8_t* frameBits);

}  // namespace rkora
