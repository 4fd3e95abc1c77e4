// The decoder against a plain model of the format: one byte at a time, every access checked, no
// shortcuts. Random streams of every opcode, drawn anywhere in and around the frame buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/picture.h"
#include "codecs/picture_format.h"
#include "platform/frame_geometry.h"

namespace rkora {
namespace {

namespace format = picture_format;

// Run reads one opcode at a time and Execute carries it out. Operands come through Byte, Nibble
// and X, pixels through Get and Put. Both vectors are held by reference, so they must outlive the
// model, and the frame, drawn into in place, must hold kFrameBytes bytes.
class ModelDecoder {
 public:
  ModelDecoder(const std::vector<uint8_t>& data, std::vector<uint8_t>& frame, int64_t offset)
      : data_(data), frame_(frame), write_(offset), bandStart_(offset) {}

  void Run() {
    for (;;) {
      int op;
      if (!Byte(op)) return;
      // Every opcode reads all its operands before it writes, so one that runs out of data
      // ends the draw with nothing of it done.
      if (!Execute(op) || done_) return;
    }
  }

 private:
  bool Byte(int& b) {
    if (read_ >= data_.size()) return false;
    b = data_[read_++];
    return true;
  }
  // Hands out the low half of a byte first and keeps the high half for the next call. After 0x21
  // the first call gives 1 and the second gives 2 without reading. Bytes fetched directly through
  // Byte in between leave the kept half alone.
  bool Nibble(int& n) {
    if (pending_ >= 0) {
      n = pending_;
      pending_ = -1;
      return true;
    }
    int b;
    if (!Byte(b)) return false;
    n = b & 15;
    pending_ = b >> 4;
    return true;
  }
  // Positions outside the frame read as 0, which lets copies start above the top edge.
  uint8_t Get(int64_t p) const { return p >= 0 && p < kFrameBytes ? frame_[p] : 0; }
  void Put(uint8_t v) {
    if (write_ >= 0 && write_ < kFrameBytes) frame_[write_] = v;
    // The position advances even when the pixel is dropped, so a run that starts before the frame
    // enters it at the right pixel.
    ++write_;
  }
  uint8_t T(int table, int n) const {
    return data_[(table == 0 ? format::kTable0 : format::kTable1) + n];
  }
  // X in variant `variant`: t0[n], t1[n] or b.
  bool X(int variant, uint8_t& x) {
    int v;
    if (variant == format::kXByte) {
      if (!Byte(v)) return false;
      x = static_cast<uint8_t>(v);
    } else {
      if (!Nibble(v)) return false;
      x = T(variant == format::kXTable0 ? 0 : 1, v);
    }
    return true;
  }

  bool Execute(int op) {
    int b, b2;
    if (op < format::kOpPairFromLast) {
      const int form = op % format::kCopyFormsPerDistance;
      // The plain forms give form + 1 pairs. The nibble forms carry on from there: form 8 with
      // nibble 0 is 9 pairs, form 9 with nibble 15 is 40. The byte forms follow at 41, from form
      // 10 with byte 0.
      int64_t pairs = form + 1;
      if (form == format::kCopyNibbleOdd || form == format::kCopyNibbleEven) {
        int n;
        if (!Nibble(n)) return false;
        pairs = 2 * n + form + 1;
      } else if (form == format::kCopyByteOdd || form == format::kCopyByteEven) {
        if (!Byte(b)) return false;
        pairs = 2 * b + form + 31;
      } else if (form == format::kCopyWord) {
        if (!Byte(b) || !Byte(b2)) return false;
        pairs = b | b2 << 8;
      }
      const int distance = format::kDistances[op / format::kCopyFormsPerDistance];
      // Put moves write_, so the source moves along with it and may reach pixels this loop has
      // just written. At distance 2, a pair 1 2 copied for three pairs gives 1 2 1 2 1 2.
      for (int64_t i = 0; i < 2 * pairs; ++i) Put(Get(write_ - distance));
      return true;
    }
    if (op < format::kOpTablePair) {
      const bool above = op >= format::kOpPairFromAbove;
      const int k = op - (above ? format::kOpPairFromAbove : format::kOpPairFromLast);
      const int64_t back = above ? format::kAbovePairDistance : format::kLastPairDistance;
      // Both reference pixels are fetched before the first Put, which would shift write_ and with
      // it the reference.
      const uint8_t l = Get(write_ - back), h = Get(write_ - back + 1);
      uint8_t x = 0;
      // Forms from kPairLX on take one operand, its variant cycling with k. For k = 8, (8 - 3) % 3
      // = 2 selects the plain byte, and the pair written is h, x.
      if (k >= format::kPairLX && !X((k - format::kPairLX) % format::kXVariants, x)) return false;
      const uint8_t first[15] = {l, h, h, l, l, l, h, h, h, x, x, x, x, x, x};
      const uint8_t second[15] = {l, h, l, x, x, x, x, x, x, h, h, h, l, l, l};
      Put(first[k]);
      Put(second[k]);
      return true;
    }
    if (op < format::kOpLiteralPair) {
      const int tables = op - format::kOpTablePair;
      // The byte is read whole instead of through Nibble, so a pending nibble survives this
      // opcode. Its low half is the first pixel: 0xEF 0x54 writes t1[4], then t0[5].
      if (!Byte(b)) return false;
      Put(T(tables & format::kTablePairFirstT1 ? 1 : 0, b & 15));
      Put(T(tables & format::kTablePairSecondT1 ? 1 : 0, b >> 4));
      return true;
    }
    switch (op) {
      case format::kOpLiteralPair:
        if (!Byte(b) || !Byte(b2)) return false;
        Put(static_cast<uint8_t>(b));
        Put(static_cast<uint8_t>(b2));
        return true;
      case format::kOpSkipPairs:
        if (!Byte(b)) return false;
        // Counts pairs, so it moves by an even number of pixels up to 510; kOpSkip below counts
        // single pixels.
        write_ += 2 * b;
        return true;
      case format::kOpSkip:
        if (!Byte(b) || !Byte(b2)) return false;
        write_ += b | b2 << 8;
        return true;
      case format::kOpNothing:
        return true;
      case format::kOpBandEnd:
        if (++bands_ == format::kBandCount) {
          // Returning true with done_ set lets Run tell a finished draw from one that continues.
          done_ = true;
          return true;
        }
        pending_ = -1;
        // The next band is placed from the start of this one, not from write_, so it doesn't
        // matter where the band's drawing stopped.
        bandStart_ += format::kBandStride;
        write_ = bandStart_;
        return true;
      default: {
        // One pixel X: write then skip, skip then write, or twice.
        uint8_t v;
        // The three groups follow one another with kXVariants opcodes each, so the remainder gives
        // the variant and the comparisons below give the group. 0xFA is 5 past 0xF5: variant 2, a
        // plain byte, in the skip-then-write group.
        if (!X((op - format::kOpPixelSkip) % format::kXVariants, v)) return false;
        if (op < format::kOpSkipPixel) {
          Put(v);
          ++write_;
        } else if (op < format::kOpDoubled) {
          ++write_;
          Put(v);
        } else {
          Put(v);
          Put(v);
        }
        return true;
      }
    }
  }

  const std::vector<uint8_t>& data_;
  std::vector<uint8_t>& frame_;
  size_t read_ = format::kStreamStart;
  // -1 means no nibble is waiting; 0 can't serve, being a valid nibble.
  int pending_ = -1;
  // Signed and 64 bits wide: it may be negative or far past the end while Get and Put do the range
  // checks.
  int64_t write_;
  int64_t bandStart_;
  int bands_ = 0;
  bool done_ = false;
};

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next(uint32_t bound) {
    // A linear congruential step; unsigned overflow wraps by definition, so a seed gives the same
    // streams on every platform. The low 8 bits are dropped below because they repeat with short
    // periods. The bound must not be 0.
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % bound;
  }

 private:
  uint32_t state_;
};

// Opcodes of every kind with operands of any value; literal and table pairs come in runs, and
// most copies are short so that the bands stay near the frame buffer.
std::vector<uint8_t> RandomPicture(Random& random) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 32; ++i) data.push_back(static_cast<uint8_t>(random.Next(256)));
  const int opcodes = 50 + static_cast<int>(random.Next(400));
  for (int i = 0; i < opcodes; ++i) {
    const uint32_t pick = random.Next(100);
    if (pick < 25) {
      for (int n = 1 + static_cast<int>(random.Next(20)); n > 0; --n) {
        const bool literal = random.Next(4) != 0;
        data.push_back(literal ? format::kOpLiteralPair
                               : static_cast<uint8_t>(format::kOpTablePair + random.Next(4)));
        data.push_back(static_cast<uint8_t>(random.Next(256)));
        if (literal) data.push_back(static_cast<uint8_t>(random.Next(256)));
      }
    } else if (pick < 30) {
      data.push_back(format::kOpBandEnd);
    } else {
      int op = static_cast<int>(random.Next(256));
      if (op < format::kOpPairFromLast && op % format::kCopyFormsPerDistance == format::kCopyWord &&
          random.Next(4) != 0) {
        op -= 1 + random.Next(4);  // mostly a shorter copy form
      }
      data.push_back(static_cast<uint8_t>(op));
      // Zero to two bytes follow whatever the opcode needs. Spare ones are decoded as opcodes, and
      // missing ones are taken from the opcodes after it.
      for (int k = random.Next(3); k > 0; --k)
        data.push_back(static_cast<uint8_t>(random.Next(256)));
    }
  }
  for (int i = random.Next(6); i > 0; --i) data.push_back(format::kOpBandEnd);
  return data;
}

// Every version of the decoder this machine can run, against the model.
class PictureModelTest : public testing::TestWithParam<PictureDecoder> {};

TEST_P(PictureModelTest, RandomStreamsDecodeAsTheModelSays) {
  {
    const Picture empty(nullptr, 0);
    // An empty picture with no frame buffer is enough to learn whether this version can run here,
    // since DrawWith returns false when it can't.
    if (!DrawWith(GetParam(), empty, 0, nullptr)) GTEST_SKIP() << "not on this machine";
  }
  Random random(12345);
  const int32_t offsets[] = {0,    7,         100 * 640 + 3, kFrameBytes - 5000, kFrameBytes - 3,
                             -700, -64000 - 9};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    const std::vector<uint8_t> data = RandomPicture(random);
    // The shift of 0 to 1299 puts starts on both sides of an edge: -700 becomes anything up to
    // 599. From -64009, band 1 starts between -9 and 1290.
    const int32_t offset = offsets[round % 7] + static_cast<int32_t>(random.Next(1300));
    std::vector<uint8_t> expected(kFrameBytes);
    // Values run from 1 to 241, never 0, so a pixel copied from outside the frame stands out. 640
    // is not a multiple of 241, so neighbouring rows differ too.
    for (int i = 0; i < kFrameBytes; ++i) expected[i] = static_cast<uint8_t>(1 + i % 241);
    // Copied before the model runs, because the model draws straight into expected.
    std::vector<uint8_t> actual = expected;
    ModelDecoder model(data, expected, offset);
    model.Run();
    ASSERT_TRUE(DrawWith(GetParam(), Picture(data.data(), data.size()), offset, actual.data()));
    // Compares the whole frame, so a stray write far from the drawing fails as well.
    ASSERT_EQ(actual, expected);
  }
}

// Pairs of every kind (D0-F2, FB-FD) mixed at random inside the buffer, with runs of literal
// pairs of any length and now and then a copy or a skip: the decoder takes scattered pairs on a
// path of their own, where a pending nibble half must pass through the pairs that leave it alone.
std::vector<uint8_t> ScatteredPairs(Random& random) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 32; ++i) data.push_back(static_cast<uint8_t>(random.Next(256)));
  for (int i = 0; i < 3000; ++i) {
    const uint32_t pick = random.Next(100);
    if (pick < 8) {
      for (int n = 1 + static_cast<int>(random.Next(12)); n > 0; --n) {
        data.push_back(format::kOpLiteralPair);
        data.push_back(static_cast<uint8_t>(random.Next(256)));
        data.push_back(static_cast<uint8_t>(random.Next(256)));
      }
    } else if (pick < 10) {
      data.push_back(static_cast<uint8_t>(random.Next(format::kOpPairFromLast)));  // a copy
    } else if (pick < 11) {
      data.push_back(format::kOpSkipPairs);
    } else {
      const uint32_t op = random.Next(format::kOpLiteralPair + 4 - format::kOpPairFromLast);
      data.push_back(static_cast<uint8_t>(op <= format::kOpLiteralPair - format::kOpPairFromLast
                                              ? format::kOpPairFromLast + op
                                              : format::kOpDoubled + op % 3));
    }
    data.push_back(static_cast<uint8_t>(random.Next(256)));
    data.push_back(static_cast<uint8_t>(random.Next(256)));
  }
  return data;
}

TEST_P(PictureModelTest, ScatteredPairsDecodeAsTheModelSays) {
  {
    const Picture empty(nullptr, 0);
    if (!DrawWith(GetParam(), empty, 0, nullptr)) GTEST_SKIP() << "not on this machine";
  }
  Random random(777);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::vector<uint8_t> data = ScatteredPairs(random);
    const int32_t offset =
        640 * static_cast<int32_t>(random.Next(300)) + static_cast<int32_t>(random.Next(640));
    std::vector<uint8_t> expected(kFrameBytes);
    for (int i = 0; i < kFrameBytes; ++i) expected[i] = static_cast<uint8_t>(1 + i % 241);
    std::vector<uint8_t> actual = expected;
    ModelDecoder model(data, expected, offset);
    model.Run();
    ASSERT_TRUE(DrawWith(GetParam(), Picture(data.data(), data.size()), offset, actual.data()));
    ASSERT_EQ(actual, expected);
  }
}

// Short copies, where the decoder picks its moves by the length: every distance with every
// length up to 42 bytes, each followed by a skip (the pixels past the copy must keep their
// values) or a pair, after rows of random pixels so that every distance reads real ones.
TEST_P(PictureModelTest, ShortCopiesOfEveryDistanceAndLengthDecodeAsTheModelSays) {
  {
    const Picture empty(nullptr, 0);
    if (!DrawWith(GetParam(), empty, 0, nullptr)) GTEST_SKIP() << "not on this machine";
  }
  Random random(4242);
  std::vector<uint8_t> data;
  for (int i = 0; i < 32; ++i) data.push_back(static_cast<uint8_t>(random.Next(256)));
  for (int i = 0; i < 9 * kFrameWidth / 2; ++i) {
    data.push_back(format::kOpLiteralPair);
    data.push_back(static_cast<uint8_t>(random.Next(256)));
    data.push_back(static_cast<uint8_t>(random.Next(256)));
  }
  for (int distance = 0; distance < static_cast<int>(format::kDistances.size()); ++distance) {
    for (int pairs = 0; pairs <= 21; ++pairs) {
      if (pairs == 0) {
        data.push_back(format::CopyOpcode(distance, format::kCopyWord));  // w = 0
        data.push_back(0);
        data.push_back(0);
      } else if (pairs <= format::kCopyFixedForms) {
        data.push_back(format::CopyOpcode(distance, pairs - 1));
      } else {
        data.push_back(format::CopyOpcode(distance, format::kCopyWord));
        data.push_back(static_cast<uint8_t>(pairs));
        data.push_back(0);
      }
      if (random.Next(2) == 0) {
        data.push_back(format::kOpSkipPairs);
        data.push_back(static_cast<uint8_t>(1 + random.Next(3)));
      } else {
        data.push_back(format::kOpLiteralPair);
        data.push_back(static_cast<uint8_t>(random.Next(256)));
        data.push_back(static_cast<uint8_t>(random.Next(256)));
      }
    }
  }
  for (int i = 0; i < 5; ++i) data.push_back(format::kOpBandEnd);
  for (const int32_t offset : {0, 3, 640 * 100 + 1}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> expected(kFrameBytes);
    for (int i = 0; i < kFrameBytes; ++i) expected[i] = static_cast<uint8_t>(1 + i % 241);
    std::vector<uint8_t> actual = expected;
    ModelDecoder model(data, expected, offset);
    model.Run();
    ASSERT_TRUE(DrawWith(GetParam(), Picture(data.data(), data.size()), offset, actual.data()));
    ASSERT_EQ(actual, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, PictureModelTest,
                         testing::Values(PictureDecoder::kBaseline, PictureDecoder::kAvx2),
                         [](const testing::TestParamInfo<PictureDecoder>& info) {
                           return info.param == PictureDecoder::kBaseline ? "Baseline" : "Avx2";
                         });

}  // namespace
}  // namespace rkora
