#include "app/sdl_wave_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rkora::app {

namespace {

// Silence in unsigned 8-bit PCM.
constexpr uint8_t kSilence = 0x80;

// About 30 ms at the usual 16540 samples per second: short enough that the position the engine
// polls runs close behind what is heard.
constexpr Uint16 kBufferSamples = 512;

// The silence handed out after the last sound before the audio thread waits, in parts of a
// second: it carries the sound's end through the audio server's buffer, which may hold back a
// short piece until more follows.
constexpr uint32_t kSilenceTailDivisor = 4;  // a quarter of a second

// Sends stderr to /dev/null while it lives. The audio libraries behind SDL write lines of their
// own when there is no device; the player says so once, in one line, itself.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SdlWaveDevice::SdlWaveDevice() {
  // Audio brings up SDL's event subsystem, which would otherwise take over SIGINT and SIGTERM and
  // leave the program unable to be stopped from outside.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  audioReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!audioReady_) WarnOnce("no audio subsystem");
}

SdlWaveDevice::~SdlWaveDevice() {
  Close();
  CloseSdlDevice();  // before the subsystem goes: its thread may be waiting in the callback
  if (audioReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlWaveDevice::WarnOnce(const char* what) {
  if (warned_) return;
  warned_ = true;
  std::fprintf(stderr, "rkora: %s (%s); playing without sound\n", what, SDL_GetError());
}

bool SdlWaveDevice::Open(uint32_t samplesPerSecond) {
  Close();
  // When not even the first open worked there is no device: the program stays silent rather than
  // ask again (and have the audio libraries complain on stderr) at every load.
  if (!audioReady_ || noDevice_ || samplesPerSecond == 0 || samplesPerSecond > INT32_MAX) {
    return false;
  }
  // The SDL device itself opens with the first clip: until then (a player with nothing loaded, a
  // scenario without sound) there is no audio thread to wake.
  open_ = true;
  rate_ = samplesPerSecond;
  return true;
}

bool SdlWaveDevice::EnsureDevice() {
  if (!open_) return false;
  if (device_ != 0 && deviceRate_ == rate_) return true;
  CloseSdlDevice();  // open at another rate
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(rate_);
  want.format = AUDIO_U8;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlWaveDevice::FillStream;
  want.userdata = this;
  SDL_AudioSpec have{};
  {
    const std::lock_guard lock(mutex_);
    tailBytes_ = std::max<uint32_t>(rate_ / kSilenceTailDivisor, 1);
    silenceLeft_ = tailBytes_;
  }
  // No changes allowed: SDL converts to whatever the hardware wants, so the callback always
  // produces exactly the clip's bytes at the clip's rate.
  {
    const QuietStderr quiet;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (device_ == 0) {
    noDevice_ = !everOpened_;
    open_ = false;
    WarnOnce("cannot open a sound device");
    return false;
  }
  everOpened_ = true;
  deviceRate_ = rate_;
  UpdateGain();
  // From here on the callback decides: it plays, hands out silence, or waits. SDL's own pause
  // would feed silence for good.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlWaveDevice::Silence() {
  clip_ = nullptr;
  clipLength_ = 0;
  clipBytes_ = 0;
  playedBytes_ = 0;
}

bool SdlWaveDevice::Playable() const {
  return !holding_ && clip_ != nullptr && playedBytes_ < clipBytes_;
}

void SdlWaveDevice::Close() {
  open_ = false;
  const std::lock_guard lock(mutex_);
  Silence();
}

void SdlWaveDevice::CloseSdlDevice() {
  if (device_ == 0) return;
  {
    const std::lock_guard lock(mutex_);
    leaving_ = true;
  }
  wake_.notify_all();
  SDL_CloseAudioDevice(device_);  // waits for the audio thread to leave the callback and end
  device_ = 0;
  const std::lock_guard lock(mutex_);
  leaving_ = false;
  waiting_ = false;
}

bool SdlWaveDevice::AudioThreadWaiting() {
  const std::lock_guard lock(mutex_);
  return waiting_;
}

void SdlWaveDevice::Stop() {
  const std::lock_guard lock(mutex_);
  Silence();
}

void SdlWaveDevice::SetPaused(bool paused) {
  paused_ = paused;
  {
    const std::lock_guard lock(mutex_);
    holding_ = paused;
  }
  wake_.notify_all();
}

bool SdlWaveDevice::Sounding() {
  if (device_ == 0) return false;
  const std::lock_guard lock(mutex_);
  return clip_ != nullptr && playedBytes_ < clipBytes_;
}

void SdlWaveDevice::WaitForProgress(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const uint64_t seen = playedBytes_;
  progress_.wait_for(lock, timeout, [&] { return playedBytes_ != seen; });
}

void SdlWaveDevice::SetVolume(int32_t percent) {
  volume_ = std::clamp<int32_t>(percent, 0, 100);
  UpdateGain();
}

void SdlWaveDevice::SetMuted(bool muted) {
  muted_ = muted;
  UpdateGain();
}

void SdlWaveDevice::UpdateGain() {
  const std::lock_guard lock(mutex_);
  gain_ = muted_ ? 0 : volume_ * 256 / 100;
}

void SdlWaveDevice::Play(std::span<const uint8_t> samples, uint32_t times) {
  if (!EnsureDevice()) return;
  {
    const std::lock_guard lock(mutex_);
    // The clip takes over at once, from its first byte, and the position counts from there. An
    // empty one leaves silence.
    clip_ = samples.empty() ? nullptr : samples.data();
    clipLength_ = static_cast<uint32_t>(samples.size());
    clipBytes_ = uint64_t{clipLength_} * times;
    playedBytes_ = 0;
  }
  wake_.notify_all();
}

void SdlWaveDevice::PlayFrom(std::span<const uint8_t> samples, uint32_t times,
                             uint32_t /*playedMs*/, uint64_t positionBytes) {
  if (!EnsureDevice()) return;
  {
    const std::lock_guard lock(mutex_);
    clip_ = samples.empty() ? nullptr : samples.data();
    clipLength_ = static_cast<uint32_t>(samples.size());
    clipBytes_ = uint64_t{clipLength_} * times;
    playedBytes_ = std::min(positionBytes, clipBytes_);
    if (playedBytes_ >= clipBytes_) clip_ = nullptr;
  }
  wake_.notify_all();
}

std::optional<uint64_t> SdlWaveDevice::PositionBytes() {
  if (!open_) return std::nullopt;
  const std::lock_guard lock(mutex_);
  return playedBytes_;
}

void SDLCALL SdlWaveDevice::FillStream(void* self, Uint8* stream, int length) {
  static_cast<SdlWaveDevice*>(self)->Fill(stream, length > 0 ? static_cast<uint32_t>(length) : 0);
}

// Runs on SDL's audio thread, with SDL's device lock held: nothing on the user interface's side
// takes that lock but the close of the SDL device, which wakes this first.
void SdlWaveDevice::Fill(uint8_t* stream, uint32_t length) {
  std::unique_lock lock(mutex_);
  // Nothing to play and the tail of silence handed out: wait here rather than be called again for
  // more silence every buffer.
  if (!leaving_ && !Playable() && silenceLeft_ == 0) {
    waiting_ = true;
    wake_.wait(lock, [this] { return leaving_ || Playable(); });
    waiting_ = false;
  }
  uint32_t done = 0;
  while (done < length && Playable()) {
    // The repeats follow each other without a gap.
    const uint32_t offset = static_cast<uint32_t>(playedBytes_ % clipLength_);
    const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(
        {uint64_t{clipLength_ - offset}, uint64_t{length - done}, clipBytes_ - playedBytes_}));
    if (gain_ == 256) {
      std::memcpy(stream + done, clip_ + offset, run);
    } else {
      for (uint32_t i = 0; i < run; ++i) {
        const int32_t level = int32_t{clip_[offset + i]} - kSilence;
        stream[done + i] = static_cast<uint8_t>(kSilence + level * gain_ / 256);
      }
    }
    done += run;
    playedBytes_ += run;
  }
  if (clip_ != nullptr && playedBytes_ >= clipBytes_) clip_ = nullptr;
  if (done > 0) progress_.notify_all();
  const uint32_t silent = length - done;
  silenceLeft_ = done > 0 ? tailBytes_ : silenceLeft_ - std::min(silenceLeft_, silent);
  std::memset(stream + done, kSilence, silent);
}

}  // namespace rkora::app
