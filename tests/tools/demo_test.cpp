// The bundled demo scenario: packed during the build, about thirty seconds long, with sound, a
// prompt that Space answers, and pictures the encoder keeps near zlib's size.
#include <gtest/gtest.h>

#include <string>

#include "headless/virtual_run.h"
#include "tests/tools/media_reader.h"
#include "tests/tools/tool_fixtures.h"
#include "tools/pack/pack.h"
#include "tools/render/render.h"

namespace rks {

using rkora::headless::KeyEvent;
using rkora::headless::RunVirtual;
using rkora::headless::VirtualRunObserver;
using rkora::headless::VirtualRunOptions;

namespace {

class EndOfRun final : public VirtualRunObserver {
 public:
  void OnSoundPlay(uint32_t, int clip, bool loop) override {
    plays += clip;
    loops += loop;
  }
  void OnPresent(uint32_t, const rkora::Player& player, const rkora::WindowSurface&) override {
    palettes |= uint64_t{1} << (player.currentPalette & 63);
  }
  void OnEnd(uint32_t t, rkora::RunEnd r, const rkora::Player&,
             const rkora::VirtualWaveDevice&) override {
    endedAt = t;
    reason = r;
  }
  uint32_t endedAt = 0;
  rkora::RunEnd reason = rkora::RunEnd::kNone;
  int plays = 0, loops = 0;
  uint64_t palettes = 0;
};

EndOfRun RunDemo(const std::vector<KeyEvent>& keys) {
  VirtualRunOptions options;
  options.keys = keys;
  options.drawSurface = false;  // only the run's events matter here
  EndOfRun run;
  EXPECT_EQ(RunVirtual(DEMO_SCENARIO, options, run), 0);
  return run;
}

TEST(DemoTest, RunsAboutThirtySecondsAndSpaceAnswersItsPrompt) {
  const EndOfRun alone = RunDemo({});
  EXPECT_EQ(alone.reason, rkora::RunEnd::kMark);
  EXPECT_GE(alone.endedAt - 1000, 25000u);
  EXPECT_LE(alone.endedAt - 1000, 35000u);
  EXPECT_EQ(alone.loops, 1);                  // the hum
  EXPECT_EQ(alone.palettes & 0x1FF, 0x1FFu);  // every fade step was shown
  // Space held during the prompt ends it early.
  const EndOfRun answered =
      RunDemo({{22000, rkora::vk::kSpace, true}, {22200, rkora::vk::kSpace, false}});
  EXPECT_EQ(answered.reason, rkora::RunEnd::kMark);
  EXPECT_LT(answered.endedAt + 2000, alone.endedAt);
}

TEST(DemoTest, PicturesStayNearZlib) {
  test::ScratchFolder dir;
  PackReport report;
  std::string error;
  ASSERT_TRUE(PackScenario(DEMO_MANIFEST, dir / "demo.rks", PackOptions{}, report, error)) << error;
  size_t encoded = 0, zlib = 0;
  for (const PackedPicture& p : report.pictures) {
    encoded += p.bytes;
    zlib += p.zlibBytes;
    // Narrow sprites and lettering pay for the codec's short reach; nothing is far off.
    EXPECT_LE(double(p.bytes), 2.5 * double(p.zlibBytes)) << p.file;
  }
  EXPECT_LE(double(encoded), 1.5 * double(zlib));
}

TEST(DemoTest, RendersToAnMp4WithItsSound) {
  test::ScratchFolder dir;
  RenderOptions options;
  options.target = RenderTarget::kMp4;
  RenderReport report;
  std::string error;
  ASSERT_EQ(RenderScenario(DEMO_SCENARIO, dir / "demo.mp4", options, report, error),
            RenderResult::kDone)
      << error;
  const test::MediaInfo media = test::ReadMedia(dir / "demo.mp4");
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.width, 640);
  EXPECT_EQ(media.height, 480);
  EXPECT_GE(media.videoSeconds, 25.0);
  EXPECT_NEAR(media.soundSeconds, media.videoSeconds, 0.05);
  double peak = 0;
  for (float s : media.sound) peak = std::max(peak, double(std::abs(s)));
  EXPECT_GT(peak, 0.2);
}

}  // namespace
}  // namespace rks
