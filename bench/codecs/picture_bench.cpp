// Picture decoding speed: pixels written per second on a copy-heavy, a literal-heavy and a
// mixed picture, beside memcpy of the same number of bytes in the same run; and on typical
// animation pictures (a cel, a dithered backdrop, a textured one) made by the picture encoder.
// Beside our decoder, libpng and libdeflate decode the same pixels from a PNG (palette, no
// filter, zlib level 6) made once from them.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/picture.h"
#include "platform/frame_geometry.h"
#include "tools/encode/picture_encoder.h"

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

// ---- The same pixels as a PNG, decoded by libpng and by libdeflate ----

struct PngPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> file;  // the whole PNG
  std::vector<uint8_t> zlib;  // its IDAT chunks' zlib stream: a filter byte, then each row
};

// Width x height palette indices at `pixels` (rows `stride` apart) as a PNG; index 0 transparent
// when `transparentZero`.
PngPicture MakePng(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                   bool transparentZero) {
  PngPicture out;
  out.width = width;
  out.height = height;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out.file,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        file->insert(file->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i] = {png_byte(i), png_byte(255 - i), png_byte(i * 7)};
  }
  png_set_PLTE(png, info, palette, 256);
  png_byte alpha[1] = {0};
  if (transparentZero) png_set_tRNS(png, info, alpha, 1, nullptr);
  png_set_compression_level(png, 6);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) png_write_row(png, pixels + size_t(y) * size_t(stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The IDAT chunks: 8 bytes of signature, then length, type, data and CRC for each chunk.
  for (size_t at = 8; at + 12 <= out.file.size();) {
    const size_t length = size_t(out.file[at]) << 24 | size_t(out.file[at + 1]) << 16 |
                          size_t(out.file[at + 2]) << 8 | out.file[at + 3];
    if (std::memcmp(&out.file[at + 4], "IDAT", 4) == 0) {
      out.zlib.insert(out.zlib.end(), out.file.begin() + long(at + 8),
                      out.file.begin() + long(at + 8 + length));
    }
    at += 12 + length;
  }
  return out;
}

// libpng reading the whole file into rows, as a player would.
bool DecodeWithLibpng(const PngPicture& picture, uint8_t* pixels) {
  struct Source {
    const uint8_t* at;
    const uint8_t* end;
  } source{picture.file.data(), picture.file.data() + picture.file.size()};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t n) {
    auto* from = static_cast<Source*>(png_get_io_ptr(p));
    if (size_t(from->end - from->at) < n) png_error(p, "truncated");
    std::memcpy(data, from->at, n);
    from->at += n;
  });
  png_read_info(png, info);
  for (int32_t y = 0; y < picture.height; ++y) {
    png_read_row(png, pixels + size_t(y) * size_t(picture.width), nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Our decoder, libpng and libdeflate on the same pixels, in pixels of the picture per second.
enum class PngDecoder { kLibpng, kLibdeflate };

void DecodePng(benchmark::State& state, const PngPicture& picture, PngDecoder decoder) {
  const size_t pixels = size_t(picture.width) * size_t(picture.height);
  std::vector<uint8_t> out(pixels + size_t(picture.height));  // libdeflate: the filter bytes too
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    bool ok;
    if (decoder == PngDecoder::kLibpng) {
      ok = DecodeWithLibpng(picture, out.data());
    } else {
      size_t got = 0;
      ok = libdeflate_zlib_decompress(inflater, picture.zlib.data(), picture.zlib.size(),
                                      out.data(), out.size(), &got) == LIBDEFLATE_SUCCESS &&
           got == out.size();
    }
    if (!ok) state.SkipWithError("the PNG did not decode");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  libdeflate_free_decompressor(inflater);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// The mixed picture's pixels, as our decoder writes them into a cleared frame.
const PngPicture& MixedPng() {
  static const PngPicture png = [] {
    const GeneratedPicture generated = MakePicture(Content::kMixed);
    const Picture picture(generated.data.data(), generated.data.size());
    std::vector<uint8_t> frame(kFrameBytes, 0);
    picture.Draw(0, frame.data());
    return MakePng(frame.data(), kFrameWidth, 5 * kRowsPerBand, kFrameWidth, false);
  }();
  return png;
}

void BM_DrawMixedLibpng(benchmark::State& state) {
  DecodePng(state, MixedPng(), PngDecoder::kLibpng);
}
void BM_DrawMixedLibdeflate(benchmark::State& state) {
  DecodePng(state, MixedPng(), PngDecoder::kLibdeflate);
}

// ---- Typical animation pictures, drawn by hand and encoded by the picture encoder ----

enum class Typical {
  kCel,       // a figure of flat colours with dark outlines and two shades, the rest transparent
  kDithered,  // a backdrop: a sky graded by ordered dithering between eight colours, hills
  kTextured,  // a wall of a repeated 16 x 8 tile, with scattered stains
};

rks::IndexedImage DrawTypical(Typical kind) {
  Lcg random;
  if (kind == Typical::kCel) {
    rks::IndexedImage image(400, 480);
    const auto inside = [](int x, int y, int cx, int cy, int rx, int ry) {
      const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
      return dx * dx + dy * dy;
    };
    // Ellipses back to front: body, arms, head, hair, eyes; each with an outline and a shade.
    struct Shape {
      int cx, cy, rx, ry;
      uint8_t colour;
    };
    const Shape shapes[] = {{200, 340, 120, 140, 40}, {90, 300, 30, 110, 50},
                            {310, 300, 30, 110, 50},  {200, 140, 100, 110, 60},
                            {200, 70, 110, 60, 70},   {160, 150, 18, 26, 80},
                            {240, 150, 18, 26, 80},   {200, 210, 30, 10, 90}};
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        bool drawn = false;
        uint8_t value = 0;
        for (const Shape& s : shapes) {
          const double d = inside(x, y, s.cx, s.cy, s.rx, s.ry);
          if (d > 1.0) continue;
          drawn = true;
          const double edge = 1.0 - 2.5 / std::min(s.rx, s.ry);
          value = d > edge * edge ? 1 : (x - s.cx > s.rx / 3 ? s.colour + 1 : s.colour);
        }
        if (drawn) {
          image.Set(x, y, value);
        } else {
          image.Clear(x, y);
        }
      }
    }
    return image;
  }
  rks::IndexedImage image(kFrameWidth, 400);
  if (kind == Typical::kDithered) {
    constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const double hill = 300 - 40 * std::sin(x / 70.0) - 25 * std::sin(x / 23.0 + 1);
        const double level = y < hill ? 7.0 * y / hill : 7.0 * (y - hill) / (400 - hill);
        const int step = int(level), fraction = int((level - step) * 16);
        const uint8_t base = y < hill ? 100 : 120;
        image.Set(x, y, uint8_t(base + step + (fraction > kBayer[y % 4][x % 4] ? 1 : 0)));
      }
    }
    return image;
  }
  uint8_t tile[8][16];
  for (auto& row : tile) {
    for (uint8_t& p : row) p = uint8_t(150 + random.Next(8));
  }
  for (int x = 0; x < 16; ++x) tile[7][x] = 140;  // mortar
  for (int y = 0; y < 8; ++y) tile[y][15] = 140;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const bool stain = random.Next(100) < 2;
      image.Set(x, y, stain ? uint8_t(160 + random.Next(16)) : tile[y % 8][x % 16]);
    }
  }
  return image;
}

struct TypicalPicture {
  std::vector<uint8_t> data;  // picture data, empty when the encoder refused the image
  PngPicture png;
  std::string error;
};

const TypicalPicture& MakeTypical(Typical kind) {
  static TypicalPicture made[3];
  TypicalPicture& t = made[int(kind)];
  if (t.png.file.empty()) {
    const rks::IndexedImage image = DrawTypical(kind);
    if (!rks::EncodePicture(image, t.data, t.error)) t.data.clear();
    std::vector<uint8_t> pixels = image.pixels;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (image.opaque[i] == 0) pixels[i] = 0;
    }
    t.png = MakePng(pixels.data(), image.width, image.height, image.width, kind == Typical::kCel);
  }
  return t;
}

void DrawTypicalPicture(benchmark::State& state, Typical kind) {
  const TypicalPicture& typical = MakeTypical(kind);
  if (typical.data.empty()) {
    state.SkipWithError(("the encoder refused the picture: " + typical.error).c_str());
    return;
  }
  const Picture picture(typical.data.data(), typical.data.size());
  auto frame = std::make_unique<uint8_t[]>(kFrameBytes);
  for (auto _ : state) {
    picture.Draw(0, frame.get());
    benchmark::DoNotOptimize(frame.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * typical.png.width * typical.png.height);
  state.counters["data_bytes"] = double(typical.data.size());
  state.counters["png_bytes"] = double(typical.png.file.size());
}

void BM_DrawCel(benchmark::State& state) {
  DrawTypicalPicture(state, Typical::kCel);
}
void BM_DrawCelLibpng(benchmark::State& state) {
  DecodePng(state, MakeTypical(Typical::kCel).png, PngDecoder::kLibpng);
}
void BM_DrawCelLibdeflate(benchmark::State& state) {
  DecodePng(state, MakeTypical(Typical::kCel).png, PngDecoder::kLibdeflate);
}
void BM_DrawDithered(benchmark::State& state) {
  DrawTypicalPicture(state, Typical::kDithered);
}
void BM_DrawDitheredLibpng(benchmark::State& state) {
  DecodePng(state, MakeTypical(Typical::kDithered).png, PngDecoder::kLibpng);
}
void BM_DrawDitheredLibdeflate(benchmark::State& state) {
  DecodePng(state, MakeTypical(Typical::kDithered).png, PngDecoder::kLibdeflate);
}
void BM_DrawTextured(benchmark::State& state) {
  DrawTypicalPicture(state, Typical::kTextured);
}
void BM_DrawTexturedLibpng(benchmark::State& state) {
  DecodePng(state, MakeTypical(Typical::kTextured).png, PngDecoder::kLibpng);
}
void BM_DrawTexturedLibdeflate(benchmark::State& state) {
  DecodePng(state, MakeTypical(Typical::kTextured).png, PngDecoder::kLibdeflate);
}

BENCHMARK(BM_MemcpySameBytes);
BENCHMARK(BM_DrawCopyHeavy);
BENCHMARK(BM_DrawLiteralHeavy);
BENCHMARK(BM_DrawMixed);
BENCHMARK(BM_DrawMixedLibpng);
BENCHMARK(BM_DrawMixedLibdeflate);
BENCHMARK(BM_DrawCel);
BENCHMARK(BM_DrawCelLibpng);
BENCHMARK(BM_DrawCelLibdeflate);
BENCHMARK(BM_DrawDithered);
BENCHMARK(BM_DrawDitheredLibpng);
BENCHMARK(BM_DrawDitheredLibdeflate);
BENCHMARK(BM_DrawTextured);
BENCHMARK(BM_DrawTexturedLibpng);
BENCHMARK(BM_DrawTexturedLibdeflate);
BENCHMARK(BM_DrawCopyHeavyBaseline);
BENCHMARK(BM_DrawLiteralHeavyBaseline);

}  // namespace
}  // namespace rkora

BENCHMARK_MAIN();
