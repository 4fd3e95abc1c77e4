// What wrote the frame buffer, told to a debugger that names the statement behind a pixel.
//
// The Player holds a pointer to a recorder, null unless a host records; the statements that
// write the frame buffer (the picture draw, the rectangle copy, OR and fill) and the reset at the
// start of a run tell it each write after making it. Null, the cost is one test of a pointer per
// such statement.
#pragma once

#include <cstdint>

namespace rkora {

struct Player;

struct FrameWrite {
  enum class Kind : uint8_t {
    kPicture,  // picture `number` drawn at (x, y)
    kCopy,     // width x height copied from (srcX, srcY) to (x, y)
    kOr,       // the same, ORed onto what is there
    kFill,     // width x height at (x, y) set to colour `number`
    kClear,    // the whole buffer set to 0 at the start of a run
  };
  Kind kind = Kind::kClear;
  uint32_t at = 0;  // the script position of the statement's first argument (0 for kClear)
  int32_t number = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t srcX = 0;
  int32_t srcY = 0;
};

class FrameWriteRecorder {
 public:
  // After the write: the frame buffer already holds it.
  virtual void Wrote(const Player& player, const FrameWrite& write) = 0;

 protected:
  ~FrameWriteRecorder() = default;
};

}  // namespace rkora
