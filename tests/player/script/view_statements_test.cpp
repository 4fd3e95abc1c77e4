// What the window shows: when the display statements present or leave a frame out, the screen
// mode and the views.
#include <gtest/gtest.h>

#include <string>

#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

using ViewStatementsTest = test::RunFixture;

struct DisplayCase {
  std::string body;
  uint16_t options;
  int presents;  // after the call at 2000 ms
};

TEST_F(ViewStatementsTest, DisplayStatementsPresentOnTimeFramesAndMaySkipLateOnes) {
  const DisplayCase cases[] = {
      // Reached before their tick: they wait, then present whatever the option says.
      {"t60 disp120", 0, 1},
      {"t60 disp120", kOptionSkipFrames, 1},
      {"t60 cdisp120", 0, 1},
      // Reached after their tick: late.
      {"t120 disp60", 0, 1},
      {"t120 disp60", kOptionSkipFrames, 0},
      {"t120 cdisp60", 0, 0},
      {"t120 disp0", kOptionSkipFrames, 1},  // tick 0 always presents
      {"t120 cdisp0", 0, 1},
      // A frame left out does not set frameWaited, so the next late one is left out too.
      {"t120 cdisp60 cdisp70", 0, 0},
      {"t120 cdisp60 disp70", 0, 1},
  };
  for (const DisplayCase& c : cases) {
    player.options = c.options;
    Load(c.body);
    host.window.presents = 0;
    EXPECT_TRUE(CallAt(0)) << c.body;
    EXPECT_TRUE(CallAt(1000)) << c.body;
    CallAt(2000);
    EXPECT_EQ(host.window.presents, c.presents) << c.body;
    EXPECT_EQ(player.frameWaited, 0u) << c.body;
  }
}

TEST_F(ViewStatementsTest, AWaitingDisplayResumesOnItsFirstLetter) {
  Load("=@1,1 cdisp60 =@2,1");
  EXPECT_TRUE(CallAt(0));
  EXPECT_EQ(player.cursor, 6u);
  EXPECT_EQ(player.frameWaited, 1u);
  EXPECT_FALSE(CallAt(1000));
  EXPECT_EQ(player.variables[2], 1);
  Load("gcdisp60");  // "g" consumed: the display statement starts at the "c"
  EXPECT_TRUE(CallAt(0));
  EXPECT_EQ(player.cursor, 1u);
}

TEST_F(ViewStatementsTest, ScreenModeAndViews) {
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

}  // namespace
}  // namespace rkora
