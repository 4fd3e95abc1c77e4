#include "codecs/sound_clip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/sound_playback.h"
#include "tests/player/test_host.h"

namespace rkora::test {
namespace {

// Records every call with the header it concerns; positions come from the test.
class SpyDevice final : public WaveDevice {
 public:
  bool Open(uint32_t rate) override {
    calls.push_back("open " + std::to_string(rate));
    return true;
  }
  void Close() override { calls.push_back("close"); }
  void Reset() override { calls.push_back("reset"); }
  void Prepare(WaveHeader& h) override {
    h.prepared = true;
    calls.push_back("prepare " + std::to_string(h.length));
  }
  void Unprepare(WaveHeader& h) override {
    h.prepared = false;
    calls.push_back("unprepare " + std::to_string(h.length));
  }
  void Write(const WaveHeader& h) override {
    calls.push_back("write " + std::to_string(h.length) + " x" + std::to_string(h.loopCount));
  }
  std::optional<uint64_t> PositionBytes() override { return position; }

  std::vector<std::string> calls;
  std::optional<uint64_t> position = 0;
};

using Calls = std::vector<std::string>;

TEST(SoundClipTest, PreparedAtConstructionWithdrawnAtDestruction) {
  SpyDevice device;
  const uint8_t data[3] = {1, 2, 3};
  {
    SoundClip clip(3, data, 0, &device);
    EXPECT_EQ(clip.waveHeader.data, clip.samples.get());
    EXPECT_EQ(clip.waveHeader.length, 3u);
    EXPECT_EQ(clip.waveHeader.flags, 12u);
    EXPECT_EQ(clip.waveHeader.loopCount, 1u);
    EXPECT_TRUE(clip.waveHeader.prepared);
  }
  EXPECT_EQ(device.calls, (Calls{"prepare 3", "reset", "unprepare 3"}));
}

TEST(SoundClipTest, PlayResetsThenQueuesWithTheLoopCount) {
  SpyDevice device, reopened;
  const uint8_t data[2] = {0x10, 0x20};
  SoundClip clip(2, data, 1, &device);
  device.calls.clear();
  clip.Play(true);
  EXPECT_EQ(clip.waveHeader.loopCount, 65535u);
  clip.Play(false);
  EXPECT_EQ(device.calls, (Calls{"reset", "write 4 x65535", "reset", "write 4 x1"}));

  // A rate change: off the old device, then prepared afresh on the new one with one pass.
  clip.Play(true);
  device.calls.clear();
  clip.Detach();
  clip.Attach(&reopened);
  EXPECT_EQ(device.calls, (Calls{"reset", "unprepare 4"}));
  EXPECT_EQ(reopened.calls, (Calls{"prepare 4"}));
  EXPECT_EQ(clip.waveOut, &reopened);
  EXPECT_EQ(clip.waveHeader.loopCount, 1u);
  EXPECT_TRUE(clip.waveHeader.prepared);
}

TEST(SoundClipTest, ZeroLengthClipResetsButQueuesNothing) {
  SpyDevice device;
  SoundClip clip(0, nullptr, 1, &device);
  EXPECT_EQ(clip.byteLength, 0u);
  device.calls.clear();
  clip.Play(false);
  EXPECT_EQ(device.calls, (Calls{"reset"}));
}

TEST(SoundClipTest, ClipsWithoutADeviceDoNothing) {
  const uint8_t data[1] = {0};
  SoundClip clip(1, data, 0, nullptr);
  clip.Play(true);
  clip.Detach();
  clip.Attach(nullptr);
  EXPECT_EQ(clip.samples[0], 0x80);
}

// The playing test on the virtual device, which plays 16540 bytes a second by the clock.
class PlayingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundBank bank;
    bank.Record(0, Bytes(1654, 0)).Record(0, {});
    ASSERT_EQ(t.Load(Scenario(Script({"s.pkn"}, "")).Section(bank.Build()).Build()), 1);
  }
  void Play(int clip, bool loop) {
    t.player->currentSound = static_cast<int16_t>(clip);
    t.player->sounds[clip]->Play(loop);
  }
  bool Playing() { return CurrentSoundPlaying(*t.player); }
  TestPlayer t;
};

TEST_F(PlayingTest, PlaysUntilThePositionReachesTheLength) {
  EXPECT_FALSE(Playing());  // nothing started
  Play(0, false);
  EXPECT_TRUE(Playing());
  t.clock.Advance(99);  // 1637 bytes
  EXPECT_TRUE(Playing());
  t.clock.Advance(1);  // 1654 bytes
  EXPECT_FALSE(Playing());
  // Starting it again starts from the beginning.
  Play(0, false);
  EXPECT_TRUE(Playing());
}

TEST_F(PlayingTest, LoopingClipCountsAsPlayingOnlyInItsFirstPass) {
  Play(0, true);
  t.clock.Advance(150);
  EXPECT_FALSE(Playing());
  EXPECT_GT(*t.wave.PositionBytes(), 1654u);
}

TEST_F(PlayingTest, StopSoundResetsTheDeviceButKeepsTheCurrentSound) {
  Play(0, false);
  t.clock.Advance(500);
  EXPECT_FALSE(Playing());
  StopSound(*t.player);
  EXPECT_EQ(t.player->currentSound, 0);
  EXPECT_EQ(t.wave.PositionBytes(), 0u);
  EXPECT_TRUE(Playing());  // position 0 is below the clip's length
}

TEST_F(PlayingTest, NothingPlaysWithoutAPositionOrAClip) {
  Play(1, false);  // the empty clip
  EXPECT_FALSE(Playing());
  Play(0, false);
  t.player->currentSound = 2;  // names no loaded clip
  EXPECT_FALSE(Playing());
  t.player->currentSound = -5;
  EXPECT_FALSE(Playing());
  t.player->currentSound = 0;
  t.wave.set_fail_open(true);
  t.wave.Open(16540);  // the device is gone: no position
  EXPECT_FALSE(Playing());
}

}  // namespace
}  // namespace rkora::test
