// Picture draws, rectangles, and when the display statements present or leave a frame out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/picture.h"
#include "tests/player/script/run_fixture.h"

namespace rkora {
namespace {

// Records where it was asked to draw.
class RecordingPicture : public Picture {
 public:
  RecordingPicture(std::vector<int32_t>& draws, int id)
      : Picture(nullptr, 0), draws_(draws), id_(id) {}
  bool Draw(int32_t offset, uint8_t*) const override {
    draws_.push_back(id_ * 1000000 + offset);
    return false;
  }

 private:
  std::vector<int32_t>& draws_;
  int id_;
};

class DrawingTest : public test::RunFixture {
 protected:
  void AddPictures(int count) {
    for (int i = 0; i < count; ++i) {
      player.pictures[i] = std::make_unique<RecordingPicture>(draws, i);
    }
    player.pictureCount = static_cast<int16_t>(count);
  }
  std::vector<int32_t> draws;
};

TEST_F(DrawingTest, PictureDrawsAtTheLinearOffset) {
  struct Case {
    std::string body;
    std::vector<int32_t> draws;  // picture x 1000000 + offset
  };
  const Case cases[] = {
      {"d3", {3000000}},
      {"d3,10", {3000010}},
      {"d3,,5", {3003200}},  // the empty x reads as 0
      {"d3,10,2", {3001290}},
      {"d3,-1,1", {3000639}},  // linear: the row above, at its end
      {"d10", {}},             // outside the bank: nothing, no error
      {"d-1", {}},
      {"dark", {0}},  // picture 0 at 0, then "ark" is passed over
      {"d1 d2,1", {1000000, 2000001}},
      {"d5", {}},          // a null entry below the count
      {"d2,", {2000000}},  // x cut off by the end of the text reads 0
  };
  for (const Case& c : cases) {
    AddPictures(10);
    player.pictures[5].reset();
    draws.clear();
    Load(c.body);
    EXPECT_FALSE(CallAt(0)) << c.body;
    EXPECT_EQ(draws, c.draws) << c.body;
    EXPECT_EQ(host.window.presents, 0) << c.body;  // drawing never presents
  }
}

TEST_F(DrawingTest, RectangleStatementsWorkOnTheFrameBuffer) {
  Load("box10,10,20,5,263 m10,10,100,100,20,5 =@1,1");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(player.variables[1], 1);
  const uint8_t* frame = player.frameBits.get();
  EXPECT_EQ(frame[10 * 640 + 10], 7);  // the colour's low 8 bits
  EXPECT_EQ(frame[14 * 640 + 29], 7);
  EXPECT_EQ(frame[15 * 640 + 10], 0);
  EXPECT_EQ(frame[10 * 640 + 30], 0);
  EXPECT_EQ(frame[100 * 640 + 100], 7);
  EXPECT_EQ(frame[104 * 640 + 119], 7);
  EXPECT_EQ(frame[105 * 640 + 100], 0);

  // The seventh argument of "orm" is read and does nothing.
  Load("box0,0,2,1,1 box0,1,2,1,2 orm0,0,0,1,2,1,3 =@1,2");
  EXPECT_FALSE(CallAt(0));
  EXPECT_EQ(frame[640], 3);
  EXPECT_EQ(frame[641], 3);
  EXPECT_EQ(player.variables[1], 2);
}

struct DisplayCase {
  std::string body;
  uint16_t options;
  int presents;  // after the call at 2000 ms
};

TEST_F(DrawingTest, DisplayStatementsPresentOnTimeFramesAndMaySkipLateOnes) {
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

TEST_F(DrawingTest, AWaitingDisplayResumesOnItsFirstLetter) {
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

}  // namespace
}  // namespace rkora
