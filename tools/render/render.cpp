#include "tools/render/render.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "driver/run_driver.h"
#include "tools/encode/input_file.h"
#include "tools/encode/png_file.h"
#include "tools/encode/replacing_file.h"
#include "tools/render/frame_palette.h"
#include "tools/render/sound_track.h"
#include "tools/render/video_writer.h"

namespace rks {

using rkora::headless::RunVirtual;
using rkora::headless::VirtualRunObserver;
using rkora::headless::VirtualRunOptions;

namespace {

// A sound that goes on after the run has ended is followed this far at most.
constexpr uint64_t kLongestTailMs = 60000;
constexpr uint64_t kGifStepMs = 20;

class ProgressBar {
 public:
  ProgressBar(bool enabled, size_t total) : enabled_(enabled), total_(std::max<size_t>(total, 1)) {}
  void Update(size_t done) {
    if (!enabled_) return;
    const int percent = int(std::min<size_t>(done, total_) * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\rrender [%.*s%.*s] %3d%%  %zu/%zu presentations", filled,
                 "########################################", kWidth - filled,
                 "                                        ", percent, done, total_);
    std::fflush(stderr);
  }
  void Done() {
    if (enabled_ && shown_ >= 0) std::fprintf(stderr, "\n");
  }

 private:
  bool enabled_;
  size_t total_;
  int shown_ = -1;
};

// Pass one: what the run presents, how large, when it ends, and what it plays.
class Survey final : public VirtualRunObserver {
 public:
  // The window opens at 320 x 200 (640 x 600 in the debug view) and keeps that size until a
  // script changes the screen mode; a run that never presents still shows that window.
  explicit Survey(const RenderOptions& options) : options_(options) {
    const bool debug = (options.run.options & rkora::kOptionDebug) != 0;
    width = debug ? 640 : 320;
    height = debug ? 600 : 200;
  }

  void OnLoad(const rkora::Player&, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    loaded = ok;
    loadMessages = messages;
  }
  void OnPresent(uint32_t t, const rkora::Player&, const rkora::WindowSurface& surface) override {
    ++presentations;
    if (presentations == 1 || t != lastTime) ++distinctTimes;
    if (presentations == 1) firstTime = t;
    lastTime = t;
    width = std::max(width, surface.width());
    height = std::max(height, surface.height());
  }
  void OnFinished(const rkora::RunDriver& driver) override {
    replayMismatch = driver.replayMismatch();
  }
  void OnRefused(const std::string& message) override { replayRefusals.push_back(message); }
  // A run that never waits is stopped after kStallSeconds of work since its last wait; the
  // writing pass then ends at the same point of the virtual clock.
  bool KeepRunning(bool waited) override {
    const auto now = std::chrono::steady_clock::now();
    if (waited) {
      lastWait_ = now;
      return true;
    }
    stalled = now - lastWait_ > std::chrono::seconds(kStallSeconds);
    return !stalled;
  }
  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player&,
             const rkora::VirtualWaveDevice& wave) override {
    end = reason;
    span.startMs = options_.run.startMs;
    span.endMs = uint32_t(t - options_.run.startMs);
    // ESC stops the sound and a limit cuts the run short: only a run that ended by itself lets
    // a last sound play out.
    if (reason == rkora::RunEnd::kEnd || reason == rkora::RunEnd::kMark) {
      span.endMs = std::min(SoundTail(wave.log(), span), span.endMs + kLongestTailMs);
    }
    if (options_.target == RenderTarget::kMp4) {
      trackOk = BuildSoundTrack(wave.log(), span, kVideoSoundRate, track, trackError);
    }
  }

  bool loaded = false;
  std::vector<std::pair<std::string, std::string>> loadMessages;
  size_t presentations = 0, distinctTimes = 0;
  uint32_t firstTime = 0, lastTime = 0;
  int32_t width = 0, height = 0;
  SoundTrackSpan span;
  std::vector<float> track;
  bool trackOk = true;
  std::string trackError;
  std::optional<rkora::ReplayMismatch> replayMismatch;
  std::vector<std::string> replayRefusals;
  bool stalled = false;
  rkora::RunEnd end = rkora::RunEnd::kNone;

 private:
  const RenderOptions& options_;
  std::chrono::steady_clock::time_point lastWait_ = std::chrono::steady_clock::now();
};

// Draws a surface, enlarged, into a canvas at (x, y): each source row is enlarged once and then
// copied whole, as often as the scale asks.
void Blit(const rkora::WindowSurface& surface, int scale, std::vector<uint8_t>& canvas,
          int32_t canvasWidth, int32_t x0, int32_t y0) {
  const std::vector<uint8_t>& rgb = surface.rgb();
  const size_t sourceRow = size_t(surface.width()) * 3, row = sourceRow * size_t(scale);
  uint8_t* out = canvas.data() + (size_t(y0) * size_t(canvasWidth) + size_t(x0)) * 3;
  const size_t stride = size_t(canvasWidth) * 3;
  for (int32_t y = 0; y < surface.height(); ++y) {
    const uint8_t* source = rgb.data() + size_t(y) * sourceRow;
    if (scale == 1) {
      std::memcpy(out, source, row);
    } else {
      for (int32_t x = 0; x < surface.width(); ++x) {
        for (int k = 0; k < scale; ++k)
          std::memcpy(out + (size_t(x) * size_t(scale) + size_t(k)) * 3, source + size_t(x) * 3, 3);
      }
    }
    for (int k = 1; k < scale; ++k) std::memcpy(out + size_t(k) * stride, out, row);
    out += size_t(scale) * stride;
  }
}

// Pass two for PNG frames: every presentation as it is shown, as an indexed PNG (the window shows
// at most 256 colours). Frames are encoded and written on worker threads, a few in flight at a
// time; frames.txt lists them in order.
class PngWriter final : public VirtualRunObserver {
 public:
  PngWriter(const std::filesystem::path& folder, const RenderOptions& options, ProgressBar& bar)
      : folder_(folder), options_(options), bar_(bar) {
    timing_ = "# frame file, clock (ms) of the presentation, width, height\n";
    const unsigned workers = std::max(1u, CoresToRunOn());
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~PngWriter() override { Stop(); }

  void OnPresent(uint32_t t, const rkora::Player&, const rkora::WindowSurface& surface) override {
    if (Failed()) return;
    const uint32_t clock = t - options_.run.startMs;
    if (clock < options_.fromMs || (options_.toMs && clock >= *options_.toMs)) return;
    ++written;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06zu.png", written);
    const int s = options_.scale;
    Job job;
    job.path = (folder_ / name).string();
    job.width = surface.width() * s;
    job.height = surface.height() * s;
    job.rgb.resize(size_t(job.width) * size_t(job.height) * 3);
    Blit(surface, s, job.rgb, job.width, 0, 0);
    timing_ += std::string(name) + ' ' + std::to_string(t) + ' ' + std::to_string(job.width) + ' ' +
               std::to_string(job.height) + '\n';
    {
      std::unique_lock lock(mutex_);
      // Memory stays bounded: at most two frames a worker wait.
      room_.wait(lock, [this] { return jobs_.size() < 2 * workers_.size(); });
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    bar_.Update(written);
  }

  bool Finish(std::string& why) {
    Stop();
    std::string failure;
    if (error.empty() &&
        !WriteFileReplacing((folder_ / "frames.txt").string(),
                            {reinterpret_cast<const uint8_t*>(timing_.data()), timing_.size()},
                            failure)) {
      error = (folder_ / "frames.txt").string() + ": " + failure;
    }
    why = error;
    return error.empty();
  }

  size_t written = 0;
  std::string error;  // the first failure (read after Finish)

 private:
  struct Job {
    std::string path;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
  };

  bool Failed() {
    std::lock_guard lock(mutex_);
    return !error.empty();
  }

  void Work() {
    std::vector<uint8_t> indices;
    std::array<uint32_t, 256> palette{};
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      room_.notify_one();
      indices.resize(size_t(job.width) * size_t(job.height));
      const size_t used =
          ToPalette(job.rgb.data(), job.width, job.height, indices.data(), job.width, palette);
      std::vector<RgbColour> colours(used);
      for (size_t i = 0; i < used; ++i) {
        colours[i] = {uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i])};
      }
      std::string why;
      if (!WriteIndexedPng(job.path, job.width, job.height, indices, colours, {}, why)) {
        std::lock_guard lock(mutex_);
        if (error.empty()) error = job.path + ": " + why;
      }
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_all();
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
  }

  std::filesystem::path folder_;
  const RenderOptions& options_;
  ProgressBar& bar_;
  std::string timing_;  // frames.txt, written at the end
  std::mutex mutex_;    // guards jobs_, stop_ and error
  std::condition_variable ready_, room_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

// Pass two for GIF and MP4: one frame per distinct presentation time, held until the next; or,
// at a constant frame rate, one frame per step of the rate, each the window at its moment. The
// video covers `lengthMs` of the run from options.fromMs.
class VideoFrames final : public VirtualRunObserver {
 public:
  VideoFrames(VideoWriter& writer, const RenderOptions& options, uint64_t lengthMs, int32_t width,
              int32_t height, ProgressBar& bar)
      : writer_(writer),
        options_(options),
        lengthMs_(lengthMs),
        frameCount_(std::max<uint64_t>(
            1, (lengthMs * uint64_t(options.fps) + 999) / 1000)),  // used at a constant rate
        width_(width),
        height_(height),
        bar_(bar),
        canvas_(size_t(width) * size_t(height) * 3, 0) {}

  void OnPresent(uint32_t t, const rkora::Player&, const rkora::WindowSurface& surface) override {
    if (!error.empty()) return;
    const uint32_t clock = t - options_.run.startMs;
    if (options_.fps > 0) {
      // The frames whose moments come before this presentation show the window before it. As
      // without a rate, a presentation in the first timer call starts the video.
      const bool firstCall = options_.fromMs == 0 && clock <= rkora::kTickMs;
      WriteSteadyFramesBefore(firstCall ? 0 : clock);
      Draw(surface);
      return;
    }
    if (options_.toMs && clock >= *options_.toMs) return;
    // What the window shows at the start of the span stands for all that came before it.
    uint64_t at = clock > options_.fromMs ? clock - options_.fromMs : 0;
    // Viewers show GIF delays under 2 centiseconds as 10: GIF frames keep to a 20 ms grid, the
    // last presentation in each step standing for it.
    if (options_.target == RenderTarget::kGif) at = at / kGifStepMs * kGifStepMs;
    if (pendingSource_ && *pendingSource_ != at) Emit(at);
    if (!pendingSource_) {
      // The window is black until the first presentation; one in the first timer call starts
      // the video, a later one (or any after the start of a span) is preceded by the black
      // window.
      if (emitted_ == 0 && at > Lead()) {
        std::fill(canvas_.begin(), canvas_.end(), 0);
        pendingStart_ = 0;
        Emit(at);
      }
      pendingSource_ = at;
      pendingStart_ = emitted_ == 0 ? 0 : at;
    }
    Draw(surface);
  }

  bool Finish(std::string& why) {
    if (error.empty() && options_.fps > 0) {
      WriteSteadyFramesBefore(UINT64_MAX);
      endMs = frameCount_ * 1000 / uint64_t(options_.fps);
    } else if (error.empty()) {
      if (!pendingSource_) pendingSource_ = pendingStart_ = 0;  // no presentation: one black frame
      uint64_t until = std::max<uint64_t>(lengthMs_, *pendingSource_ + FirstCallMs());
      if (options_.target == RenderTarget::kGif)
        until = (until + kGifStepMs - 1) / kGifStepMs * kGifStepMs;
      Emit(until);
      if (error.empty()) WriteHeld();
    }
    if (error.empty()) writer_.Finish(error);
    why = error;
    return error.empty();
  }

  size_t written = 0;
  uint64_t endMs = 0;
  std::string error;

 private:
  uint64_t FirstCallMs() const { return options_.target == RenderTarget::kGif ? kGifStepMs : 10; }
  // How late the first presentation may come and still start the video.
  uint64_t Lead() const { return options_.fromMs == 0 ? FirstCallMs() : 0; }

  void Draw(const rkora::WindowSurface& surface) {
    const int s = options_.scale;
    // Black around a window smaller than the video; one that fills it covers every byte.
    if (surface.width() * s != width_ || surface.height() * s != height_) {
      std::fill(canvas_.begin(), canvas_.end(), 0);
    }
    Blit(surface, s, canvas_, width_, (width_ - surface.width() * s) / 2,
         (height_ - surface.height() * s) / 2);
    ++presented_;
    bar_.Update(presented_);
  }

  // At a constant rate: writes the window as it is now for every frame whose moment,
  // fromMs + k / fps s, comes before `clock` (ms from the run's start).
  void WriteSteadyFramesBefore(uint64_t clock) {
    const uint64_t fps = uint64_t(options_.fps);
    while (error.empty() && written < frameCount_ &&
           (clock == UINT64_MAX || options_.fromMs * fps + written * 1000 < clock * fps)) {
      if (!writer_.WriteFrame(canvas_.data(), written, written + 1, error)) return;
      ++written;
    }
  }

  // The pending frame is shown from pendingStart_ until `until`. A frame that looks like the one
  // before it only makes that one last longer (both formats carry each frame's duration), so
  // a frame is written once the next different one arrives, or at the end.
  void Emit(uint64_t until) {
    if (options_.target == RenderTarget::kGif) until = until / 10 * 10;
    if (!held_.empty() && held_ != canvas_) WriteHeld();
    if (held_.empty()) {
      held_.swap(canvas_);
      canvas_.resize(held_.size());
      heldStart_ = pendingStart_;
    }
    heldUntil_ = until;
    ++emitted_;
    endMs = until;
    pendingSource_.reset();
  }

  void WriteHeld() {
    if (!writer_.WriteFrame(held_.data(), heldStart_, heldUntil_, error)) return;
    ++written;
    held_.clear();
  }

  VideoWriter& writer_;
  const RenderOptions& options_;
  uint64_t lengthMs_;
  uint64_t frameCount_;
  int32_t width_, height_;
  ProgressBar& bar_;
  std::vector<uint8_t> canvas_;
  size_t emitted_ = 0;         // frames handed on, some of them held longer instead of written
  std::vector<uint8_t> held_;  // the last frame, not written yet (empty: none)
  uint64_t heldStart_ = 0, heldUntil_ = 0;  // where it starts and, so far, ends in the video
  std::optional<uint64_t> pendingSource_;   // the clock (from the start) the frame shows
  uint64_t pendingStart_ = 0;               // where it starts in the video
  size_t presented_ = 0;
};

}  // namespace

bool RenderTargetFor(const std::string& output, RenderTarget& target) {
  if (output.empty()) return false;
  if (output == "-") {  // standard output takes a GIF
    target = RenderTarget::kGif;
    return true;
  }
  if (output.back() == '/') {
    target = RenderTarget::kPngFolder;
    return true;
  }
  std::string extension = std::filesystem::path(output).extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension.empty())
    target = RenderTarget::kPngFolder;
  else if (extension == ".gif")
    target = RenderTarget::kGif;
  else if (extension == ".mp4")
    target = RenderTarget::kMp4;
  else
    return false;
  return true;
}

RenderResult RenderScenario(const std::string& file, const std::string& output,
                            const RenderOptions& options, RenderReport& report,
                            std::string& error) {
  report = RenderReport{};
  if (options.fps > 0 && options.target == RenderTarget::kPngFolder) {
    error = "a frame rate is for a GIF or an MP4 (PNG frames are one per presentation)";
    return RenderResult::kBadOptions;
  }
  if (options.fps > 0 && options.target == RenderTarget::kGif &&
      (options.fps > 50 || 100 % options.fps != 0)) {
    error = "a GIF's frame rate must divide 100 (1, 2, 4, 5, 10, 20, 25 or 50 frames a second)";
    return RenderResult::kBadOptions;
  }
  if (options.toMs && *options.toMs <= options.fromMs) {
    error = "the span ends before it starts (--to must be later than --from)";
    return RenderResult::kBadOptions;
  }
  std::string unreadable;
  if (!CheckInputFile(file, UINT64_MAX, unreadable)) {
    error = file + ": " + unreadable;
    return RenderResult::kBadFile;
  }
  VirtualRunOptions surveyRun = options.run;
  surveyRun.logWave = options.target != RenderTarget::kPngFolder;  // the sound sets the end
  surveyRun.drawSurface = false;
  Survey survey(options);
  if (RunVirtual(file, surveyRun, survey) != 0 || !survey.loaded) {
    error = file + ":";
    for (const auto& [text, caption] : survey.loadMessages)
      error += " " + text + " (" + caption + ")";
    if (survey.loadMessages.empty()) error += " the scenario could not be loaded";
    return RenderResult::kBadFile;
  }
  if (!survey.trackOk) {
    error = file + ": " + survey.trackError;
    return RenderResult::kWriteFailed;
  }
  report.presentations = survey.presentations;
  report.replayMismatch = survey.replayMismatch;
  report.replayRefusals = survey.replayRefusals;
  report.stalled = survey.stalled;
  // A cut after the end of the span asked for takes nothing from the video.
  report.cut = !survey.stalled && survey.end == rkora::RunEnd::kLimit &&
               survey.span.endMs >= options.run.maxMs &&
               !(options.toMs && *options.toMs <= survey.span.endMs);
  report.endMs = survey.span.endMs;
  if (options.fromMs > 0 && options.fromMs >= survey.span.endMs) {
    char at[96];
    std::snprintf(at, sizeof at, "the run ends at %.2f s, before the span starts (--from %.2f s)",
                  double(survey.span.endMs) / 1000.0, double(options.fromMs) / 1000.0);
    error = file + ": " + at;
    return RenderResult::kBadOptions;
  }
  // The span of the run the video shows, and the sound of that span.
  const uint64_t spanEnd =
      options.toMs ? std::min<uint64_t>(*options.toMs, survey.span.endMs) : survey.span.endMs;
  const uint64_t lengthMs = spanEnd - options.fromMs;
  if (options.fromMs > 0 || options.toMs) {
    const auto sample = [](uint64_t ms) { return size_t(ms * kVideoSoundRate / 1000); };
    std::vector<float>& track = survey.track;
    track.erase(track.begin(),
                track.begin() + ptrdiff_t(std::min(sample(options.fromMs), track.size())));
    track.resize(std::min(track.size(), sample(lengthMs)));
  }
  ProgressBar bar(options.progress, survey.presentations);
  VirtualRunOptions run = options.run;
  run.logWave = false;
  if (survey.stalled) run.maxMs = survey.span.endMs;  // where the survey stopped it

  if (options.target == RenderTarget::kPngFolder) {
    std::error_code ec;
    std::filesystem::create_directories(output, ec);
    if (ec) {
      error = output + ": cannot create the folder: " + ec.message();
      return RenderResult::kWriteFailed;
    }
    // Frames of an earlier render into the same folder would mix with these.
    for (const auto& entry : std::filesystem::directory_iterator(output, ec)) {
      const std::string name = entry.path().filename().string();
      if (name == "frames.txt" ||
          (name.size() == 16 && name.starts_with("frame_") && name.ends_with(".png"))) {
        std::filesystem::remove(entry.path(), ec);
      }
    }
    PngWriter writer(output, options, bar);
    RunVirtual(file, run, writer);
    bar.Done();
    if (!writer.Finish(error)) return RenderResult::kWriteFailed;
    report.frames = writer.written;
    report.durationMs = lengthMs;
    return RenderResult::kDone;
  }

  // Frames keep one size; H.264 wants it even.
  auto even = [](int32_t v) { return v + v % 2; };
  const int32_t width = even(std::max(survey.width, 1) * options.scale);
  const int32_t height = even(std::max(survey.height, 1) * options.scale);
  const VideoFormat format =
      options.target == RenderTarget::kGif ? VideoFormat::kGif : VideoFormat::kMp4;
  std::unique_ptr<VideoWriter> writer = VideoWriter::Open(
      format, output, width, height, format == VideoFormat::kMp4 ? &survey.track : nullptr,
      kVideoSoundRate, error, options.crf, options.fps);
  if (!writer) {
    error = output + ": " + error;
    return RenderResult::kWriteFailed;
  }
  VideoFrames frames(*writer, options, lengthMs, width, height, bar);
  RunVirtual(file, run, frames);
  bar.Done();
  if (!frames.Finish(error)) {
    error = output + ": " + error;  // an earlier file of the name stays as it was
    return RenderResult::kWriteFailed;
  }
  report.frames = frames.written;
  report.width = width;
  report.height = height;
  report.durationMs = frames.endMs;
  return RenderResult::kDone;
}

}  // namespace rks
