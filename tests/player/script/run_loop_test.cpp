// The statement loop: how runs end, recognition with partial matches, text that is no
// statement, ESC, the statement budget, and every statement on a host with no window, device or
// observer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/palette_data.h"
#include "codecs/sound_clip.h"
#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

using RunLoopTest = test::RunFixture;

struct EndCase {
  std::string body;
  RunEnd end;
  uint32_t cursor;
  int16_t v1;  // variable 1 afterwards
};

TEST_F(RunLoopTest, RunsEndAndTextThatIsNoStatementIsPassedOver) {
  const EndCase cases[] = {
      {"  ;c\r\n :\t", RunEnd::kEnd, 9, 0},  // only blanks and comments
      {"", RunEnd::kEnd, 0, 0},
      {"\\ =@1,2", RunEnd::kMark, 0, 0},
      {"=@1,2 \\", RunEnd::kMark, 6, 2},
      {"hello =@1,2", RunEnd::kEnd, 11, 2},  // a word up to the blank
      {"hello=@1,2", RunEnd::kEnd, 10, 0},   // ... which swallows what is glued to it
      {"=7 =@1,2", RunEnd::kEnd, 8, 2},      // "=" alone, then an ignored number
      {"@.'=@1,2", RunEnd::kEnd, 8, 2},      // single bytes passed over one by one
      {"j=@1,2", RunEnd::kEnd, 6, 2},        // "j" alone is consumed, "=@1,2" runs
      {"g=@1,2", RunEnd::kEnd, 6, 0},        // after "g" the variable tests are not tried again
      {"=@1,2 g", RunEnd::kEnd, 7, 2},       // a partial match at the end of the text
      {"12 34=@1,2", RunEnd::kEnd, 10, 2},
      {"#5 =@1,2", RunEnd::kEnd, 8, 2},   // a label reached by execution is a word
      {"x\\ =@1,2", RunEnd::kEnd, 8, 2},  // a backslash inside a word is no end mark
  };
  for (const EndCase& c : cases) {
    Load(c.body);
    EXPECT_FALSE(CallAt(0)) << c.body;
    EXPECT_EQ(player.runEnd, c.end) << c.body;
    EXPECT_EQ(player.cursor, c.cursor) << c.body;
    EXPECT_EQ(player.variables[1], c.v1) << c.body;
  }
}

TEST_F(RunLoopTest, PartialMatchesKeepWhatTheyConsumed) {
  Load("pwal3 crate8000 gcount3000 bowsize1,2,3,4");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.currentPalette, 3);                   // "pwal3" is "pal3"
  EXPECT_EQ(host.wave.rate(), 8000u);                    // "crate8000" is "rate8000"
  EXPECT_EQ(player.tickRate, 3000);                      // "gcount3000" is "count3000"
  EXPECT_EQ(player.views[0], (View{1, 2, 3, 4, 0, 0}));  // "bowsize" is "wsize"
  EXPECT_EQ(observer.events, (std::vector<std::string>{"rate 8000"}));
}

TEST_F(RunLoopTest, EscapeStopsTheSoundBeforeAnyStatement) {
  Load("=@1,2");
  host.keys.Press(vk::kEscape);
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.runEnd, RunEnd::kEsc);
  EXPECT_EQ(player.variables[1], 0);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"reset"}));

  // ESC also ends a run that never waits, between two statements.
  Load("[l0 [l0 +@1,1 ] ]");
  host.keys.Release(vk::kEscape);
  player.statementBudget = 5;
  host.clock.Set(kStart);
  EXPECT_TRUE(RunTick(player));
  host.keys.Press(vk::kEscape);
  EXPECT_FALSE(CallAt(10));
  EXPECT_EQ(player.runEnd, RunEnd::kEsc);
}

// ESC is read before every statement whether the host's keys offer their table or only answer
// IsDown: here it goes down during "rate8000" and the next statement does not run. Without keys
// the run goes on.
TEST(RunLoopEscapeTest, EscapeIsReadBeforeEveryStatement) {
  struct PressEscapeOnRate final : RunObserver {
    explicit PressEscapeOnRate(VirtualKeys& keysIn) : keys(keysIn) {}
    void RateChanged(int32_t) override { keys.Press(vk::kEscape); }
    VirtualKeys& keys;
  };
  struct AskingKeys final : KeyState {  // no DownTable
    explicit AskingKeys(const VirtualKeys& keysIn) : keys(keysIn) {}
    bool IsDown(int virtualKey) const override { return keys.IsDown(virtualKey); }
    const VirtualKeys& keys;
  };
  enum class Keys { kTable, kAsking, kNone };
  for (const Keys keys : {Keys::kTable, Keys::kAsking, Keys::kNone}) {
    test::ScriptHost host;
    PressEscapeOnRate observer(host.keys);
    AskingKeys asking(host.keys);
    Host h = host.host();
    h.observer = &observer;
    if (keys == Keys::kAsking) h.keys = &asking;
    if (keys == Keys::kNone) h.keys = nullptr;
    Player player(h, 0);
    test::SetScript(player, "=@1,1 rate8000 =@1,2");
    ResetPlayer(player);
    player.statementBudget = 100;
    EXPECT_FALSE(RunTick(player));
    const int which = static_cast<int>(keys);
    if (keys == Keys::kNone) {
      EXPECT_EQ(player.runEnd, RunEnd::kEnd) << which;
      EXPECT_EQ(player.variables[1], 2) << which;
    } else {
      EXPECT_EQ(player.runEnd, RunEnd::kEsc) << which;
      EXPECT_EQ(player.cursor, 14u) << which;  // right after "rate8000", before the blank
      EXPECT_EQ(player.variables[1], 1) << which;
    }
  }
}

TEST_F(RunLoopTest, StatementBudgetStopsOnTheNextStatement) {
  Load("=@1,1 ; note\r\n =@2,2 =@3,3");
  player.statementBudget = 2;
  host.clock.Set(kStart);
  EXPECT_TRUE(RunTick(player));
  EXPECT_EQ(player.runEnd, RunEnd::kLimit);
  EXPECT_EQ(player.cursor, 21u);  // on "=@3,3", after the blanks
  EXPECT_EQ(player.variables[2], 2);
  EXPECT_EQ(player.variables[3], 0);
  EXPECT_FALSE(CallAt(10));
  EXPECT_EQ(player.runEnd, RunEnd::kEnd);
  EXPECT_EQ(player.variables[3], 3);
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
