// The engine's host services in a web page: each one forwards to the page's script through the
// imports of browser_imports.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "driver/run_driver.h"
#include "platform/platform.h"

namespace rkora::web {

class PageClock final : public Clock {
 public:
  // The reading wraps to 0 after 4294967295, so measure spans by unsigned subtraction: from
  // 4294967290 to 4 is 10 ms.
  uint32_t Milliseconds() override;
};

class PageBeeper final : public Beeper {
 public:
  void Beep() override;
};

class PageMessageBoxes final : public MessageBoxes {
 public:
  void ShowError(std::string_view text, std::string_view caption) override;
};

class PageWaveDevice final : public WaveDevice {
 public:
  bool Open(uint32_t samplesPerSecond) override;
  void Close() override;
  void Stop() override;
  void Play(std::span<const uint8_t> samples, uint32_t times) override;
  void PlayFrom(std::span<const uint8_t> samples, uint32_t times, uint32_t playedMs,
                uint64_t positionBytes) override;
  // Empty means the position is unknown, which differs from 0, a valid position with nothing
  // played yet.
  std::optional<uint64_t> PositionBytes() override;
};

class PageScreen final : public SurfaceScreen {
 public:
  // Keeps the address without owning the driver. The driver takes this screen in its constructor,
  // so it can be attached only afterwards, and each new driver needs its own Attach.
  void Attach(const RunDriver& driver) { driver_ = &driver; }
  void SurfaceUpdated() override;
  void SurfaceRepainted() override;
  void SurfaceResized() override;
  void RepaintRequested() override;

 private:
  const RunDriver* driver_ = nullptr;
};

}  // namespace rkora::web
