#include "platform/virtual_platform.h"

#include <algorithm>

namespace rkora {

void VirtualWaveDevice::Record(Op op, uint32_t rate, const WaveHeader* header) {
  if (!logging_) return;
  LogEntry e{op, clock_.Milliseconds(), rate, nullptr, 0, 0};
  if (header != nullptr) {
    e.data = header->data;
    e.length = header->length;
    e.loopCount = header->loopCount;
  }
  log_.push_back(e);
}

bool VirtualWaveDevice::Open(uint32_t samplesPerSecond) {
  queued_ = false;
  if (failOpen_) {
    open_ = false;
    return false;
  }
  open_ = true;
  rate_ = samplesPerSecond;
  Record(Op::kOpen, samplesPerSecond, nullptr);
  return true;
}

void VirtualWaveDevice::Close() {
  queued_ = false;
  if (!open_) return;
  open_ = false;
  Record(Op::kClose, rate_, nullptr);
}

void VirtualWaveDevice::Reset() {
  queued_ = false;
  if (!open_) return;
  Record(Op::kReset, rate_, nullptr);
}

void VirtualWaveDevice::Write(const WaveHeader& header) {
  if (!open_) return;
  queued_ = true;
  writeTime_ = clock_.Milliseconds();
  queuedBytes_ = uint64_t{header.length} * header.loopCount;
  Record(Op::kWrite, rate_, &header);
}

std::optional<uint64_t> VirtualWaveDevice::PositionBytes() {
  if (!open_) return std::nullopt;
  if (!queued_) return 0;
  const uint64_t elapsed = static_cast<uint32_t>(clock_.Milliseconds() - writeTime_);
  return std::min(elapsed * rate_ / 1000, queuedBytes_);
}

}  // namespace rkora
