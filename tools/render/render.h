// `rks render`: a virtual run as PNG frames, an animated GIF or an MP4 with its sound track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "headless/virtual_run.h"
#include "tools/render/video_writer.h"

namespace rks {

enum class RenderTarget { kPngFolder, kGif, kMp4 };

struct RenderOptions {
  rkora::headless::VirtualRunOptions run;
  RenderTarget target = RenderTarget::kMp4;
  int scale = 1;          // whole-number enlargement, nearest neighbour
  bool progress = false;  // draw a progress bar on stderr
  int crf = kDefaultCrf;  // MP4: the H.264 quality (0 lossless to 51)
  // GIF, MP4: this many frames a second, each the window at its moment, for editors that take
  // no variable frame rate (a GIF's must divide 100). 0: a frame for each change of the window.
  int fps = 0;
  // Only this span of the run (ms from its start) is written; the run itself starts at 0.
  uint32_t fromMs = 0;
  std::optional<uint32_t> toMs;
};

struct RenderReport {
  size_t presentations = 0;  // made by the run
  size_t frames = 0;         // written (PNG: one per presentation; GIF, MP4: one per distinct time)
  int32_t width = 0, height = 0;  // of the frames written
  uint64_t durationMs = 0;        // of the video
  // With a replay: where it first parted from its recording, and what it was told (a recording
  // of another scenario file).
  std::optional<rkora::ReplayMismatch> replayMismatch;
  std::vector<std::string> replayRefusals;
  // Why the run ended early, if it did: stalled when it ran for kStallSeconds of work without
  // ever waiting (a loop that never waits), cut when it reached --max-ms.
  bool stalled = false;
  bool cut = false;
  uint32_t endMs = 0;  // the run's end, from its start
};

// A run that does this much work (in seconds of this machine's time) without waiting once is
// stopped: what it showed until then is written. Render runs the scenario twice (a survey, then
// the writing), so such a run is given up within twice this.
inline constexpr int kStallSeconds = 5;

enum class RenderResult { kDone, kBadFile, kWriteFailed, kBadOptions };

// The target an output name asks for: a folder when it has no extension or ends with '/',
// otherwise .gif or .mp4, and "-" a GIF on standard output. False for any other extension.
bool RenderTargetFor(const std::string& output, RenderTarget& target);

// Runs the scenario twice: once to learn the frame sizes, the times and the sound, once to
// write. GIF and MP4 frames all have the size of the largest window surface of the run (times
// the scale), each surface centred on black; a frame is the window after the last presentation
// at its clock time and is held until the next. The video starts at the run's start and ends
// at its end, or when a sound that still plays once through at the end of the run has finished.
// GIF frames keep to a 20 ms grid (viewers do not honour shorter delays). With a frame rate,
// frame k shows the window as it was at fromMs + k / fps s. With a span, the video shows the run
// from fromMs until toMs or its end; kBadOptions when the run ends before fromMs, or
// the options do not fit together or with the output.
RenderResult RenderScenario(const std::string& file, const std::string& output,
                            const RenderOptions& options, RenderReport& report, std::string& error);

}  // namespace rks
