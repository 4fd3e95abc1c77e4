// rks render against the virtual run it is made from.
#include "tools/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scenario_writer.h"
#include "tests/tools/media_reader.h"
#include "tests/tools/tool_fixtures.h"
#include "tools/encode/picture_encoder.h"
#include "tools/encode/png_file.h"

namespace rks {

using rkora::headless::RunVirtual;
using rkora::headless::VirtualRunObserver;
using rkora::headless::VirtualRunOptions;

namespace {

using rkora::test::Bytes;

// What the window shows at each presentation, and when the run plays and ends.
class Capture final : public VirtualRunObserver {
 public:
  struct Shown {
    uint32_t t;
    int32_t width, height;
    std::vector<uint8_t> rgb;
  };
  void OnPresent(uint32_t t, const rkora::Player&, const rkora::WindowSurface& s) override {
    shown.push_back({t, s.width(), s.height(), s.rgb()});
  }
  void OnSoundPlay(uint32_t t, int, bool) override { playedAt = t; }
  void OnEnd(uint32_t t, rkora::RunEnd, const rkora::Player&,
             const rkora::VirtualWaveDevice&) override {
    endedAt = t;
  }
  std::vector<Shown> shown;
  uint32_t playedAt = 0, endedAt = 0;
};

constexpr uint32_t kStart = 1000;
constexpr uint32_t kClipMs = 2000;

// A run that draws, fills, changes colours and screen mode, and plays a clip that outlasts it.
std::string WriteScenario(const test::ScratchFolder& dir) {
  IndexedImage image(64, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) image.Set(x, y, uint8_t(x / 8 + y / 10 * 8 + 1));
  std::vector<uint8_t> picture;
  std::string error;
  EXPECT_TRUE(EncodePicture(image, picture, error)) << error;
  Bytes colours;
  for (int i = 0; i < 64; ++i)
    colours.insert(colours.end(), {uint8_t(i * 4), uint8_t(255 - i * 4), 90});
  Bytes clip(16540 * kClipMs / 1000);
  for (size_t i = 0; i < clip.size(); ++i)
    clip[i] = uint8_t((i / 20) % 2 ? 0x40 : 0xC0);  // signed PCM
  const std::string script = rkora::test::Script(
      {"r.nak", "r.pkn"},
      "wsize0,0,320,200 d0 disp0 t30 box0,0,50,50,12 disp30 pcm0 gmode1 wsize0,0,640,400 "
      "disp60 pal0 disp90 d0,100,100 disp95 t120 \\");
  const Bytes file =
      rkora::test::Scenario(script)
          .Section(rkora::test::ImageBank().Palette(0, colours).Picture(picture).Build())
          .Section(rkora::test::SoundBank().Record(0, clip).Build())
          .Build();
  const std::string path = dir / "run.rks";
  test::WriteText(path, std::string(file.begin(), file.end()));
  return path;
}

RenderOptions Options(RenderTarget target) {
  RenderOptions options;
  options.target = target;
  options.run.startMs = kStart;
  return options;
}

Capture Reference(const std::string& file) {
  Capture capture;
  VirtualRunOptions run;
  run.startMs = kStart;
  EXPECT_EQ(RunVirtual(file, run, capture), 0);
  return capture;
}

// The frames a video holds: one per step of `step` ms that has presentations (its last one
// stands for it), except that a frame showing what the one before it shows only makes that one
// last longer.
size_t VideoFrames(const Capture& c, uint32_t step) {
  std::map<uint32_t, const Capture::Shown*> steps;
  for (const Capture::Shown& s : c.shown) steps[(s.t - kStart) / step] = &s;
  size_t frames = 0;
  const Capture::Shown* before = nullptr;
  for (const auto& [at, shown] : steps) {
    frames += before == nullptr || shown->width != before->width ||
              shown->height != before->height || shown->rgb != before->rgb;
    before = shown;
  }
  return frames;
}

// A window centred on black in a frame of width x height (all black without one).
std::vector<uint8_t> Framed(const Capture::Shown* shown, int width, int height) {
  std::vector<uint8_t> canvas(size_t(width) * size_t(height) * 3, 0);
  if (shown == nullptr) return canvas;
  const int x0 = (width - shown->width) / 2, y0 = (height - shown->height) / 2;
  for (int y = 0; y < shown->height; ++y) {
    std::copy_n(shown->rgb.begin() + ptrdiff_t(y) * shown->width * 3, shown->width * 3,
                canvas.begin() + (ptrdiff_t(y0 + y) * width + x0) * 3);
  }
  return canvas;
}

// Each frame a video of the run from `from` until `to` (ms from its start) should hold: the
// window of its step of `step` ms, what was shown by the start standing for the first step, a
// frame like the one before it left out.
std::vector<std::vector<uint8_t>> ExpectedFrames(const Capture& c, uint32_t step, int width,
                                                 int height, uint32_t from = 0,
                                                 uint32_t to = UINT32_MAX) {
  std::map<uint32_t, const Capture::Shown*> steps;
  for (const Capture::Shown& s : c.shown) {
    const uint32_t clock = s.t - kStart;
    if (clock < to) steps[(clock > from ? clock - from : 0) / step] = &s;
  }
  std::vector<std::vector<uint8_t>> expected;
  for (const auto& [at, shown] : steps) {
    std::vector<uint8_t> canvas = Framed(shown, width, height);
    if (expected.empty() || expected.back() != canvas) expected.push_back(std::move(canvas));
  }
  return expected;
}

// The window as it was at `ms` from the run's start: the last presentation at or before it.
std::vector<uint8_t> WindowAt(const Capture& c, double ms, int width, int height) {
  const Capture::Shown* shown = nullptr;
  for (const Capture::Shown& s : c.shown) {
    if (s.t - kStart <= ms) shown = &s;
  }
  return Framed(shown, width, height);
}

// Peak signal to noise of a picture against the one it should be, in dB.
double Psnr(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size() || want.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < want.size(); ++i)
    sum += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(want.size()) / sum);
}

TEST(RenderTest, PngFramesAreTheWindowAtEachPresentation) {
  test::ScratchFolder dir;
  const std::string file = WriteScenario(dir);
  const Capture reference = Reference(file);
  ASSERT_GE(reference.shown.size(), 6u);
  RenderReport report;
  std::string error;
  ASSERT_EQ(RenderScenario(file, dir / "frames/", Options(RenderTarget::kPngFolder), report, error),
            RenderResult::kDone)
      << error;
  EXPECT_EQ(report.frames, reference.shown.size());
  std::ifstream timing(dir / "frames/frames.txt");
  std::string line;
  std::getline(timing, line);  // the heading
  for (size_t i = 0; i < reference.shown.size(); ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "frames/frame_%06zu.png", (i + 1) % 1000000);
    PngImage png;
    ASSERT_TRUE(ReadPng(dir / name, png, error)) << error;
    const Capture::Shown& want = reference.shown[i];
    ASSERT_EQ(png.width, want.width) << name;
    ASSERT_EQ(png.height, want.height) << name;
    // Indexed: the window shows at most 256 colours.
    ASSERT_TRUE(png.indexed) << name;
    std::vector<uint8_t> rgb;
    for (const uint8_t index : png.indices) {
      const RgbColour& c = png.palette[index];
      rgb.insert(rgb.end(), {c.red, c.green, c.blue});
    }
    EXPECT_TRUE(rgb == want.rgb) << name;
    ASSERT_TRUE(std::getline(timing, line));
    EXPECT_EQ(line, std::string(name + 7) + " " + std::to_string(want.t) + " " +
                        std::to_string(want.width) + " " + std::to_string(want.height));
  }
}

TEST(RenderTest, Mp4HoldsEachFrameUntilTheNextAndCarriesTheSound) {
  test::ScratchFolder dir;
  const std::string file = WriteScenario(dir);
  const Capture reference = Reference(file);
  RenderReport report;
  std::string error;
  ASSERT_EQ(RenderScenario(file, dir / "run.mp4", Options(RenderTarget::kMp4), report, error),
            RenderResult::kDone)
      << error;
  const test::MediaInfo media = test::ReadMedia(dir / "run.mp4", true);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.videoCodec, "h264");
  EXPECT_EQ(media.soundCodec, "aac");
  // The largest window of the run (640 x 400 after gmode1) sets the size.
  EXPECT_EQ(media.width, 640);
  EXPECT_EQ(media.height, 400);
  EXPECT_EQ(size_t(media.videoFrames), VideoFrames(reference, 10));
  // Each frame shows its step's window, as closely as lossy H.264 and 4:2:0 colour allow: a
  // swapped plane, a wrong row stride or a frame out of place costs far more than this.
  const std::vector<std::vector<uint8_t>> expected =
      ExpectedFrames(reference, 10, media.width, media.height);
  ASSERT_EQ(media.pictures.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_GT(Psnr(media.pictures[i], expected[i]), 34.0) << "frame " << i;
  }
  // The run ends at its mark while the clip still plays; the video lasts until the clip ends.
  const double seconds = (reference.playedAt - kStart + kClipMs) / 1000.0;
  ASSERT_GT(reference.playedAt + kClipMs, reference.endedAt);
  EXPECT_NEAR(media.videoSeconds, seconds, 0.011);
  EXPECT_NEAR(media.soundSeconds, seconds, 0.05);
  // Silence until the clip starts, sound after.
  auto rms = [&](double from, double to) {
    double sum = 0;
    const size_t a = size_t(from * media.soundRate), b = size_t(to * media.soundRate);
    for (size_t i = a; i < b && i < media.sound.size(); ++i)
      sum += double(media.sound[i]) * media.sound[i];
    return std::sqrt(sum / double(b - a));
  };
  const double starts = (reference.playedAt - kStart) / 1000.0;
  EXPECT_LT(rms(0.0, starts - 0.05), 0.01);
  EXPECT_GT(rms(starts + 0.05, seconds - 0.05), 0.2);
}

TEST(RenderTest, GifFramesKeepToTwentyMillisecondStepsAndShowTheWindow) {
  test::ScratchFolder dir;
  const std::string file = WriteScenario(dir);
  const Capture reference = Reference(file);
  RenderReport report;
  std::string error;
  ASSERT_EQ(RenderScenario(file, dir / "run.gif", Options(RenderTarget::kGif), report, error),
            RenderResult::kDone)
      << error;
  const test::MediaInfo media = test::ReadMedia(dir / "run.gif", true);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.videoCodec, "gif");
  EXPECT_EQ(media.width, 640);
  EXPECT_EQ(size_t(media.videoFrames), VideoFrames(reference, 20));
  const double seconds = std::ceil((reference.playedAt - kStart + kClipMs) / 20.0) * 0.02;
  EXPECT_NEAR(media.videoSeconds, seconds, 1e-9);
  const std::vector<std::vector<uint8_t>> expected =
      ExpectedFrames(reference, 20, media.width, media.height);
  ASSERT_EQ(media.pictures.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(media.pictures[i] == expected[i]) << "frame " << i;
  }
}

// The run presents at 10, 510 (three times, the mode changing), 1010, 1510 and 1600 ms, plays
// its clip from 510 ms and ends at 2010 ms.
TEST(RenderTest, AConstantFrameRateShowsTheWindowAtEachFramesMoment) {
  test::ScratchFolder dir;
  const std::string file = WriteScenario(dir);
  const Capture reference = Reference(file);
  RenderOptions options = Options(RenderTarget::kMp4);
  options.fps = 25;
  options.fromMs = 300;
  options.toMs = 1900;
  RenderReport report;
  std::string error;
  ASSERT_EQ(RenderScenario(file, dir / "steady.mp4", options, report, error), RenderResult::kDone)
      << error;
  const test::MediaInfo media = test::ReadMedia(dir / "steady.mp4", true);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_DOUBLE_EQ(media.frameRate, 25.0);
  ASSERT_EQ(media.videoFrames, 40);  // 1.6 s
  ASSERT_EQ(media.pictures.size(), 40u);
  EXPECT_NEAR(media.videoSeconds, 1.6, 1e-9);
  for (int k = 0; k < 40; ++k) {
    EXPECT_NEAR(media.frameStarts[size_t(k)], k * 0.04, 1e-9) << "frame " << k;
    const std::vector<uint8_t> want = WindowAt(reference, 300 + 40 * k, media.width, media.height);
    EXPECT_GT(Psnr(media.pictures[size_t(k)], want), 34.0) << "frame " << k;
  }
  // The sound of the span: silent until the clip starts 210 ms in, and as long as the video.
  EXPECT_NEAR(media.soundSeconds, 1.6, 0.05);
  auto rms = [&](double from, double to) {
    double sum = 0;
    const size_t a = size_t(from * media.soundRate), b = size_t(to * media.soundRate);
    for (size_t i = a; i < b && i < media.sound.size(); ++i)
      sum += double(media.sound[i]) * media.sound[i];
    return std::sqrt(sum / double(b - a));
  };
  EXPECT_LT(rms(0.0, 0.16), 0.01);
  EXPECT_GT(rms(0.26, 1.55), 0.2);
}

TEST(RenderTest, GifOfASpanAtAVariableAndAConstantRate) {
  test::ScratchFolder dir;
  const std::string file = WriteScenario(dir);
  const Capture reference = Reference(file);
  struct Case {
    int fps;
    uint32_t from, to;
  };
  for (const Case& c : {Case{0, 760, 1560}, Case{25, 760, 1560}, Case{25, 0, 200}}) {
    RenderOptions options = Options(RenderTarget::kGif);
    options.fps = c.fps;
    options.fromMs = c.from;
    options.toMs = c.to;
    RenderReport report;
    std::string error;
    ASSERT_EQ(RenderScenario(file, dir / "span.gif", options, report, error), RenderResult::kDone)
        << error;
    const test::MediaInfo media = test::ReadMedia(dir / "span.gif", true);
    ASSERT_TRUE(media.ok) << media.error;
    EXPECT_NEAR(media.videoSeconds, (c.to - c.from) / 1000.0, 1e-9) << c.fps << " " << c.from;
    std::vector<std::vector<uint8_t>> expected;
    if (c.fps == 0) {
      // The window as it stood at 760 ms (from 510 ms), then what 1010 and 1510 ms changed;
      // not 1600 ms.
      expected = ExpectedFrames(reference, 20, media.width, media.height, c.from, c.to);
    } else {
      // From the run's start, the presentation of the first timer call starts the video.
      for (uint32_t k = 0; k < (c.to - c.from) / 40; ++k) {
        const uint32_t moment = c.from == 0 && k == 0 ? 10 : c.from + 40 * k;
        expected.push_back(WindowAt(reference, moment, media.width, media.height));
      }
    }
    ASSERT_EQ(media.pictures.size(), expected.size()) << c.fps << " " << c.from;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(media.pictures[i] == expected[i]) << c.fps << " " << c.from << " frame " << i;
    }
  }
}

TEST(RenderTest, PngFramesOfASpanAreThePresentationsInIt) {
  test::ScratchFolder dir;
  const std::string file = WriteScenario(dir);
  RenderOptions options = Options(RenderTarget::kPngFolder);
  options.fromMs = 510;
  options.toMs = 1600;
  RenderReport report;
  std::string error;
  ASSERT_EQ(RenderScenario(file, dir / "frames/", options, report, error), RenderResult::kDone)
      << error;
  EXPECT_EQ(report.frames, 5u);  // three at 510 ms, 1010 and 1510 ms
  std::ifstream timing(dir / "frames/frames.txt");
  std::string line, last;
  while (std::getline(timing, line)) last = line;
  EXPECT_EQ(last, "frame_000005.png " + std::to_string(kStart + 1510) + " 640 400");
}

TEST(RenderTest, RatesAndSpansThatDoNotFitAreRefused) {
  test::ScratchFolder dir;
  const std::string file = WriteScenario(dir);
  struct Case {
    RenderTarget target;
    int fps;
    uint32_t from;
    std::optional<uint32_t> to;
    const char* says;
  };
  for (const Case& c : {
           Case{RenderTarget::kPngFolder, 25, 0, {}, "a frame rate is for a GIF or an MP4"},
           Case{RenderTarget::kGif, 30, 0, {}, "must divide 100"},
           Case{RenderTarget::kGif, 100, 0, {}, "must divide 100"},
           Case{RenderTarget::kMp4, 0, 500, 500, "--to must be later than --from"},
           Case{RenderTarget::kMp4, 0, 9000, {}, "the run ends at 2.51 s"},
       }) {
    RenderOptions options = Options(c.target);
    options.fps = c.fps;
    options.fromMs = c.from;
    options.toMs = c.to;
    const std::string output = dir / (c.target == RenderTarget::kPngFolder ? "f/" : "out.mp4");
    RenderReport report;
    std::string error;
    EXPECT_EQ(RenderScenario(file, output, options, report, error), RenderResult::kBadOptions)
        << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(output)) << c.says;
  }
}

TEST(RenderTest, AFileThatDoesNotLoadIsReported) {
  test::ScratchFolder dir;
  test::WriteText(dir / "bad.rks", "RKS");
  RenderReport report;
  std::string error;
  EXPECT_EQ(
      RenderScenario(dir / "bad.rks", dir / "x.mp4", Options(RenderTarget::kMp4), report, error),
      RenderResult::kBadFile);
  EXPECT_NE(error.find("bad.rks: This is not RKS file."), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "x.mp4"));
}

TEST(RenderTest, OutputNamesChooseTheTarget) {
  struct Case {
    const char* name;
    bool known;
    RenderTarget target;
  };
  for (const Case& c :
       {Case{"out", true, RenderTarget::kPngFolder}, Case{"out.d/", true, RenderTarget::kPngFolder},
        Case{"a/Clip.MP4", true, RenderTarget::kMp4}, Case{"anim.gif", true, RenderTarget::kGif},
        Case{"movie.avi", false, RenderTarget::kMp4}}) {
    RenderTarget target = RenderTarget::kMp4;
    EXPECT_EQ(RenderTargetFor(c.name, target), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

}  // namespace
}  // namespace rks
