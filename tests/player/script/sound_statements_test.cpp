// The sound statements on the virtual wave device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/sound_clip.h"
#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

class SoundStatementsTest : public test::RunFixture {
 protected:
  // Clip i holds 1654 x (i + 1) bytes: 100 ms x (i + 1) at 16540 per second.
  void AddClips(int count) {
    for (int i = 0; i < count; ++i) {
      const std::vector<uint8_t> data(1654 * (i + 1), 0);
      player.sounds[i] = std::make_unique<SoundClip>(static_cast<uint32_t>(data.size()),
                                                     data.data(), 0, player.host.wave);
    }
    player.soundCount = static_cast<int16_t>(count);
  }
};

struct SoundCase {
  std::string body;
  std::vector<uint32_t> calls;  // the last call is the first to get past the "pwt"
  std::vector<std::string> events;
};

TEST_F(SoundStatementsTest, WaitForSoundFollowsTheDevicePosition) {
  const SoundCase cases[] = {
      {"pcm0 pwt0 =@1,1", {0, 90, 100}, {"play 0"}},
      {"pcm1 pwt0 =@1,1", {0, 190, 200}, {"play 1"}},
      {"pcml0 pwt0 =@1,1", {0, 90, 100}, {"play 0 loop"}},  // only the first pass
      {"pcm0 pst0 pwt0 =@1,1", {0}, {"play 0", "stop"}},
      {"pwt0 =@1,1", {0}, {}},                                       // nothing started
      {"pcm1 pcm0 pwt0 =@1,1", {0, 90, 100}, {"play 1", "play 0"}},  // the second cuts in
      {"rate8000 pcm0 pwt0 =@1,1", {0, 200, 210}, {"rate 8000", "play 0"}},
      // Decided: a number that names no loaded clip plays nothing, and "pwt" does not wait.
      {"pcm1 pcm7 pwt0 =@1,1", {0}, {"play 1", "play 7"}},
      {"pcm-1 pwt0 =@1,1", {0}, {"play -1"}},
      {"pcm65536 pwt0 =@1,1", {0, 90, 100}, {"play 0"}},  // the low 16 bits
  };
  for (const SoundCase& c : cases) {
    host.wave.Open(kDefaultSampleRate);  // undo an earlier case's "rate"
    AddClips(2);
    observer.events.clear();
    Load(c.body);
    for (size_t i = 0; i < c.calls.size(); ++i) {
      const bool last = i + 1 == c.calls.size();
      EXPECT_EQ(CallAt(c.calls[i]), !last) << c.body << " at " << c.calls[i];
    }
    EXPECT_EQ(player.variables[1], 1) << c.body;
    EXPECT_EQ(observer.events, c.events) << c.body;
  }
}

TEST_F(SoundStatementsTest, SoundStateAcrossStatementsAndRuns) {
  AddClips(2);
  Load("pcm1 =@2,P \\");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.currentSound, 1);
  EXPECT_EQ(player.variables[2], 1);  // the playing term
  // After ESC the device is stopped but currentSound still names clip 1: in the next run a "pwt"
  // before any "pcm" or "pst" waits on position 0.
  host.keys.Press(vk::kEscape);
  Load("pwt0 =@1,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.runEnd, RunEnd::kEsc);
  host.keys.Release(vk::kEscape);
  Load("pwt0 =@1,1");
  EXPECT_TRUE(CallAt(0));
  EXPECT_TRUE(CallAt(60000));
  EXPECT_EQ(player.cursor, 0u);
  // "rate" moves every clip to the reopened device.
  Load("rate11025 =@1,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(host.wave.rate(), 11025u);
  EXPECT_EQ(player.sounds[0]->device, &host.wave);
  EXPECT_EQ(player.sounds[1]->device, &host.wave);
  EXPECT_EQ(player.currentSound, 1);
}

TEST_F(SoundStatementsTest, WaitForSoundPassesWhenTheDeviceCannotTell) {
  AddClips(1);
  host.wave.SetFailOpen(true);
  host.wave.Open(16540);
  Load("pcm0 pwt0 =@1,1 =@2,P");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.variables[1], 1);
  EXPECT_EQ(player.variables[2], 0);
}

}  // namespace
}  // namespace rkora
