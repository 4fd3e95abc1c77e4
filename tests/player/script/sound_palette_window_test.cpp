// The sound statements on the virtual wave device, the palette statement, and the window
// statements, also on a host with no window, device or observer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/palette_data.h"
#include "codecs/sound_clip.h"
#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

class SoundPaletteWindowTest : public test::RunFixture {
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

TEST_F(SoundPaletteWindowTest, WaitForSoundFollowsTheDevicePosition) {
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

TEST_F(SoundPaletteWindowTest, SoundStateAcrossStatementsAndRuns) {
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

TEST_F(SoundPaletteWindowTest, WaitForSoundPassesWhenTheDeviceCannotTell) {
  AddClips(1);
  host.wave.SetFailOpen(true);
  host.wave.Open(16540);
  Load("pcm0 pwt0 =@1,1 =@2,P");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.variables[1], 1);
  EXPECT_EQ(player.variables[2], 0);
}

TEST_F(SoundPaletteWindowTest, PaletteStatement) {
  const uint8_t colours[] = {100, 50, 25, 7, 8, 9};
  player.palettes[0] = std::make_unique<PaletteData>(30, 1, colours);      // entry 10
  player.palettes[1] = std::make_unique<PaletteData>(60, 2, colours + 0);  // entries 20, 21
  player.paletteCount = 2;
  player.currentPalette = 0;
  Load("pal_");  // before any numbered "pal": palette 0
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.colours[10], (PaletteEntry{101, 50, 25}));
  Load("pal1 pal_");  // applied twice: the red adjustment happens twice
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.currentPalette, 1);
  EXPECT_EQ(player.colours[20], (PaletteEntry{102, 50, 25}));
  EXPECT_EQ(player.colours[21], (PaletteEntry{9, 8, 9}));
  // Decided: a number outside the bank applies nothing but is kept as the current palette.
  const ColourModel before = player.colours;
  Load("pal2 pal_ pal-1 =@1,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.currentPalette, -1);
  EXPECT_EQ(player.colours.Entries(), before.Entries());
  EXPECT_EQ(player.variables[1], 1);
}

TEST_F(SoundPaletteWindowTest, ScreenModeAndViews) {
  Load("gmode4 gmode-1 =@1,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(host.beeper.count, 2);  // beeps, and the run goes on
  EXPECT_EQ(player.variables[1], 1);
  EXPECT_EQ(player.runEnd, RunEnd::kEnd);
  EXPECT_EQ(host.window.resizes, 0);
  Load("gmode1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.screenMode, 1);
  EXPECT_EQ(host.window.resizes, 1);

  Load("wsize0,0,640,400 wsize0,0,320,200,1 wsize-1,70000,3,4,7 wmove0,200 wmove5,6,7");
  const int repaints = host.window.repaints;
  const int presents = host.window.presents;
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.views[0], (View{0, 0, 640, 400, 0, 200}));
  EXPECT_EQ(player.views[1], (View{0, 0, 320, 200, 0, 0}));
  EXPECT_EQ(player.views[7], (View{65535, 4464, 3, 4, 5, 6}));
  EXPECT_EQ(host.window.repaints - repaints, 3);
  EXPECT_EQ(host.window.presents - presents, 2);

  // Decided: a view number outside 0-7 changes nothing and shows nothing.
  Load("wsize1,2,3,4,8 wmove1,2,-1 =@1,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.variables[1], 1);
  for (const View& view : player.views) EXPECT_EQ(view, View{});
  EXPECT_EQ(host.window.repaints - repaints, 3);
}

TEST(BareHostTest, EveryStatementRunsWithoutWindowDeviceOrObserver) {
  Player player(Host{}, kOptionSkipFrames);
  const uint8_t colours[] = {1, 2, 3};
  player.palettes[0] = std::make_unique<PaletteData>(0, 1, colours);
  player.paletteCount = 1;
  const std::vector<uint8_t> samples(100, 0);
  player.sounds[0] = std::make_unique<SoundClip>(100, samples.data(), 0, nullptr);
  player.soundCount = 1;
  test::SetScript(player,
                  "gmode1 gmode9 wsize0,0,10,10 wmove1,1 pcm0 pwt0 pcml0 pst0 rate8000 pal0 pal_ "
                  "disp0 cdisp0 d0 box0,0,1,1,1 m0,0,1,1,1,1 orm0,0,1,1,1,1 =@1,K =@2,T =@3,P");
  ResetPlayer(player);
  EXPECT_FALSE(RunTick(player));
  EXPECT_EQ(player.runEnd, RunEnd::kEnd);
  EXPECT_EQ(player.screenMode, 1);
  EXPECT_EQ(player.currentSound, -1);
}

}  // namespace
}  // namespace rkora
