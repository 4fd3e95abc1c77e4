/*
 * Runs short script bodies on a one-picture, one-palette player and compares the diagnostics text
 * with exact lines. Each kind of forgiven mistake gives one line with the place of its first
 * occurrence and a total count, while a script error names its cause and where the run ended.
 * Further tests check that a reset empties the list and that a byte position converts to a line
 * and column.
 */
#include "player/script/diagnostics.h"

#include <gtest/gtest.h>

#include <memory>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "tests/player/script/run_fixture.h"

namespace rkora::test {
namespace {

class DiagnosticsTest : public RunFixture {
 protected:
  // Runs `body` to its end (one picture, one palette, no clips) and gives the diagnostics as
  // "LINE:COLUMN: what" lines.
  std::vector<std::string> Run(std::string_view body) {
    // Load also resets the player, so counts from the previous body do not carry over when one
    // test runs many bodies.
    Load(body);
    // Two literal pixels, then the five band ends.
    const uint8_t endStream[] = {0xF2, 7, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t picture[32 + sizeof endStream] = {};
    std::memcpy(picture + 32, endStream, sizeof endStream);
    player.pictures[0] = std::make_unique<Picture>(picture, sizeof picture);
    // With a count of 1, "d0" is valid while "d1" and "d-1" are reported.
    player.pictureCount = 1;
    const uint8_t colours[3] = {1, 2, 3};
    player.palettes[0] = std::make_unique<PaletteData>(0, 1, colours);
    player.paletteCount = 1;
    // The call sits in the condition, so the loop stops at the first false, or after the call at
    // 1000 ms if the script is still running.
    for (uint32_t ms = 10; CallAt(ms) && ms < 1000; ms += 10) {
    }
    return DescribeDiagnostics(player);
  }
};

using Lines = std::vector<std::string>;

TEST_F(DiagnosticsTest, EachForgivingCaseIsCountedWhereItFirstHappened) {
  struct Case {
    const char* body;
    Lines expected;
  };
  // Counts add up over a whole body: "box1,2,3" gives three of five arguments, so two are cut off,
  // both at column 9, one past its 8 characters. The frame buffer holds 640 x 600 = 384000 pixels,
  // so "box0,0,640,600,1" fits exactly and adds nothing to the two rectangles before it.
  const Case cases[] = {
      {"=@1,5 d0 pal0 box0,0,10,10,1 m0,0,10,10,5,5\\", {}},
      // Variables outside 0-1023, written by the kept reading, read by the general path.
      {"=@1024,1 +@1,@5000 =@2,@-1\\", {"1:1: a variable index outside 0-1023 (3 times)"}},
      {"=@1,7 /@1,0 %@1,0 =@2,@1/0\\", {"1:7: a division by 0 (3 times)"}},
      {"=@1,R0 =@2,R5\\", {"1:7: a random bound of 0"}},  // behind the bound
      {"d0 d1\r\nd-1\\", {"1:5: a picture number the banks do not hold (2 times)"}},
      {"pal0 pal3\\", {"1:9: a palette number the banks do not hold"}},
      {"pcm0\\", {"1:4: a clip number the banks do not hold"}},
      {"wmove0,0,8 wsize0,0,1,1,-1\\", {"1:9: a view number outside 0-7 (2 times)"}},
      {"gmode4\\", {"1:6: a screen mode outside 0-3"}},
      {"box1,2,3", {"1:9: an argument cut off by the end of the text (2 times)"}},
      {"=@1,@2+", {"1:8: an argument cut off by the end of the text"}},
      // Its two pixels: at 383998-383999 inside, at 383999-384000 one outside.
      {"d0,0,600 d0,-1 d0,638,599 d0,639,599\\",
       {"1:2: a picture reaching outside the frame buffer (3 times)"}},
      {"box0,599,10,2,1 m0,0,-1,0,2,2 box0,0,640,600,1\\",
       {"1:4: a rectangle reaching outside the frame buffer (2 times)"}},
      // Script errors: the cause, where the run ended.
      {"d0 jmp 7\\", {"1:4: script error: a jump or call to a label that does not exist"}},
      {"#1 call 1\\", {"1:4: script error: a 65th call"}},
      {"#1 [l2 jmp 1 ]\\", {"1:4: script error: a 65th counted loop"}},
      {"[=@1,1 d0\\", {"1:1: script error: a bracket or brace without its partner"}},
      {"ret\\", {"1:1: script error: a return with no call open"}},
      {"{=@1,1 d0 } else d0\\", {"1:18: script error: an else without a block"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Run(c.body), c.expected);
  }
}

TEST_F(DiagnosticsTest, EveryRunStartsWithNone) {
  Run("pcm5\\");
  EXPECT_FALSE(player.diagnostics.empty());
  ResetPlayer(player);
  EXPECT_TRUE(player.diagnostics.empty());
}

// Positions count bytes from 0, lines and columns from 1. Position 7 is the "a" after the first CR
// LF, so 2:1; position 13 equals the length and still gives a place, 3:3, just behind the "d".
TEST(ScriptLineColumnTest, CountsLinesFromTheStartOfTheText) {
  const std::string text = "RKORA\r\nab\r\ncd";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<uint32_t>(text.size());
  const uint32_t positions[] = {0, 7, 8, 11, 13};
  const LineColumn expected[] = {{1, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 3}};
  for (size_t i = 0; i < std::size(positions); ++i) {
    const LineColumn at = ScriptLineColumn(bytes, length, positions[i]);
    EXPECT_EQ(at.line, expected[i].line) << positions[i];
    EXPECT_EQ(at.column, expected[i].column) << positions[i];
  }
}

}  // namespace
}  // namespace rkora::test
