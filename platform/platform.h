// The host interfaces: everything the engine needs from the system it runs on.
//
// The engine never touches a window, a sound card, a file dialog or the real clock. A host (the
// desktop player, the `rks` tool, a test) implements these small interfaces and hands them to
// the engine in a Host record. platform/virtual_platform.h holds the deterministic
// implementations that `rks trace` and the tests use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/frame_geometry.h"

namespace rkora {

// Monotonic millisecond clock, wrapping modulo 2^32.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Milliseconds() = 0;
};

// Virtual-key codes the scripts test. Hosts map their physical keys onto these.
namespace vk {
inline constexpr int kBackspace = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kEnter = 0x0D;
inline constexpr int kEscape = 0x1B;
inline constexpr int kSpace = 0x20;
inline constexpr int kLetterA = 0x41;  // 'A' .. 'Z' = 0x41 .. 0x5A
inline constexpr int kNumpad0 = 0x60;  // keypad 0 .. 9 = 0x60 .. 0x69
inline constexpr int kF1 = 0x70;       // F1 .. F12 = 0x70 .. 0x7B
}  // namespace vk

// The keyboard state at the moment of the question. Implementations answer from memory (a
// table that key events update), never with a system call: the interpreter asks before every
// statement.
class KeyState {
 public:
  virtual ~KeyState() = default;
  virtual bool IsDown(int virtualKey) const = 0;
  // The table IsDown answers from, one entry per virtual key 0-255, or nullptr (the default) when
  // IsDown answers otherwise. With a table the interpreter reads the ESC entry itself before
  // every statement instead of calling IsDown. The table lives as long as the object.
  virtual const bool* DownTable() const { return nullptr; }
};

// The system's simple beep.
class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void Beep() = 0;
};

// Modal error boxes owned by the main window: error icon, one OK button, block until closed.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void ShowError(std::string_view text, std::string_view caption) = 0;
};

// One rectangle of the frame buffer carried to the window: srcW x srcH pixels from
// (srcX, srcY) of the frame buffer to dstW x dstH pixels at (dstX, dstY) of the window's content
// area. dst sizes are either equal to the source sizes or exactly twice them.
struct Transfer {
  int32_t srcX, srcY, srcW, srcH;
  int32_t dstX, dstY, dstW, dstH;
  friend bool operator==(const Transfer&, const Transfer&) = default;
};

// One of the 256 colours the frame buffer's palette indices stand for.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The main window as the engine sees it.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Ask for the content area to be repainted later (from the event loop).
  virtual void Invalidate(bool eraseBackground) = 0;
  // Erase the content area to black and repaint it at once; the repaint presents the frame
  // buffer (through Present).
  virtual void RepaintNow() = 0;
  // Size the content area for the current screen mode and options, keep the window's left and
  // top, then erase and repaint at once.
  virtual void ResizeWindow() = 0;
  // Carry out one presentation: the transfers in order, from the frame buffer (palette indices,
  // frame_geometry.h) through its 256 colours.
  virtual void Present(std::span<const uint8_t, kFrameBytes> frameBits,
                       std::span<const PaletteEntry, 256> colours,
                       std::span<const Transfer> transfers) = 0;
};

// A wave output device for 8-bit unsigned mono PCM. One block of samples sounds at a time; the
// device plays it in the background, and the engine learns how far it has come only by asking
// for the position.
class WaveDevice {
 public:
  virtual ~WaveDevice() = default;
  // Open at a sample rate (one byte per sample), closing first when open.
  virtual bool Open(uint32_t samplesPerSecond) = 0;
  virtual void Close() = 0;
  // Stop at once: nothing plays, and the position is back at 0.
  virtual void Stop() = 0;
  // Play `samples` `times` times in a row, in place of whatever played. The samples are borrowed
  // until the next Play, Stop, Close or Open.
  virtual void Play(std::span<const uint8_t> samples, uint32_t times) = 0;
  // Play as Play does, but as a play that began `playedMs` ago and is now `positionBytes` in: a
  // run restored from a snapshot goes on with its sound where it was. A device that cannot start
  // inside a sound plays it from its start.
  virtual void PlayFrom(std::span<const uint8_t> samples, uint32_t times, uint32_t playedMs,
                        uint64_t positionBytes) {
    (void)playedMs, (void)positionBytes;
    Play(samples, times);
  }
  // Bytes played since the last Play, Stop or Open, counted on through the repeats; nothing when
  // the device cannot tell (for example after a failed open).
  virtual std::optional<uint64_t> PositionBytes() = 0;
};

// Statement-level events for hosts that record a run (the trace). All optional.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void SoundPlayed(int clip, bool loop) { (void)clip, (void)loop; }
  virtual void SoundStopped() {}
  virtual void RateChanged(int32_t rate) { (void)rate; }
  // The stop of the sound that ESC makes.
  virtual void SoundReset() {}
};

// Everything the engine is given by its host. Pointers are borrowed and must outlive the engine
// that uses them. Any of them may be null, in which case the engine goes without (no beep, no
// sound, ...).
struct Host {
  Clock* clock = nullptr;
  KeyState* keys = nullptr;
  Beeper* beeper = nullptr;
  MessageBoxes* messages = nullptr;
  WindowHost* window = nullptr;
  WaveDevice* wave = nullptr;
  RunObserver* observer = nullptr;
};

}  // namespace rkora
