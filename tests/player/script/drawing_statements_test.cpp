// Picture draws and the rectangle statements on the frame buffer.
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

}  // namespace
}  // namespace rkora
