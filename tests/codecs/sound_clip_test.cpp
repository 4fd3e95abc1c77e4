#include "codecs/sound_clip.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "codecs/adpcm.h"
#include "player/sound_playback.h"
#include "tests/player/test_host.h"

namespace rkora::test {
namespace {

// Records every call; positions come from the test.
class SpyDevice final : public WaveDevice {
 public:
  bool Open(uint32_t rate) override {
    calls.push_back("open " + std::to_string(rate));
    return true;
  }
  void Close() override { calls.push_back("close"); }
  void Stop() override { calls.push_back("stop"); }
  void Play(std::span<const uint8_t> samples, uint32_t times) override {
    calls.push_back("play " + std::to_string(samples.size()) + " x" + std::to_string(times));
    played = samples.data();
  }
  std::optional<uint64_t> PositionBytes() override { return position; }

  std::vector<std::string> calls;
  const uint8_t* played = nullptr;  // the samples of the last play
  std::optional<uint64_t> position = 0;
};

using Calls = std::vector<std::string>;

TEST(SoundClipTest, ConstructionLeavesTheDeviceAloneDestructionStopsIt) {
  SpyDevice device;
  const uint8_t data[3] = {1, 2, 3};
  {
    SoundClip clip(3, data, 0, &device);
    EXPECT_EQ(clip.device, &device);
    EXPECT_TRUE(device.calls.empty());
  }
  EXPECT_EQ(device.calls, (Calls{"stop"}));
}

TEST(SoundClipTest, PlayStopsThenPlaysTheSamplesOnceOrRepeated) {
  SpyDevice device, reopened;
  const uint8_t data[2] = {0x10, 0x20};
  SoundClip clip(2, data, 1, &device);
  clip.Play(true);
  const uint8_t* decoded = device.played;
  EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + 4), clip.Samples());
  clip.Play(false);
  EXPECT_EQ(device.calls, (Calls{"stop", "play 4 x65535", "stop", "play 4 x1"}));

  // A rate change: off the old device with a stop, then on the new one, where it plays as before
  // and which its destruction stops.
  clip.Play(true);
  device.calls.clear();
  clip.Detach();
  clip.Attach(&reopened);
  EXPECT_EQ(device.calls, (Calls{"stop"}));
  EXPECT_TRUE(reopened.calls.empty());
  EXPECT_EQ(clip.device, &reopened);
  clip.Play(false);
  EXPECT_EQ(reopened.calls, (Calls{"stop", "play 4 x1"}));
  EXPECT_EQ(reopened.played, decoded);  // decoded once, while it is the clip that plays
}

// ADPCM is held as stored until the clip first plays: its samples read the same before and
// after, and the device plays them.
TEST(SoundClipTest, AdpcmDecodesWhenItFirstPlays) {
  SpyDevice device;
  const uint8_t data[3] = {0xF7, 0x08, 0x99};
  SoundClip clip(3, data, 3, &device);
  std::vector<uint8_t> expected(6);
  AdpcmState state;
  DecodeAdpcm(data, 3, expected.data(), state);
  EXPECT_EQ(clip.Samples(), expected);
  clip.Play(false);
  EXPECT_EQ(std::vector<uint8_t>(device.played, device.played + 6), expected);
  EXPECT_EQ(clip.Samples(), expected);
}

TEST(SoundClipTest, ADetachedClipLeavesTheDeviceAloneAtDestruction) {
  SpyDevice device;
  const uint8_t data[1] = {0};
  {
    SoundClip clip(1, data, 0, &device);
    clip.Detach();
  }
  EXPECT_EQ(device.calls, (Calls{"stop"}));  // the detach's stop only
}

TEST(SoundClipTest, ZeroLengthClipStopsButPlaysNothing) {
  SpyDevice device;
  SoundClip clip(0, nullptr, 1, &device);
  EXPECT_EQ(clip.byteLength, 0u);
  clip.Play(false);
  EXPECT_EQ(device.calls, (Calls{"stop"}));
}

TEST(SoundClipTest, ClipsWithoutADeviceDoNothing) {
  const uint8_t data[1] = {0};
  SoundClip clip(1, data, 0, nullptr);
  clip.Play(true);
  clip.Detach();
  clip.Attach(nullptr);
  EXPECT_EQ(clip.Samples(), std::vector<uint8_t>{0x80});
}

// The playing test on the virtual device, which plays 16540 bytes a second by the clock.
class PlayingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundBank bank;
    bank.Record(0, Bytes(1654, 0)).Record(0, {});
    ASSERT_TRUE(t.Load(Scenario(Script({"s.pkn"}, "")).Section(bank.Build()).Build()));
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

TEST_F(PlayingTest, StopSoundStopsTheDeviceButKeepsTheCurrentSound) {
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
  t.wave.SetFailOpen(true);
  t.wave.Open(16540);  // the device is gone: no position
  EXPECT_FALSE(Playing());
}

}  // namespace
}  // namespace rkora::test
