// Pixel provenance: for each pixel of the frame buffer, the write that last set it (the picture
// draw or rectangle statement, or the run's start), with the tick of the run it happened in.
//
// It records only while it is the Player's frameWrites recorder, which the Frame buffer pane
// makes it while the pane is shown: closed, the run pays nothing. What was written before it
// was attached is unknown.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "player/player.h"

namespace rkora::app {

struct PixelWriter {
  FrameWrite write;
  uint32_t statement = 0;  // the first byte of the statement (for kClear, 0)
  uint32_t tick = 0;       // 10 ms ticks of the run's clock since the run started
};

class PixelProvenance final : public FrameWriteRecorder {
 public:
  PixelProvenance();
  ~PixelProvenance();

  // Records the writes of `player` from now on (every pixel unknown until written), or, with
  // null, stops and forgets.
  void Attach(Player* player);
  bool attached() const { return player_ != nullptr; }

  void Wrote(const Player& player, const FrameWrite& write) override;

  // The write that last set pixel (x, y); nullopt when unknown (or outside the buffer).
  std::optional<PixelWriter> At(int x, int y) const;
  // Writes remembered (those some pixel still shows, and a few more between compactions).
  size_t records() const { return records_.size(); }

 private:
  uint32_t Record(const Player& player, const FrameWrite& write);
  void Mark(int64_t begin, int64_t end, uint32_t id);
  void MarkRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t id);
  void MarkPicture(const Player& player, const FrameWrite& write, uint32_t id);
  void Compact();

  Player* player_ = nullptr;
  std::vector<uint32_t> writer_;  // per pixel: 1 + index into records_, 0 unknown
  std::vector<PixelWriter> records_;
  size_t compactAt_;                       // records_ size that makes the next compaction
  uint32_t runStartMs_ = 0;                // the scripts' clock at the run's start
  std::unique_ptr<uint8_t[]> scratch_[2];  // a picture drawn over two backgrounds
};

}  // namespace rkora::app
