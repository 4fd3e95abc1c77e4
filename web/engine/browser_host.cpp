/*
 * Hands the engine's clock, beep, message, wave and surface calls straight to functions imported
 * from the page. The one state kept on this side is the screen's driver pointer, read for the size
 * sent with a resize. The wave position is the one result whose range is checked.
 */
#include "web/engine/browser_host.h"

#include "web/engine/browser_imports.h"

namespace rkora::web {

uint32_t PageClock::Milliseconds() {
  return rkora_clock_ms();
}

void PageBeeper::Beep() {
  rkora_beep();
}

void PageMessageBoxes::ShowError(std::string_view text, std::string_view caption) {
  rkora_message_box(text.data(), text.size(), caption.data(), caption.size());
}

bool PageWaveDevice::Open(uint32_t samplesPerSecond) {
  return rkora_wave_open(samplesPerSecond) != 0;
}

void PageWaveDevice::Close() {
  rkora_wave_close();
}

void PageWaveDevice::Stop() {
  rkora_wave_stop();
}

void PageWaveDevice::Play(std::span<const uint8_t> samples, uint32_t times) {
  rkora_wave_play(samples.data(), samples.size(), times);
}

void PageWaveDevice::PlayFrom(std::span<const uint8_t> samples, uint32_t times, uint32_t playedMs,
                              uint64_t /*positionBytes*/) {
  // The page's device counts its position on the scripts' clock: the time played tells it.
  rkora_wave_play_from(samples.data(), samples.size(), times, playedMs);
}

std::optional<uint64_t> PageWaveDevice::PositionBytes() {
  const double position = rkora_wave_position();
  if (!(position >= 0)) return std::nullopt;  // also NaN
  // Converting a double of 2^64 (about 1.845e19) or more to uint64_t is undefined, so the cut-off
  // sits just below it: 2e19 gives UINT64_MAX, while 4410.7 passes and truncates to 4410.
  if (position >= 1.8e19) return UINT64_MAX;
  return static_cast<uint64_t>(position);
}

void PageScreen::SurfaceUpdated() {
  rkora_surface_updated();
}

void PageScreen::SurfaceRepainted() {
  rkora_surface_repainted();
}

void PageScreen::SurfaceResized() {
  // Before Attach there is no surface to measure, so the notice is dropped.
  if (driver_ == nullptr) return;
  rkora_surface_resized(driver_->surface().width(), driver_->surface().height());
}

void PageScreen::RepaintRequested() {
  rkora_repaint_requested();
}

}  // namespace rkora::web
