#include "tools/render/yuv_conversion.h"

#include <immintrin.h>

namespace rks {
namespace {

// BT.601, limited range, in 8-bit fixed point: the classic integer form, within one step of the
// exact formula everywhere. The vector path below computes exactly the same.
inline uint8_t Luma(int r, int g, int b) {
  return uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}

// From sums of four pixels' components; the extra two bits of the sums go into the shift.
inline uint8_t BlueDifference(int r4, int g4, int b4) {
  return uint8_t(((-38 * r4 - 74 * g4 + 112 * b4 + 512) >> 10) + 128);
}
inline uint8_t RedDifference(int r4, int g4, int b4) {
  return uint8_t(((112 * r4 - 94 * g4 - 18 * b4 + 512) >> 10) + 128);
}

// Pixels x0 .. width-1 of a pair of rows, one at a time.
void ConvertRowPair(const uint8_t* top, const uint8_t* bottom, int32_t x0, int32_t width,
                    uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* u, uint8_t* v) {
  for (int32_t x = x0; x < width; ++x) {
    lumaTop[x] = Luma(top[3 * x], top[3 * x + 1], top[3 * x + 2]);
    lumaBottom[x] = Luma(bottom[3 * x], bottom[3 * x + 1], bottom[3 * x + 2]);
  }
  for (int32_t x = x0; x + 1 < width; x += 2) {
    const uint8_t* a = top + 3 * x;
    const uint8_t* b = bottom + 3 * x;
    const int r4 = a[0] + a[3] + b[0] + b[3];
    const int g4 = a[1] + a[4] + b[1] + b[4];
    const int b4 = a[2] + a[5] + b[2] + b[5];
    u[x / 2] = BlueDifference(r4, g4, b4);
    v[x / 2] = RedDifference(r4, g4, b4);
  }
}

// Sixteen RGB pixels (48 bytes) split into their red, green and blue bytes.
struct Channels {
  __m128i r, g, b;
};

// Component k of pixel i is byte 3i+k of the 48: in chunk (3i+k) >> 4, at (3i+k) & 15. The
// shuffle masks pick each component's bytes out of each chunk (-1 picks nothing).
struct SplitMasks {
  alignas(16) int8_t bytes[3][3][16];  // [component][chunk][pixel]
};
constexpr SplitMasks MakeSplitMasks() {
  SplitMasks m{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        const int at = 3 * i + k;
        m.bytes[k][c][i] = int8_t(at >> 4 == c ? at & 15 : -1);
      }
  return m;
}
constexpr SplitMasks kSplitMasks = MakeSplitMasks();

__attribute__((target("ssse3"))) __m128i Pick(__m128i c0, __m128i c1, __m128i c2, int k) {
  const auto mask = [k](int c) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kSplitMasks.bytes[k][c]));
  };
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c0, mask(0)), _mm_shuffle_epi8(c1, mask(1))),
                      _mm_shuffle_epi8(c2, mask(2)));
}

__attribute__((target("ssse3"))) Channels Split(const uint8_t* p) {
  const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  return {Pick(c0, c1, c2, 0), Pick(c0, c1, c2, 1), Pick(c0, c1, c2, 2)};
}

__attribute__((target("ssse3"))) __m128i LumaHalf(__m128i r, __m128i g, __m128i b) {
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(66)),
                              _mm_mullo_epi16(g, _mm_set1_epi16(129)));
  sum = _mm_add_epi16(sum, _mm_mullo_epi16(b, _mm_set1_epi16(25)));
  sum = _mm_add_epi16(sum, _mm_set1_epi16(128));
  return _mm_add_epi16(_mm_srli_epi16(sum, 8), _mm_set1_epi16(16));
}

// Luma of 16 pixels, in 16-bit lanes: 66 * 255 + 129 * 255 + 25 * 255 + 128 stays below 65536.
__attribute__((target("ssse3"))) __m128i Luma16(const Channels& c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = LumaHalf(_mm_unpacklo_epi8(c.r, zero), _mm_unpacklo_epi8(c.g, zero),
                               _mm_unpacklo_epi8(c.b, zero));
  const __m128i high = LumaHalf(_mm_unpackhi_epi8(c.r, zero), _mm_unpackhi_epi8(c.g, zero),
                                _mm_unpackhi_epi8(c.b, zero));
  return _mm_packus_epi16(low, high);
}

__attribute__((target("ssse3"))) __m128i DifferencePart(__m128i xy, __m128i z1, __m128i ab,
                                                        __m128i c1) {
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(xy, ab), _mm_madd_epi16(z1, c1));
  return _mm_add_epi32(_mm_srai_epi32(sum, 10), _mm_set1_epi32(128));
}

// (a * x + b * y + c * z + 512) >> 10, plus 128, for 8 sums of four pixels in 16-bit lanes.
__attribute__((target("ssse3"))) __m128i Difference8(__m128i x, __m128i y, __m128i z, int16_t a,
                                                     int16_t b, int16_t c) {
  const __m128i ab = _mm_set1_epi32(int32_t(uint16_t(a)) | int32_t(b) << 16);
  const __m128i c1 = _mm_set1_epi32(int32_t(uint16_t(c)) | 1 << 16);
  const __m128i half = _mm_set1_epi16(512);
  const __m128i low = DifferencePart(_mm_unpacklo_epi16(x, y), _mm_unpacklo_epi16(z, half), ab, c1);
  const __m128i high =
      DifferencePart(_mm_unpackhi_epi16(x, y), _mm_unpackhi_epi16(z, half), ab, c1);
  return _mm_packs_epi32(low, high);
}

// Sixteen pixels of each row a step; gives where the vector steps stopped.
__attribute__((target("ssse3"))) int32_t ConvertRowPairVector(const uint8_t* top,
                                                              const uint8_t* bottom, int32_t width,
                                                              uint8_t* lumaTop, uint8_t* lumaBottom,
                                                              uint8_t* u, uint8_t* v) {
  const __m128i ones = _mm_set1_epi8(1);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const Channels a = Split(top + 3 * x);
    const Channels b = Split(bottom + 3 * x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop + x), Luma16(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom + x), Luma16(b));
    // Neighbours added pairwise, then the two rows: the sums of each 2 x 2 block.
    const __m128i r4 = _mm_add_epi16(_mm_maddubs_epi16(a.r, ones), _mm_maddubs_epi16(b.r, ones));
    const __m128i g4 = _mm_add_epi16(_mm_maddubs_epi16(a.g, ones), _mm_maddubs_epi16(b.g, ones));
    const __m128i b4 = _mm_add_epi16(_mm_maddubs_epi16(a.b, ones), _mm_maddubs_epi16(b.b, ones));
    const __m128i blue = Difference8(r4, g4, b4, -38, -74, 112);
    const __m128i red = Difference8(r4, g4, b4, 112, -94, -18);
    const __m128i both = _mm_packus_epi16(blue, red);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), both);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_unpackhi_epi64(both, both));
  }
  return x;
}

}  // namespace

void RgbToYuv420(const uint8_t* rgb, int32_t width, int32_t height, uint8_t* const planes[3],
                 const int strides[3]) {
  static const bool vector = __builtin_cpu_supports("ssse3");
  const int64_t rowBytes = int64_t(width) * 3;
  for (int32_t y = 0; y + 1 < height; y += 2) {
    const uint8_t* top = rgb + int64_t(y) * rowBytes;
    const uint8_t* bottom = top + rowBytes;
    uint8_t* lumaTop = planes[0] + int64_t(y) * strides[0];
    uint8_t* lumaBottom = lumaTop + strides[0];
    uint8_t* u = planes[1] + int64_t(y / 2) * strides[1];
    uint8_t* v = planes[2] + int64_t(y / 2) * strides[2];
    const int32_t done =
        vector ? ConvertRowPairVector(top, bottom, width, lumaTop, lumaBottom, u, v) : 0;
    ConvertRowPair(top, bottom, done, width, lumaTop, lumaBottom, u, v);
  }
}

}  // namespace rks
