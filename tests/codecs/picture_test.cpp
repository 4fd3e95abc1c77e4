#include "codecs/picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/frame_geometry.h"
#include "tests/support/scenario_writer.h"

namespace rkora {
namespace {

using test::Bytes;

// Colour table 0 holds 0x10..0x1F and table 1 0x20..0x2F, so t0[n] = 0x10 + n, t1[n] = 0x20 + n.
constexpr uint8_t T0(int n) {
  return static_cast<uint8_t>(0x10 + n);
}
constexpr uint8_t T1(int n) {
  return static_cast<uint8_t>(0x20 + n);
}

// What the frame buffer held before the draw: a value that differs between nearby positions,
// never 0, so untouched pixels and pixels read from outside (0) both show.
uint8_t Before(int64_t position) {
  return static_cast<uint8_t>(1 + position % 251);
}

Bytes WithBandEnds(Bytes stream) {
  stream.insert(stream.end(), 5, 0xFF);
  return stream;
}

class PictureTest : public ::testing::Test {
 protected:
  PictureTest() : frame_(kFrameBytes) {
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
  }

  void Draw(const Bytes& stream, int32_t offset) {
    const Bytes data = test::PictureData(stream, 0x10, 0x20);
    Picture(data.data(), data.size()).Draw(offset, frame_.data());
  }

  // Checks that the frame buffer holds `expected` from `offset` on and its old content
  // everywhere else within `around` bytes of that run.
  void ExpectRun(int64_t offset, const std::vector<uint8_t>& expected, int64_t around = 700) {
    for (int64_t p = std::max<int64_t>(0, offset - around);
         p <
         std::min<int64_t>(kFrameBytes, offset + static_cast<int64_t>(expected.size()) + around);
         ++p) {
      const int64_t i = p - offset;
      const uint8_t want =
          i >= 0 && i < static_cast<int64_t>(expected.size()) ? expected[i] : Before(p);
      ASSERT_EQ(frame_[p], want) << "at offset " << p << " (run index " << i << ")";
    }
  }

  void ExpectUntouchedOutside(int64_t begin, int64_t end) {
    for (int64_t p = 0; p < kFrameBytes; ++p) {
      if (p >= begin && p < end) continue;
      ASSERT_EQ(frame_[p], Before(p)) << "at offset " << p;
    }
  }

  std::vector<uint8_t> frame_;
};

constexpr int32_t kAt = 20 * 640 + 100;  // row 20, column 100: 20 rows above it

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, int times) {
  std::vector<uint8_t> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

TEST_F(PictureTest, WorkedExample) {
  Draw(WithBandEnds({0xF2, 0x05, 0x06, 0xD0, 0xD3, 0xA3, 0xDC, 0x01, 0xF3, 0x02, 0xFD, 0x07}), kAt);
  const uint8_t u1 = Before(kAt + 12), u2 = Before(kAt + 13), u3 = Before(kAt + 14),
                u4 = Before(kAt + 15);
  ExpectRun(kAt, {0x05, 0x06, 0x05, 0x05, 0x05, 0x13, 0x1A, 0x05, 0x1A, 0x05, 0x1A, 0x05, u1, u2,
                  u3, u4, 0x07, 0x07});
  ExpectUntouchedOutside(kAt, kAt + 18);
}

// Streams drawn at kAt; `run` is what the buffer holds from kAt on afterwards, kKeep for a
// pixel left as it was.
constexpr int kKeep = -1;
struct StreamCase {
  std::string name;
  Bytes stream;  // five band ends are appended
  std::vector<int> run;
};

std::vector<StreamCase> StreamCases() {
  const auto pairs = [](std::vector<int> unit, int times) {
    std::vector<int> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
  };
  const auto cat = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  return {
      {"NothingButBandEnds", {}, {}},
      {"Literal", {0xF2, 0x01, 0x02}, {1, 2}},
      {"CopyCountEightAtDistanceTwo", {0xF2, 0x01, 0x02, 0x07}, pairs({1, 2}, 9)},
      {"CopyDistanceFourRepeatsFourPixels",
       {0xF2, 0x01, 0x02, 0xF2, 0x03, 0x04, 13 + 3},
       cat({1, 2, 3, 4}, pairs({1, 2, 3, 4}, 2))},
      {"CopyWordCountZeroWritesNothing",
       {0xF2, 0x01, 0x02, 0x0C, 0x00, 0x00, 0xF2, 0x03, 0x04},
       {1, 2, 3, 4}},
      {"CopyNibbleCountsShareOneByte",  // 08 21: 2*1+9 pairs, 2 pending; 09: 2*2+10, no byte
       {0xF2, 0x01, 0x02, 0x08, 0x21, 0x09, 0xF2, 0x05, 0x06},
       cat(pairs({1, 2}, 1 + 11 + 14), {5, 6})},
      {"CopyByteCounts",  // 0A 00: 41 pairs; 0B 01: 44 pairs
       {0xF2, 0x01, 0x02, 0x0A, 0x00, 0x0B, 0x01, 0xF2, 0x05, 0x06},
       cat(pairs({1, 2}, 1 + 41 + 44), {5, 6})},
      {"CopyWordCount", {0xF2, 0x01, 0x02, 0x0C, 0x2C, 0x01}, pairs({1, 2}, 301)},
      {"TablePairsKeepThePendingNibble",  // the stream of the format's own example
       {0xF5, 0x21, 0xEE, 0x54, 0xF5},
       {T0(1), kKeep, T0(4), T0(5), T0(2), kKeep}},
      {"TablePairsMixTheTables",
       {0xEF, 0x54, 0xF0, 0x54, 0xF1, 0x54},
       {T1(4), T0(5), T0(4), T1(5), T1(4), T1(5)}},
      {"SkipPairs", {0xF3, 0x00, 0xFD, 0x07, 0xF3, 0x01, 0xFD, 0x08}, {7, 7, kKeep, kKeep, 8, 8}},
      {"PixelThenSkip", {0xF5, 0x21, 0xF6, 0xF7, 0x09}, {T0(1), kKeep, T1(2), kKeep, 0x09, kKeep}},
      {"SkipThenPixel", {0xF8, 0x21, 0xF9, 0xFA, 0x09}, {kKeep, T0(1), kKeep, T1(2), kKeep, 0x09}},
      {"DoubledPixels", {0xFB, 0x21, 0xFC, 0xFD, 0x09}, {T0(1), T0(1), T1(2), T1(2), 9, 9}},
      {"NothingOpcode", {0xF2, 0x01, 0x02, 0xFE, 0xF2, 0x03, 0x04}, {1, 2, 3, 4}},
      {"PendingNibbleCrossesOpcodeKinds",  // F5 leaves 2 pending; D3 (L, t0[n]) takes it
       {0xF2, 0x41, 0x42, 0xF5, 0x21, 0xD3, 0xF2, 0x01, 0x02},
       {0x41, 0x42, T0(1), kKeep, T0(1), T0(2), 1, 2}},
  };
}

TEST_F(PictureTest, StreamCases) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
    Draw(WithBandEnds(c.stream), kAt);
    std::vector<uint8_t> run;
    for (size_t i = 0; i < c.run.size(); ++i) {
      run.push_back(c.run[i] == kKeep ? Before(kAt + static_cast<int64_t>(i))
                                      : static_cast<uint8_t>(c.run[i]));
    }
    ExpectRun(kAt, run);
  }
}

TEST_F(PictureTest, SkipsOfEveryLength) {
  for (const auto& [stream, skipped] :
       std::vector<std::pair<Bytes, int>>{{{0xF3, 0x00}, 0},
                                          {{0xF3, 0x01}, 2},
                                          {{0xF3, 0xFF}, 510},
                                          {{0xF4, 0x00, 0x00}, 0},
                                          {{0xF4, 0x01, 0x01}, 257}}) {
    SCOPED_TRACE(skipped);
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
    Bytes s = stream;
    s.insert(s.end(), {0xF2, 0x01, 0x02});
    Draw(WithBandEnds(s), kAt);
    ExpectRun(kAt + skipped, {1, 2});
    ExpectUntouchedOutside(kAt + skipped, kAt + skipped + 2);
  }
}

TEST_F(PictureTest, CopyDistances) {
  const int32_t distances[16] = {2,   4,    8,    16,   638,  639,  640,  641,
                                 642, 1278, 1279, 1280, 1281, 1282, 2560, 5120};
  for (int q = 0; q < 16; ++q) {
    SCOPED_TRACE(q);
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
    const int32_t at = 20 * 640 + 300;
    Draw(WithBandEnds({static_cast<uint8_t>(13 * q + 1)}), at);  // two pairs
    const int64_t from = at - distances[q];
    // Distances below 4 repeat the first pair over the second.
    const std::vector<uint8_t> run = distances[q] == 2
                                         ? Repeat({Before(from), Before(from + 1)}, 2)
                                         : std::vector<uint8_t>{Before(from), Before(from + 1),
                                                                Before(from + 2), Before(from + 3)};
    ExpectRun(at, run, 0);
  }
}

TEST_F(PictureTest, CopiesLongerThanTheirDistanceReadWhatTheyWrote) {
  // Each copy must equal a byte loop in increasing order, whatever its distance and length.
  const int32_t at = 20 * 640 + 7;
  for (int q : {0, 1, 2, 3, 4, 6, 13, 15}) {
    for (int pairs : {1, 3, 8, 9, 20, 350, 650, 3000}) {
      SCOPED_TRACE(testing::Message() << "q " << q << " pairs " << pairs);
      for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
      std::vector<uint8_t> expected = frame_;
      const int32_t distance =
          std::vector<int32_t>{2, 4, 8, 16, 638, 0, 640, 0, 0, 0, 0, 0, 0, 1282, 0, 5120}[q];
      for (int i = 0; i < 2 * pairs; ++i) expected[at + i] = expected[at + i - distance];
      Draw(WithBandEnds({static_cast<uint8_t>(13 * q + 12), static_cast<uint8_t>(pairs),
                         static_cast<uint8_t>(pairs >> 8)}),
           at);
      ASSERT_EQ(frame_, expected);
    }
  }
}

TEST_F(PictureTest, RunsOfLiteralPairs) {
  // Runs of every length up to 40, ending inside the buffer, at its end and past it, and a run
  // cut short by the end of the data.
  for (const int32_t at : {kAt, kFrameBytes - 40, kFrameBytes - 17}) {
    for (int count = 1; count <= 40; ++count) {
      for (const bool cut : {false, true}) {
        SCOPED_TRACE(testing::Message() << "at " << at << " count " << count << " cut " << cut);
        for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
        Bytes stream;
        std::vector<uint8_t> run;
        for (int i = 0; i < count; ++i) {
          const uint8_t a = static_cast<uint8_t>(3 * i + 1), b = static_cast<uint8_t>(3 * i + 2);
          stream.insert(stream.end(), {0xF2, a, b});
          run.insert(run.end(), {a, b});
        }
        if (cut) {
          stream.pop_back();  // the last pair loses its second byte and is not drawn
          run.resize(run.size() - 2);
        } else {
          stream.push_back(0xFD);  // what follows the run still comes after it
          stream.push_back(0x09);
          run.insert(run.end(), {9, 9});
          stream.insert(stream.end(), 5, 0xFF);
        }
        run.resize(std::min<size_t>(run.size(), static_cast<size_t>(kFrameBytes - at)));
        Draw(stream, at);
        ExpectRun(at, run);
      }
    }
  }
}

TEST_F(PictureTest, RunsMixingLiteralAndTablePairs) {
  // Literal pairs in runs of several lengths between table pairs of all four kinds, then a nibble
  // opcode: table pairs leave the pending half of F5's byte pending for the FB at the end.
  for (const int32_t at : {kAt, kFrameBytes - 60}) {
    SCOPED_TRACE(at);
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
    Bytes stream = {0xF5, 0x71};
    std::vector<uint8_t> run = {T0(1), Before(at + 1)};
    int literal = 0;
    for (int group = 0; group < 6; ++group) {
      for (int k = 0; k < 4 * group + 1; ++k, ++literal) {
        const uint8_t a = static_cast<uint8_t>(2 * literal + 100);
        stream.insert(stream.end(), {0xF2, a, static_cast<uint8_t>(a + 1)});
        run.insert(run.end(), {a, static_cast<uint8_t>(a + 1)});
      }
      const int op = 0xEE + group % 4;
      const uint8_t b = static_cast<uint8_t>(0x10 * group + 0x0F - group);
      stream.insert(stream.end(), {static_cast<uint8_t>(op), b});
      run.push_back((op == 0xEF || op == 0xF1) ? T1(b & 15) : T0(b & 15));
      run.push_back(op >= 0xF0 ? T1(b >> 4) : T0(b >> 4));
    }
    stream.push_back(0xFB);
    run.insert(run.end(), {T0(7), T0(7)});
    stream.insert(stream.end(), 5, 0xFF);
    run.resize(std::min<size_t>(run.size(), static_cast<size_t>(kFrameBytes - at)));
    Draw(stream, at);
    ExpectRun(at, run);
  }
}

TEST_F(PictureTest, PairsFromAReference) {
  // Forms k = 0..14; those with an operand get the byte 0x53: nibble 3, or the byte itself.
  const char* forms[15] = {"LL", "HH", "HL", "L0", "L1", "Lb", "H0", "H1",
                           "Hb", "0H", "1H", "bH", "0L", "1L", "bL"};
  for (int above = 0; above < 2; ++above) {
    for (int k = 0; k < 15; ++k) {
      SCOPED_TRACE(std::string(above ? "above " : "left ") + forms[k]);
      for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
      const uint8_t op = static_cast<uint8_t>((above ? 0xDF : 0xD0) + k);
      Bytes stream = {0xF2, 0x41, 0x42, op};
      if (k > 2) stream.push_back(0x53);
      Draw(WithBandEnds(stream), kAt);
      const uint8_t l = above ? Before(kAt + 2 - 640) : 0x41;
      const uint8_t h = above ? Before(kAt + 3 - 640) : 0x42;
      const auto value = [&](char c) -> uint8_t {
        switch (c) {
          case 'L':
            return l;
          case 'H':
            return h;
          case '0':
            return T0(3);
          case '1':
            return T1(3);
          default:
            return 0x53;
        }
      };
      ExpectRun(kAt, {0x41, 0x42, value(forms[k][0]), value(forms[k][1])});
    }
  }
}

TEST_F(PictureTest, PairAboveInTheFirstRowOfABandSeesThePixelsBefore) {
  // Band 1 starts 100 rows down; its reference pair is the row above, untouched by band 0.
  Draw({0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}, kAt);
  const int32_t band1 = kAt + 64000;
  ExpectRun(band1, {Before(band1 - 640), Before(band1 - 640)}, 0);
}

TEST_F(PictureTest, BandsStartEveryHundredRowsAndTheLastEndsTheDraw) {
  Draw({0xF2, 0x01, 0x02, 0xF4, 0x00, 0x10, 0xFF,  // band 0 ends far from band 1's start
        0xF2, 0x03, 0x04, 0xFF, 0xF2, 0x05, 0x06, 0xFF, 0xF2, 0x07,
        0x08, 0xFF, 0xF2, 0x09, 0x0A, 0xFF, 0xF2, 0x0B, 0x0C},  // after the fifth band end: never
                                                                // read
       kAt);
  for (int band = 0; band < 5; ++band) {
    const uint8_t first = static_cast<uint8_t>(2 * band + 1);
    ExpectRun(kAt + 64000 * band, {first, static_cast<uint8_t>(first + 1)}, 0);
  }
  ExpectRun(kAt + 2 + 0x1000, {}, 4);
  ExpectRun(kAt + 5 * 64000, {}, 4);
}

TEST_F(PictureTest, BandEndDropsThePendingNibble) {
  Draw({0xF5, 0x21, 0xFF, 0xF5, 0x43, 0xFF, 0xFF, 0xFF, 0xFF}, kAt);
  ExpectRun(kAt, {T0(1), Before(kAt + 1)}, 0);
  ExpectRun(kAt + 64000, {T0(3), Before(kAt + 64001)}, 0);
}

TEST_F(PictureTest, StreamThatRunsOutStopsTheDraw) {
  const struct {
    std::string name;
    Bytes stream;
    std::vector<uint8_t> run;
  } cases[] = {
      {"NoBandEnds", {0xF2, 0x01, 0x02}, {1, 2}},
      {"OperandCutShort", {0xF2, 0x01, 0x02, 0xF2, 0x03}, {1, 2}},
      {"WordCutShort", {0xF2, 0x01, 0x02, 0x0C, 0x05}, {1, 2}},
      {"NibbleWithoutAByte", {0xFB, 0x21, 0xFB, 0xFB}, {T0(1), T0(1), T0(2), T0(2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
    Draw(c.stream, kAt);
    ExpectRun(kAt, c.run);
    ExpectUntouchedOutside(kAt, kAt + static_cast<int64_t>(c.run.size()));
  }
}

TEST_F(PictureTest, DataWithoutColourTablesDrawsNothing) {
  const Bytes tooShort = {0xF2, 0x01, 0x02, 0xFF};
  Picture(tooShort.data(), tooShort.size()).Draw(kAt, frame_.data());
  Picture(nullptr, 100).Draw(kAt, frame_.data());
  const Bytes data = test::PictureData(WithBandEnds({0xF2, 0x01, 0x02}));
  Picture(data.data(), data.size()).Draw(kAt, nullptr);  // no frame buffer: nothing happens
  ExpectUntouchedOutside(0, 0);
}

TEST_F(PictureTest, PictureKeepsItsOwnCopy) {
  Bytes data = test::PictureData(WithBandEnds({0xF2, 0x01, 0x02}));
  Picture picture(data.data(), data.size());
  data.assign(data.size(), 0);
  EXPECT_EQ(picture.size(), 32u + 8u);
  picture.Draw(kAt, frame_.data());
  ExpectRun(kAt, {1, 2});
}

TEST_F(PictureTest, WritesPastTheBottomAreDropped) {
  const int32_t at = kFrameBytes - 3;
  Draw(WithBandEnds({0xF2, 0x01, 0x02, 0xF2, 0x03, 0x04, 0x0C, 0xFF, 0xFF}), at);
  ExpectRun(at, {1, 2, 3});
  // Every band but the first starts below the buffer.
  ExpectUntouchedOutside(at, kFrameBytes);
}

TEST_F(PictureTest, NegativeOffsetWritesOnlyInside) {
  Draw(WithBandEnds({0xF2, 0x01, 0x02, 0xF2, 0x03, 0x04, 0xF2, 0x05, 0x06}), -3);
  ExpectRun(0, {4, 5, 6});
  ExpectUntouchedOutside(0, 3);

  // Far above the top: the bands that start inside still draw.
  for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
  Draw({0xF2, 0x01, 0x02, 0xFF, 0xF2, 0x03, 0x04, 0xFF, 0xF2, 0x05, 0x06, 0xFF, 0xFF, 0xFF},
       -2 * 64000 + 10);
  ExpectRun(10, {5, 6});
  ExpectUntouchedOutside(10, 12);
}

TEST_F(PictureTest, ReadsAboveTheTopSeeZero) {
  // A copy from one row up that starts in row 0, column 630: its first ten bytes read from
  // above the buffer, the rest from row 0.
  Draw(WithBandEnds({6 * 13 + 12, 20, 0}), 630);
  std::vector<uint8_t> run(10, 0);
  for (int i = 0; i < 30; ++i) run.push_back(Before(i));
  ExpectRun(630, run);

  // Pairs from the left and from above at the very top.
  for (int i = 0; i < kFrameBytes; ++i) frame_[i] = Before(i);
  Draw(WithBandEnds({0xD1, 0xE0}), 0);  // H H from before the buffer, then H H from above
  ExpectRun(0, {0, 0, 0, 0});
}

TEST_F(PictureTest, HugeCountsAndExtremeOffsetsStayInside) {
  Bytes stream;
  for (int i = 0; i < 2000; ++i) stream.insert(stream.end(), {0x0C, 0xFF, 0xFF, 0xF4, 0xFF, 0xFF});
  // Far outside on either side (the 64-bit write position does not wrap into the buffer).
  for (const int32_t at : {INT32_MIN, INT32_MAX - 100}) {
    SCOPED_TRACE(at);
    Draw(stream, at);
    ExpectUntouchedOutside(0, 0);
  }
  // 1000 bytes from the end, the first copy repeats the pair before it up to the end.
  Draw(stream, kFrameBytes - 1000);
  for (int64_t p = kFrameBytes - 1000; p < kFrameBytes; ++p) {
    ASSERT_EQ(frame_[p], Before(kFrameBytes - 1002 + (p - (kFrameBytes - 1000)) % 2)) << p;
  }
  ExpectUntouchedOutside(kFrameBytes - 1000, kFrameBytes);
}

}  // namespace
}  // namespace rkora
