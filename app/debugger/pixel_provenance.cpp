#include "app/debugger/pixel_provenance.h"

#include <algorithm>
#include <cstring>

#include "codecs/picture.h"

namespace rkora::app {

namespace {

constexpr int64_t kStride = kFrameWidth;
constexpr int64_t kSize = kFrameBytes;
// Records kept before the first compaction; after one, twice those still shown.
constexpr size_t kFirstCompaction = size_t{1} << 16;

// A statement's linear offset, as the statements address the frame buffer.
int64_t StartOffset(int32_t x, int32_t y) {
  return static_cast<int32_t>(static_cast<uint32_t>(y) * static_cast<uint32_t>(kFrameWidth) +
                              static_cast<uint32_t>(x));
}

uint32_t ClockMs(const Player& player) {
  return player.host.clock != nullptr ? player.host.clock->Milliseconds() : 0;
}

}  // namespace

PixelProvenance::PixelProvenance() : compactAt_(kFirstCompaction) {}

PixelProvenance::~PixelProvenance() = default;

void PixelProvenance::Attach(Player* player) {
  if (player_ != nullptr && player_->frameWrites == this) player_->frameWrites = nullptr;
  player_ = player;
  records_.clear();
  compactAt_ = kFirstCompaction;
  if (player == nullptr) {
    writer_ = {};
    scratch_[0].reset();
    scratch_[1].reset();
    return;
  }
  writer_.assign(kFrameBytes, 0);
  runStartMs_ = ClockMs(*player);
  player->frameWrites = this;
}

uint32_t PixelProvenance::Record(const Player& player, const FrameWrite& write) {
  if (records_.size() >= compactAt_) Compact();
  PixelWriter record{write, 0, (ClockMs(player) - runStartMs_) / 10};
  // The statement begins at the blank before its keyword: the statements are written without
  // blanks inside them.
  uint32_t start = std::min<uint32_t>(write.at, player.scriptLength);
  const uint8_t* text = player.text();
  if (write.kind != FrameWrite::Kind::kClear && text != nullptr) {
    while (start > 0 && text[start - 1] > ' ') --start;
  }
  record.statement = start;
  records_.push_back(record);
  return static_cast<uint32_t>(records_.size());
}

void PixelProvenance::Wrote(const Player& player, const FrameWrite& write) {
  if (writer_.empty()) return;
  if (write.kind == FrameWrite::Kind::kClear) {
    records_.clear();
    runStartMs_ = ClockMs(player);
    std::fill(writer_.begin(), writer_.end(), Record(player, write));
    return;
  }
  const uint32_t id = Record(player, write);
  switch (write.kind) {
    case FrameWrite::Kind::kPicture:
      MarkPicture(player, write, id);
      break;
    case FrameWrite::Kind::kCopy:
    case FrameWrite::Kind::kOr:
      // Onto itself nothing changes.
      if (StartOffset(write.srcX, write.srcY) == StartOffset(write.x, write.y)) break;
      [[fallthrough]];
    case FrameWrite::Kind::kFill:
      MarkRectangle(write.x, write.y, write.width, write.height, id);
      break;
    case FrameWrite::Kind::kClear:
      break;
  }
}

void PixelProvenance::Mark(int64_t begin, int64_t end, uint32_t id) {
  begin = std::max<int64_t>(begin, 0);
  end = std::min(end, kSize);
  if (begin < end) std::fill(writer_.begin() + begin, writer_.begin() + end, id);
}

// The rows of the rectangle as the rectangle statements pass over them: linear, a row past
// column 639 going on into the next, the bytes outside the buffer left out.
void PixelProvenance::MarkRectangle(int32_t x, int32_t y, int32_t width, int32_t height,
                                    uint32_t id) {
  if (width <= 0 || height <= 0) return;
  const int64_t start = StartOffset(x, y);
  if (width >= kStride) {
    Mark(start, start + kStride * (int64_t{height} - 1) + width, id);
    return;
  }
  // Only the rows that reach into the buffer: [first, last).
  const int64_t first = start + width > 0 ? 0 : (-(start + width)) / kStride + 1;
  const int64_t last =
      std::min<int64_t>(height, start >= kSize ? 0 : (kSize - start + kStride - 1) / kStride);
  for (int64_t row = first; row < last; ++row) {
    Mark(start + kStride * row, start + kStride * row + width, id);
  }
}

void PixelProvenance::MarkPicture(const Player& player, const FrameWrite& write, uint32_t id) {
  if (write.number < 0 || write.number >= player.pictureCount) return;
  const Picture* picture = player.pictures[write.number].get();
  if (picture == nullptr) return;
  // Drawn over two backgrounds: the pixels that come out the same in both were written.
  for (int i = 0; i < 2; ++i) {
    if (scratch_[i] == nullptr) scratch_[i] = std::make_unique<uint8_t[]>(kFrameBytes);
    std::memset(scratch_[i].get(), i == 0 ? 0 : 255, kFrameBytes);
    picture->Draw(static_cast<int32_t>(StartOffset(write.x, write.y)), scratch_[i].get());
  }
  const uint8_t* first = scratch_[0].get();
  const uint8_t* second = scratch_[1].get();
  for (int64_t i = 0; i < kSize; ++i) {
    if (first[i] == second[i]) writer_[i] = id;
  }
}

// Forgets the writes no pixel shows any more, so that a long run keeps a bounded record.
void PixelProvenance::Compact() {
  std::vector<uint32_t> renumbered(records_.size() + 1, 0);
  std::vector<PixelWriter> kept;
  for (uint32_t& id : writer_) {
    if (id == 0) continue;
    if (renumbered[id] == 0) {
      kept.push_back(records_[id - 1]);
      renumbered[id] = static_cast<uint32_t>(kept.size());
    }
    id = renumbered[id];
  }
  records_ = std::move(kept);
  compactAt_ = std::max(kFirstCompaction, records_.size() * 2);
}

std::optional<PixelWriter> PixelProvenance::At(int x, int y) const {
  if (writer_.empty() || x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) {
    return std::nullopt;
  }
  const uint32_t id = writer_[static_cast<size_t>(y) * kFrameWidth + x];
  if (id == 0) return std::nullopt;
  return records_[id - 1];
}

}  // namespace rkora::app
