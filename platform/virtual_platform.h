// Deterministic implementations of the host interfaces, for `rks` and the tests: a clock that
// moves only when told, a key table, recorded beeps and message boxes, a window that records
// presentations, and a wave device that "plays" by the clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace rkora {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t now = 0) : now_(now) {}
  uint32_t Milliseconds() override { return now_; }
  void Set(uint32_t now) { now_ = now; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_;
};

class VirtualKeys final : public KeyState {
 public:
  bool IsDown(int virtualKey) const override {
    return virtualKey >= 0 && virtualKey < 256 && down_[virtualKey];
  }
  const bool* DownTable() const override { return down_.data(); }
  void Press(int virtualKey) { SetDown(virtualKey, true); }
  void Release(int virtualKey) { SetDown(virtualKey, false); }
  void SetDown(int virtualKey, bool down) {
    if (virtualKey >= 0 && virtualKey < 256) down_[virtualKey] = down;
  }
  void ReleaseAll() { down_.fill(false); }

 private:
  std::array<bool, 256> down_{};
};

class RecordingBeeper final : public Beeper {
 public:
  void Beep() override {
    ++count;
    if (onBeep) onBeep();
  }
  int count = 0;
  std::function<void()> onBeep;
};

class RecordingMessages final : public MessageBoxes {
 public:
  void ShowError(std::string_view text, std::string_view caption) override {
    shown.emplace_back(std::string(text), std::string(caption));
  }
  // (text, caption) in the order shown.
  std::vector<std::pair<std::string, std::string>> shown;
};

// A window with no screen. Each request is counted and handed to an optional callback; the
// callbacks let a tool drive a WindowSurface and record presentations.
class VirtualWindow final : public WindowHost {
 public:
  void Invalidate(bool eraseBackground) override {
    ++invalidations;
    if (onInvalidate) onInvalidate(eraseBackground);
  }
  void RepaintNow() override {
    ++repaints;
    if (onRepaintNow) onRepaintNow();
  }
  void ResizeWindow() override {
    ++resizes;
    if (onResize) onResize();
  }
  void Present(std::span<const uint8_t, kFrameBytes> frameBits,
               std::span<const PaletteEntry, 256> colours,
               std::span<const Transfer> transfers) override {
    ++presents;
    lastTransfers.assign(transfers.begin(), transfers.end());
    if (onPresent) onPresent(frameBits, colours, transfers);
  }

  int invalidations = 0;
  int repaints = 0;
  int resizes = 0;
  int presents = 0;
  std::vector<Transfer> lastTransfers;
  std::function<void(bool)> onInvalidate;
  std::function<void()> onRepaintNow;
  std::function<void()> onResize;
  std::function<void(std::span<const uint8_t, kFrameBytes>, std::span<const PaletteEntry, 256>,
                     std::span<const Transfer>)>
      onPresent;
};

// A wave device that plays `rate` bytes per second by a clock. After a play at clock p, the
// position at clock now is min(floor((now - p) x rate / 1000), length x times) in 64-bit
// arithmetic; a stop, close or open puts it back to 0 with nothing playing. Every operation is
// logged with the clock, so that a tool can rebuild the sound track.
class VirtualWaveDevice final : public WaveDevice {
 public:
  explicit VirtualWaveDevice(Clock& clock) : clock_(clock) {}

  enum class Op : uint8_t { kOpen, kClose, kStop, kPlay };
  struct LogEntry {
    Op op;
    uint32_t time;
    uint32_t rate;        // kOpen: the rate opened
    const uint8_t* data;  // kPlay: the clip's samples
    uint32_t length;      // kPlay
    uint32_t times;       // kPlay
  };

  bool Open(uint32_t samplesPerSecond) override;
  void Close() override;
  void Stop() override;
  void Play(std::span<const uint8_t> samples, uint32_t times) override;
  // The play is taken to have begun `playedMs` before the clock, and is logged with that time.
  void PlayFrom(std::span<const uint8_t> samples, uint32_t times, uint32_t playedMs,
                uint64_t positionBytes) override;
  std::optional<uint64_t> PositionBytes() override;

  uint32_t rate() const { return rate_; }
  bool isOpen() const { return open_; }
  const std::vector<LogEntry>& log() const { return log_; }
  // Keep the log (off by default: a long run would grow it without bound otherwise).
  void SetLogging(bool on) { logging_ = on; }
  // Make the next opens fail, as a machine without a sound device would.
  void SetFailOpen(bool fail) { failOpen_ = fail; }

 private:
  void Record(Op op, std::span<const uint8_t> samples = {}, uint32_t times = 0);

  Clock& clock_;
  bool open_ = false;
  bool failOpen_ = false;
  bool logging_ = false;
  uint32_t rate_ = 16540;
  bool playing_ = false;
  uint32_t playTime_ = 0;
  uint64_t playBytes_ = 0;
  std::vector<LogEntry> log_;
};

// Every virtual device together, ready to hand to the engine.
struct VirtualHost {
  explicit VirtualHost(uint32_t now = 1000) : clock(now) {}
  VirtualHost(const VirtualHost&) = delete;
  VirtualHost& operator=(const VirtualHost&) = delete;

  VirtualClock clock;
  VirtualKeys keys;
  RecordingBeeper beeper;
  RecordingMessages messages;
  VirtualWindow window;
  VirtualWaveDevice wave{clock};

  Host host(RunObserver* observer = nullptr) {
    Host h;
    h.clock = &clock;
    h.keys = &keys;
    h.beeper = &beeper;
    h.messages = &messages;
    h.window = &window;
    h.wave = &wave;
    h.observer = observer;
    return h;
  }
};

}  // namespace rkora
