// The search step of adpcm_beam_avx2.cpp for machines with SSE4.1 but not AVX2: the same keys,
// bitonic lists and merges, each list of 8 held in two registers of 4, and the decoder states
// of the 8 best read one by one and compared in registers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/encode/adpcm_beam.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RKS_ADPCM_SSE41 1
#endif

namespace rks::adpcm {

#ifdef RKS_ADPCM_SSE41
namespace {

#define RKS_SSE41 __attribute__((target("sse4.1")))

// Eight numbers in two registers.
struct Eight {
  __m128i low, high;
};

// Sorts 8 numbers that fall and then rise (or rise and then fall), ascending.
RKS_SSE41 inline Eight SortBitonic8(Eight m) {
  __m128i a = _mm_min_epi32(m.low, m.high), b = _mm_max_epi32(m.low, m.high);
  __m128i x = _mm_shuffle_epi32(a, 0x4e), y = _mm_shuffle_epi32(b, 0x4e);
  a = _mm_blend_epi16(_mm_min_epi32(a, x), _mm_max_epi32(a, x), 0xF0);
  b = _mm_blend_epi16(_mm_min_epi32(b, y), _mm_max_epi32(b, y), 0xF0);
  x = _mm_shuffle_epi32(a, 0xb1), y = _mm_shuffle_epi32(b, 0xb1);
  return {_mm_blend_epi16(_mm_min_epi32(a, x), _mm_max_epi32(a, x), 0xCC),
          _mm_blend_epi16(_mm_min_epi32(b, y), _mm_max_epi32(b, y), 0xCC)};
}

// The 8 smallest of two ascending lists, ascending.
RKS_SSE41 inline Eight Merge8(Eight a, Eight b) {
  return SortBitonic8({_mm_min_epi32(a.low, _mm_shuffle_epi32(b.high, 0x1b)),
                       _mm_min_epi32(a.high, _mm_shuffle_epi32(b.low, 0x1b))});
}

RKS_SSE41 inline Eight Smallest8(const Eight* lists) {
  return Merge8(Merge8(Merge8(lists[0], lists[1]), Merge8(lists[2], lists[3])),
                Merge8(Merge8(lists[4], lists[5]), Merge8(lists[6], lists[7])));
}

RKS_SSE41 inline int32_t Smallest(__m128i m) {
  m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4e));
  return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, 0xb1)));
}

// The lanes whose state an earlier lane has, as bits: lanes 0 to 3 in `low`, 4 to 7 in `high`.
RKS_SSE41 inline unsigned EarlierTwins(__m128i low, __m128i high) {
  const __m128i never = _mm_set1_epi32(-2);  // no state
  const __m128i back1 = _mm_alignr_epi8(low, never, 12), back2 = _mm_alignr_epi8(low, never, 8),
                back3 = _mm_alignr_epi8(low, never, 4);
  const __m128i twinsLow =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(low, back1), _mm_cmpeq_epi32(low, back2)),
                   _mm_cmpeq_epi32(low, back3));
  __m128i twinsHigh = _mm_or_si128(_mm_cmpeq_epi32(high, low), _mm_cmpeq_epi32(high, back1));
  twinsHigh = _mm_or_si128(twinsHigh, _mm_cmpeq_epi32(high, back2));
  twinsHigh = _mm_or_si128(twinsHigh, _mm_cmpeq_epi32(high, back3));
  twinsHigh = _mm_or_si128(twinsHigh, _mm_cmpeq_epi32(high, _mm_alignr_epi8(high, low, 12)));
  twinsHigh = _mm_or_si128(twinsHigh, _mm_cmpeq_epi32(high, _mm_alignr_epi8(high, low, 8)));
  twinsHigh = _mm_or_si128(twinsHigh, _mm_cmpeq_epi32(high, _mm_alignr_epi8(high, low, 4)));
  return unsigned(_mm_movemask_ps(_mm_castsi128_ps(twinsLow))) |
         unsigned(_mm_movemask_ps(_mm_castsi128_ps(twinsHigh))) << 4;
}

RKS_SSE41 void SearchWithSse41(std::span<const int32_t> targets, size_t width, Choice* choices) {
  const CodeTables& t = Tables();
  const int w = int(width);
  SmallBeam beam;
  alignas(16) int32_t states[8][16];  // of every candidate, by survivor and place
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(kMaxPredictor);
  const __m128i outputStep = _mm_set1_epi32(0x7f8), low16 = _mm_set1_epi32(0xffff);
  const __m128i none = _mm_set1_epi32(kNoCandidate);
  // Tie ranks << 3 by place, four places at a time: below the target and from it upwards.
  const __m128i below[4] = {_mm_setr_epi32(31 << 3, 29 << 3, 27 << 3, 25 << 3),
                            _mm_setr_epi32(23 << 3, 21 << 3, 19 << 3, 17 << 3),
                            _mm_setr_epi32(15 << 3, 13 << 3, 11 << 3, 9 << 3),
                            _mm_setr_epi32(7 << 3, 5 << 3, 3 << 3, 1 << 3)};
  const __m128i above[4] = {_mm_setr_epi32(0, 2 << 3, 4 << 3, 6 << 3),
                            _mm_setr_epi32(8 << 3, 10 << 3, 12 << 3, 14 << 3),
                            _mm_setr_epi32(16 << 3, 18 << 3, 20 << 3, 22 << 3),
                            _mm_setr_epi32(24 << 3, 26 << 3, 28 << 3, 30 << 3)};
  for (size_t i = 0; i < targets.size(); ++i) {
    Choice* const made = choices + i * width;
    const __m128i target = _mm_set1_epi32(targets[i]);
    const __m128i targetPredictor = _mm_set1_epi32(2 * targets[i] + 8);
    Eight lists[8];
    for (int k = 0; k < 8; ++k) {
      if (k >= beam.count) {
        lists[k] = {none, none};
        continue;
      }
      const __m128i from = _mm_set1_epi32(beam.predictor[k]);
      const __m128i base = _mm_set1_epi32(int32_t(beam.error[k] << 8 | uint32_t(k)));
      const int32_t* diffs = t.diff[beam.stepIndex[k]];
      const int32_t* nexts = t.nextShifted[beam.stepIndex[k]];
      __m128i keys[4];
      for (int quarter = 0; quarter < 4; ++quarter) {
        __m128i p = _mm_add_epi32(from, _mm_load_si128((const __m128i*)(diffs + 4 * quarter)));
        p = _mm_min_epi32(_mm_max_epi32(p, zero), top);
        _mm_store_si128((__m128i*)(states[k] + 4 * quarter),
                        _mm_or_si128(p, _mm_load_si128((const __m128i*)(nexts + 4 * quarter))));
        // (8 x (p >> 4) - target)^2 from its low 16 bits, which hold it whole
        const __m128i d = _mm_and_si128(
            _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(p, 1), outputStep), target), low16);
        const __m128i rank =
            _mm_blendv_epi8(above[quarter], below[quarter], _mm_cmpgt_epi32(targetPredictor, p));
        keys[quarter] =
            _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(d, d), 8), base), rank);
      }
      lists[k] = SortBitonic8({_mm_min_epi32(keys[0], keys[2]), _mm_min_epi32(keys[1], keys[3])});
    }

    const Eight best8 = Smallest8(lists);
    alignas(16) int32_t key[8], state[8], place[8];
    _mm_store_si128((__m128i*)key, best8.low);
    _mm_store_si128((__m128i*)(key + 4), best8.high);
    const int32_t bestError = key[0] >> 8;
    for (int j = 0; j < 8; ++j) {
      place[j] = PlaceOfKey(key[j]);
      state[j] = key[j] != kNoCandidate ? states[key[j] & 7][place[j]] : -1;
    }
    const __m128i missing =
        _mm_packs_epi32(_mm_cmpeq_epi32(best8.low, none), _mm_cmpeq_epi32(best8.high, none));
    const unsigned unusable =
        EarlierTwins(_mm_load_si128((const __m128i*)state),
                     _mm_load_si128((const __m128i*)(state + 4))) |
        (unsigned(_mm_movemask_epi8(_mm_packs_epi16(missing, missing))) & 0xff);
    // The usual case: the first `width` of the 8 reach distinct states.
    if (__builtin_ctz(unusable | 0x100) >= w) {
      for (int j = 0; j < w; ++j) {
        beam.predictor[j] = state[j] & kMaxPredictor;
        beam.stepIndex[j] = state[j] >> 12;
        beam.error[j] = uint32_t((key[j] >> 8) - bestError);
        made[j] = {t.codeAt[place[j]], uint8_t(key[j] & 7)};
      }
      beam.count = w;
      continue;
    }

    // Twins: the candidates in order, each state once; first the distinct ones of the 8.
    SmallBeam next;
    next.count = 0;
    int32_t kept[8];
    for (unsigned usable = ~unusable & 0xff; usable != 0 && next.count < w; usable &= usable - 1) {
      const int j = __builtin_ctz(usable);
      kept[next.count] = state[j];
      made[next.count] = {t.codeAt[place[j]], uint8_t(key[j] & 7)};
      next.Add(state[j], uint32_t((key[j] >> 8) - bestError));
    }
    // Then one at a time: the next candidate is the smallest one left in any list. A list holds
    // only its survivor's best 8, so once a list has none left its survivor's ninth could come
    // next: that sample goes to the portable step.
    bool portable = false;
    int32_t last = key[7];
    while (next.count < w && last != kNoCandidate) {
      const __m128i considered = _mm_set1_epi32(last);
      __m128i left = none;
      bool emptied = false;
      for (int k = 0; k < 8; ++k) {
        const __m128i afterLow = _mm_cmpgt_epi32(lists[k].low, considered);
        const __m128i afterHigh = _mm_cmpgt_epi32(lists[k].high, considered);
        emptied |= _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(afterLow, afterHigh))) == 0;
        left = _mm_min_epi32(left, _mm_blendv_epi8(none, lists[k].low, afterLow));
        left = _mm_min_epi32(left, _mm_blendv_epi8(none, lists[k].high, afterHigh));
      }
      if (emptied) {
        portable = true;
        break;
      }
      last = Smallest(left);
      if (last == kNoCandidate) break;
      const int k = last & 7, at = PlaceOfKey(last);
      const int32_t reached = states[k][at];
      bool twin = false;
      for (int m = 0; m < next.count; ++m) twin |= kept[m] == reached;
      if (twin) continue;
      kept[next.count] = reached;
      made[next.count] = {t.codeAt[at], uint8_t(k)};
      next.Add(reached, uint32_t((last >> 8) - bestError));
    }
    if (portable) ExtendSmallBeam(beam, targets[i], width, next, made);
    beam = next;
  }
}

}  // namespace

Search SearchSse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") ? SearchWithSse41 : nullptr;
}

#else

Search SearchSse41() {
  return nullptr;
}

#endif

}  // namespace rks::adpcm
