/*
 * Simulates sound output by arithmetic on the clock: a play only notes its start time and total
 * bytes, and the position is worked out when asked. Plays on a closed device are ignored, so Open
 * must succeed first.
 */
#include "platform/virtual_platform.h"

#include <algorithm>

namespace rkora {

void VirtualWaveDevice::Record(Op op, std::span<const uint8_t> samples, uint32_t times) {
  if (!logging_) return;
  // The entry borrows the samples by pointer, so they must outlive any use of its data.
  log_.push_back({op, clock_.Milliseconds(), rate_, samples.data(),
                  static_cast<uint32_t>(samples.size()), times});
}

bool VirtualWaveDevice::Open(uint32_t samplesPerSecond) {
  playing_ = false;
  if (failOpen_) {
    open_ = false;
    return false;
  }
  open_ = true;
  rate_ = samplesPerSecond;
  // Logged after rate_ is set, so the entry carries the new rate.
  Record(Op::kOpen);
  return true;
}

void VirtualWaveDevice::Close() {
  playing_ = false;
  if (!open_) return;
  open_ = false;
  Record(Op::kClose);
}

void VirtualWaveDevice::Stop() {
  playing_ = false;
  if (!open_) return;
  Record(Op::kStop);
}

void VirtualWaveDevice::Play(std::span<const uint8_t> samples, uint32_t times) {
  if (!open_) return;
  playing_ = true;
  playTime_ = clock_.Milliseconds();
  playBytes_ = uint64_t{samples.size()} * times;
  Record(Op::kPlay, samples, times);
}

void VirtualWaveDevice::PlayFrom(std::span<const uint8_t> samples, uint32_t times,
                                 uint32_t playedMs, uint64_t /*positionBytes*/) {
  if (!open_) return;
  playing_ = true;
  playTime_ = clock_.Milliseconds() - playedMs;
  playBytes_ = uint64_t{samples.size()} * times;
  // Record would stamp the present clock; this entry needs the earlier start.
  if (logging_) {
    log_.push_back({Op::kPlay, playTime_, rate_, samples.data(),
                    static_cast<uint32_t>(samples.size()), times});
  }
}

std::optional<uint64_t> VirtualWaveDevice::PositionBytes() {
  if (!open_) return std::nullopt;
  if (!playing_) return 0;
  // The 32-bit difference survives a clock wrap: start 4294967196, now 150 gives 250 ms, or 4135
  // bytes at rate 16540.
  const uint64_t elapsed = static_cast<uint32_t>(clock_.Milliseconds() - playTime_);
  return std::min(elapsed * rate_ / 1000, playBytes_);
}

}  // namespace rkora
