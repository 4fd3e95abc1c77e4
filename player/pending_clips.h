// Clips a load leaves to be filled in afterwards from the file's bytes in memory, a few at a time:
// a host that must stay responsive (the page) loads a large file in steps of a few milliseconds,
// instead of in one call that copies every clip. Each clip ends as the load would have read it
// (SoundClip::Read); until then its entry of Player::sounds is null.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rkora {

struct Player;
class ByteReader;

class PendingClips {
 public:
  // Over the whole file that the load reads, through a MemoryReader over the same bytes, which
  // must stay as they are until Fill has filled every clip.
  explicit PendingClips(std::span<const uint8_t> file) : file_(file) {}

  // The record of `length` data bytes ahead of `reader` becomes entry `slot` of Player::sounds.
  void Add(int16_t slot, uint8_t sampleType, uint32_t length, const ByteReader& reader);
  // Fills clips in file order until their records come to `budgetBytes` (one at least); true once
  // none is left.
  bool Fill(Player& player, uint64_t budgetBytes);
  bool empty() const { return next_ == clips_.size(); }

 private:
  struct Clip {
    int16_t slot = 0;
    uint8_t sampleType = 0;
    uint32_t length = 0;
    uint64_t offset = 0;  // of its data in the file
  };
  std::span<const uint8_t> file_;
  std::vector<Clip> clips_;
  size_t next_ = 0;  // the first clip not yet filled
};

}  // namespace rkora
