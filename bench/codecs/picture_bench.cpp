// Picture decoding speed: pixels written per second on a copy-heavy, a literal-heavy and a
// mixed picture, beside memcpy of the same number of bytes in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/picture.h"
#include "platform/frame_geometry.h"

namespace rkora {
namespace {

constexpr int kRowsPerBand = 100;
constexpr int kPairsPerRow = kFrameWidth / 2;
constexpr int64_t kPixelsPerDraw = 5 * kRowsPerBand * kFrameWidth;

class Lcg {
 public:
  uint32_t Next(uint32_t bound) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % bound;
  }

 private:
  uint32_t state_ = 7;
};

// Writes an opcode stream, pairing nibble operands into bytes the way the decoder reads them.
class StreamWriter {
 public:
  explicit StreamWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Op(int op) {
    out_.push_back(static_cast<uint8_t>(op));
    ++opcodes;
  }
  void Byte(uint32_t b) { out_.push_back(static_cast<uint8_t>(b)); }
  void Nibble(uint32_t n) {
    if (halfFree_ >= 0) {
      out_[halfFree_] = static_cast<uint8_t>(out_[halfFree_] | (n & 15) << 4);
      halfFree_ = -1;
    } else {
      halfFree_ = static_cast<int64_t>(out_.size());
      out_.push_back(static_cast<uint8_t>(n & 15));
    }
  }
  int64_t opcodes = 0;

  void BandEnd() {
    Op(0xFF);
    halfFree_ = -1;
  }

  // A copy of `pairs` pairs at distance index q, in the shortest form.
  void Copy(int q, int pairs) {
    const int base = 13 * q;
    if (pairs <= 8) {
      Op(base + pairs - 1);
    } else if (pairs <= 40) {
      Op(base + 8 + (pairs + 1) % 2);
      Nibble(static_cast<uint32_t>((pairs - 9 - (pairs + 1) % 2) / 2));
    } else if (pairs <= 552) {
      Op(base + 10 + (pairs + 1) % 2);
      Byte(static_cast<uint32_t>((pairs - 41 - (pairs + 1) % 2) / 2));
    } else {
      Op(base + 12);
      Byte(static_cast<uint32_t>(pairs));
      Byte(static_cast<uint32_t>(pairs) >> 8);
    }
  }

 private:
  std::vector<uint8_t>& out_;
  int64_t halfFree_ = -1;
};

enum class Content {
  kCopyHeavy,     // flat areas and rows like the ones above: mostly long copies
  kLiteralHeavy,  // detailed areas: mostly literal pairs, in runs, with some table pairs
  kMixed,         // every pair a different kind of opcode, chosen at random
};

void PutLiteral(StreamWriter& s, Lcg& random) {
  s.Op(0xF2);
  s.Byte(random.Next(256));
  s.Byte(random.Next(256));
}

struct GeneratedPicture {
  std::vector<uint8_t> data;
  int64_t opcodes;
};

// Every row is written in full, so each draw writes kPixelsPerDraw bytes.
GeneratedPicture MakePicture(Content content) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 32; ++i) data.push_back(static_cast<uint8_t>(16 + i));
  StreamWriter s(data);
  Lcg random;
  for (int band = 0; band < 5; ++band) {
    for (int row = 0; row < kRowsPerBand; ++row) {
      int pairs = 0;
      while (pairs < kPairsPerRow) {
        const int left = kPairsPerRow - pairs;
        const uint32_t pick = random.Next(100);
        const auto span = [&](int least, int spread) {
          return std::min<int>(left, least + static_cast<int>(random.Next(spread)));
        };
        if (pairs == 0 || left < 2) {
          PutLiteral(s, random);
          pairs += 1;
        } else if (content == Content::kCopyHeavy) {
          // Spans of 16 to 300 pairs like the row above, flat or dithered runs of 8 to 160
          // pairs, one new pair in ten.
          if (pick < 50 && row > 0) {
            const int n = span(16, 285);
            s.Copy(6 + static_cast<int>(random.Next(3)) - 1, n);  // from above, give or take one
            pairs += n;
          } else if (pick < 90) {
            const int n = span(8, 153);
            s.Copy(static_cast<int>(random.Next(4)), n);  // distance 2, 4, 8 or 16
            pairs += n;
          } else {
            PutLiteral(s, random);
            pairs += 1;
          }
        } else if (content == Content::kLiteralHeavy) {
          if (pick < 80) {
            for (int n = span(1, 64); n > 0; --n, ++pairs) PutLiteral(s, random);
          } else if (pick < 95) {
            for (int n = span(1, 16); n > 0; --n, ++pairs) {
              s.Op(0xEE + static_cast<int>(random.Next(4)));
              s.Byte(random.Next(256));
            }
          } else {
            s.Op(0xFD);
            s.Byte(random.Next(256));
            pairs += 1;
          }
        } else {
          if (pick < 45) {
            PutLiteral(s, random);
          } else if (pick < 70) {
            s.Op(0xEE + static_cast<int>(random.Next(4)));
            s.Byte(random.Next(256));
          } else if (pick < 80) {
            s.Op(0xFB + static_cast<int>(random.Next(3)));
            if (data.back() == 0xFD) {
              s.Byte(random.Next(256));
            } else {
              s.Nibble(random.Next(16));
            }
          } else {
            // A pair built on the one to the left or above, with a table or byte operand.
            const int k = 3 + static_cast<int>(random.Next(12));
            s.Op((pick < 90 ? 0xD0 : 0xDF) + k);
            if (k % 3 == 2) {
              s.Byte(random.Next(256));
            } else {
              s.Nibble(random.Next(16));
            }
          }
          pairs += 1;
        }
      }
    }
    s.BandEnd();
  }
  return {data, s.opcodes};
}

// Draw picks the fastest decoder the machine has; the baseline one is measured beside it.
void DrawPicture(benchmark::State& state, Content content, bool baseline = false) {
  const GeneratedPicture generated = MakePicture(content);
  const Picture picture(generated.data.data(), generated.data.size());
  auto frame = std::make_unique<uint8_t[]>(kFrameBytes);
  for (auto _ : state) {
    if (baseline) {
      DrawWith(PictureDecoder::kBaseline, picture, 0, frame.get());
    } else {
      picture.Draw(0, frame.get());
    }
    benchmark::DoNotOptimize(frame.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixelsPerDraw);
  state.counters["pixels_per_opcode"] =
      static_cast<double>(kPixelsPerDraw) / static_cast<double>(generated.opcodes);
}

void BM_DrawCopyHeavy(benchmark::State& state) {
  DrawPicture(state, Content::kCopyHeavy);
}
void BM_DrawLiteralHeavy(benchmark::State& state) {
  DrawPicture(state, Content::kLiteralHeavy);
}
void BM_DrawMixed(benchmark::State& state) {
  DrawPicture(state, Content::kMixed);
}
void BM_DrawCopyHeavyBaseline(benchmark::State& state) {
  DrawPicture(state, Content::kCopyHeavy, true);
}
void BM_DrawLiteralHeavyBaseline(benchmark::State& state) {
  DrawPicture(state, Content::kLiteralHeavy, true);
}

void BM_MemcpySameBytes(benchmark::State& state) {
  auto from = std::make_unique<uint8_t[]>(kFrameBytes);
  auto to = std::make_unique<uint8_t[]>(kFrameBytes);
  std::memset(from.get(), 1, kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.get(), from.get(), kPixelsPerDraw);
    benchmark::DoNotOptimize(to.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPixelsPerDraw);
}

BENCHMARK(BM_MemcpySameBytes);
BENCHMARK(BM_DrawCopyHeavy);
BENCHMARK(BM_DrawLiteralHeavy);
BENCHMARK(BM_DrawMixed);
BENCHMARK(BM_DrawCopyHeavyBaseline);
BENCHMARK(BM_DrawLiteralHeavyBaseline);

}  // namespace
}  // namespace rkora

BENCHMARK_MAIN();
