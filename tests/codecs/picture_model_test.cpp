// The decoder against a plain model of the format: one byte at a time, every access checked, no
// shortcuts. Random streams of every opcode, drawn anywhere in and around the frame buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/picture.h"
#include "platform/frame_geometry.h"

namespace rkora {
namespace {

class ModelDecoder {
 public:
  ModelDecoder(const std::vector<uint8_t>& data, std::vector<uint8_t>& frame, int64_t offset)
      : data_(data), frame_(frame), write_(offset), bandStart_(offset) {}

  void Run() {
    static const int kDistances[16] = {2,   4,    8,    16,   638,  639,  640,  641,
                                       642, 1278, 1279, 1280, 1281, 1282, 2560, 5120};
    for (;;) {
      int op;
      if (!Byte(op)) return;
      // Every opcode reads all its operands before it writes, so one that runs out of data
      // ends the draw with nothing of it done.
      if (!Execute(op, kDistances) || done_) return;
    }
  }

 private:
  bool Byte(int& b) {
    if (read_ >= data_.size()) return false;
    b = data_[read_++];
    return true;
  }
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
  uint8_t Get(int64_t p) const { return p >= 0 && p < kFrameBytes ? frame_[p] : 0; }
  void Put(uint8_t v) {
    if (write_ >= 0 && write_ < kFrameBytes) frame_[write_] = v;
    ++write_;
  }
  uint8_t T(int table, int n) const { return data_[16 * table + n]; }

  bool Execute(int op, const int* distances) {
    int n, b, b2;
    if (op < 208) {
      const int r = op % 13;
      int64_t pairs = r + 1;
      if (r == 8 || r == 9) {
        if (!Nibble(n)) return false;
        pairs = 2 * n + r + 1;
      } else if (r == 10 || r == 11) {
        if (!Byte(b)) return false;
        pairs = 2 * b + r + 31;
      } else if (r == 12) {
        if (!Byte(b) || !Byte(b2)) return false;
        pairs = b | b2 << 8;
      }
      for (int64_t i = 0; i < 2 * pairs; ++i) Put(Get(write_ - distances[op / 13]));
      return true;
    }
    if (op < 238) {
      const bool above = op >= 223;
      const int k = op - (above ? 223 : 208);
      const uint8_t l = Get(write_ - (above ? 640 : 2)), h = Get(write_ - (above ? 639 : 1));
      uint8_t x = 0;
      if (k >= 3) {
        if (k % 3 == 2) {
          if (!Byte(b)) return false;
          x = static_cast<uint8_t>(b);
        } else {
          if (!Nibble(n)) return false;
          x = T(k % 3 == 0 ? 0 : 1, n);
        }
      }
      const uint8_t first[15] = {l, h, h, l, l, l, h, h, h, x, x, x, x, x, x};
      const uint8_t second[15] = {l, h, l, x, x, x, x, x, x, h, h, h, l, l, l};
      Put(first[k]);
      Put(second[k]);
      return true;
    }
    switch (op) {
      case 238:
      case 239:
      case 240:
      case 241:
        if (!Byte(b)) return false;
        Put(T((op == 239 || op == 241) ? 1 : 0, b & 15));
        Put(T(op >= 240 ? 1 : 0, b >> 4));
        return true;
      case 242:
        if (!Byte(b) || !Byte(b2)) return false;
        Put(static_cast<uint8_t>(b));
        Put(static_cast<uint8_t>(b2));
        return true;
      case 243:
        if (!Byte(b)) return false;
        write_ += 2 * b;
        return true;
      case 244:
        if (!Byte(b) || !Byte(b2)) return false;
        write_ += b | b2 << 8;
        return true;
      case 254:
        return true;
      case 255:
        if (++bands_ == 5) {
          done_ = true;
          return true;
        }
        pending_ = -1;
        bandStart_ += 64000;
        write_ = bandStart_;
        return true;
      default: {
        // 245-253: one pixel from t0[n], t1[n] or b; skip then write, write then skip, or twice.
        const int variant = (op - 245) % 3;
        uint8_t v;
        if (variant == 2) {
          if (!Byte(b)) return false;
          v = static_cast<uint8_t>(b);
        } else {
          if (!Nibble(n)) return false;
          v = T(variant, n);
        }
        if (op <= 247) {
          Put(v);
          ++write_;
        } else if (op <= 250) {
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
  size_t read_ = 32;
  int pending_ = -1;
  int64_t write_;
  int64_t bandStart_;
  int bands_ = 0;
  bool done_ = false;
};

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed) {}
  uint32_t Next(uint32_t bound) {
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
        data.push_back(literal ? 0xF2 : static_cast<uint8_t>(0xEE + random.Next(4)));
        data.push_back(static_cast<uint8_t>(random.Next(256)));
        if (literal) data.push_back(static_cast<uint8_t>(random.Next(256)));
      }
    } else if (pick < 30) {
      data.push_back(0xFF);
    } else {
      int op = static_cast<int>(random.Next(256));
      if (op < 208 && op % 13 == 12 && random.Next(4) != 0) op -= 1 + random.Next(4);
      data.push_back(static_cast<uint8_t>(op));
      for (int k = random.Next(3); k > 0; --k)
        data.push_back(static_cast<uint8_t>(random.Next(256)));
    }
  }
  for (int i = random.Next(6); i > 0; --i) data.push_back(0xFF);
  return data;
}

// Every version of the decoder this machine can run, against the model.
class PictureModelTest : public testing::TestWithParam<PictureDecoder> {};

TEST_P(PictureModelTest, RandomStreamsDecodeAsTheModelSays) {
  {
    const Picture empty(nullptr, 0);
    if (!DrawWith(GetParam(), empty, 0, nullptr)) GTEST_SKIP() << "not on this machine";
  }
  Random random(12345);
  const int32_t offsets[] = {0,    7,         100 * 640 + 3, kFrameBytes - 5000, kFrameBytes - 3,
                             -700, -64000 - 9};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    const std::vector<uint8_t> data = RandomPicture(random);
    const int32_t offset = offsets[round % 7] + static_cast<int32_t>(random.Next(1300));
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
