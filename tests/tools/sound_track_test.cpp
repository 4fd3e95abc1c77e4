/*
 * Writes small logs of a wave device by hand, has BuildSoundTrack turn them into float samples and
 * SoundTail work out how long the sound lasts, and compares both with positions worked out from
 * the clock. Times in a log are absolute milliseconds, while results count from the start of the
 * span. The clips avoid the silent value 128 where a track is built, so Sounding can find their
 * edges exactly.
 */
#include "tools/render/sound_track.h"

#include <gtest/gtest.h>

#include <vector>

namespace rks {
namespace {

using Op = rkora::VirtualWaveDevice::Op;
using Entry = rkora::VirtualWaveDevice::LogEntry;

Entry Open(uint32_t t, uint32_t rate) {
  return {Op::kOpen, t, rate, nullptr, 0, 0};
}
Entry Stop(uint32_t t, uint32_t rate) {
  return {Op::kStop, t, rate, nullptr, 0, 0};
}
// The entry gets the vector's data pointer, so the clip has to outlive the log that names it.
Entry Play(uint32_t t, uint32_t rate, const std::vector<uint8_t>& clip, uint32_t times) {
  return {Op::kPlay, t, rate, clip.data(), uint32_t(clip.size()), times};
}

// Unsigned 8-bit samples rest at 128: 128 gives 0, 0 gives -1 and 200 gives 0.5625.
float Sample(uint8_t u) {
  return (float(u) - 128.0f) / 128.0f;
}

// Where the track is not silent, as [first, last + 1).
std::pair<size_t, size_t> Sounding(const std::vector<float>& track) {
  // A track that is silent throughout keeps these values and yields {size, 0}, so an end of 0
  // means nothing sounded.
  size_t first = track.size(), end = 0;
  for (size_t i = 0; i < track.size(); ++i) {
    if (track[i] != 0.0f) first = std::min(first, i), end = i + 1;
  }
  return {first, end};
}

// At 1000 samples a second in and out, one sample is one millisecond of the clock.
TEST(SoundTrackTest, ClipsPlayFromTheirPlayUntilCutOrDone) {
  std::vector<uint8_t> clip(100);
  for (size_t i = 0; i < clip.size(); ++i) clip[i] = uint8_t(i % 2 ? 200 : 60);
  const SoundTrackSpan span{1000, 400};
  struct Case {
    const char* name;
    std::vector<Entry> log;
    size_t first, end;
  };
  // The span starts at 1000, so a play at 1010 begins at sample 10 and its 100 samples end at 110.
  // Three passes from 1100 fill 100 to 400, exactly up to the span's end.
  const std::vector<Case> cases = {
      {"played once through", {Open(1000, 1000), Play(1010, 1000, clip, 1)}, 10, 110},
      {"cut by a stop", {Open(1000, 1000), Play(1010, 1000, clip, 1), Stop(1060, 1000)}, 10, 60},
      {"restarted by the next play",
       {Open(1000, 1000), Play(1010, 1000, clip, 1), Stop(1030, 1000), Play(1030, 1000, clip, 1)},
       10,
       130},
      {"played three times over", {Open(1000, 1000), Play(1100, 1000, clip, 3)}, 100, 400},
      {"cut by the end of the run", {Open(1000, 1000), Play(1350, 1000, clip, 1)}, 350, 400},
  };
  for (const Case& c : cases) {
    std::vector<float> track;
    std::string error;
    ASSERT_TRUE(BuildSoundTrack(c.log, span, 1000, track, error)) << error;
    ASSERT_EQ(track.size(), 400u) << c.name;
    EXPECT_EQ(Sounding(track), std::make_pair(c.first, c.end)) << c.name;
    EXPECT_FLOAT_EQ(track[c.first], Sample(clip[0])) << c.name;
    EXPECT_FLOAT_EQ(track[c.first + 1], Sample(clip[1])) << c.name;
  }
}

TEST(SoundTrackTest, TheDeviceRateSetsSpeedAndPitch) {
  // 100 samples at 2000 a second last 50 ms; an unheard rate stays silent.
  std::vector<uint8_t> clip(100, 255);
  std::vector<float> track;
  std::string error;
  ASSERT_TRUE(BuildSoundTrack({Open(1000, 2000), Play(1000, 2000, clip, 1)}, {1000, 200}, 8000,
                              track, error))
      << error;
  const auto [first, end] = Sounding(track);
  EXPECT_NEAR(double(end - first), 400.0, 12.0);  // 50 ms at 8000 a second
  // The build still succeeds at this rate; only the track stays silent.
  ASSERT_TRUE(
      BuildSoundTrack({Open(1000, 5), Play(1000, 5, clip, 1)}, {1000, 200}, 8000, track, error));
  EXPECT_EQ(Sounding(track).second, 0u);
}

TEST(SoundTrackTest, OnlyASinglePassPlaysOnAfterTheRun) {
  std::vector<uint8_t> clip(16540);  // one second
  const SoundTrackSpan span{1000, 500};
  // The clip starts 300 ms into the span and lasts 1000 ms, hence 1300. The repeated and the
  // stopped clip leave the span's own 500.
  EXPECT_EQ(SoundTail({Open(1000, 16540), Play(1300, 16540, clip, 1)}, span), 1300u);
  EXPECT_EQ(SoundTail({Open(1000, 16540), Play(1300, 16540, clip, 65535)}, span), 500u);
  EXPECT_EQ(SoundTail({Open(1000, 16540), Play(1100, 16540, clip, 1), Stop(1200, 16540)}, span),
            500u);
}

}  // namespace
}  // namespace rks
