// The search step for widths up to 8 in AVX2, with no branch on the data in its usual course. A
// candidate is one 32-bit number in the search's order: error << 8 | tie rank << 3 | survivor.
// Errors count from the best survivor's and stay below 2^23: every kept candidate is no worse than
// the best survivor's 8th distinct extension (each survivor has at least 10), and one step costs at
// most 2047^2 < 2^22.
//
// The 16 candidates of a survivor, in the order of their predictors, fall and then rise (the
// predictor rises with the place, the error is the square of its distance from the target, and
// the tie rank falls towards the target and rises from it), so a bitonic network sorts them in
// few steps: the 8 smallest are the smaller of each pair 8 places apart, and three exchanges
// sort those. Eight such lists merge into the 8 smallest of all. When two of those reach the
// same decoder state, the next ones are taken from the lists one at a time.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/encode/adpcm_beam.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RKS_ADPCM_AVX2 1
#endif

namespace rks::adpcm {

#ifdef RKS_ADPCM_AVX2
namespace {

#define RKS_AVX2 __attribute__((target("avx2,popcnt")))

// Sorts 8 numbers that fall and then rise (or rise and then fall), ascending.
RKS_AVX2 inline __m256i SortBitonic8(__m256i m) {
  __m256i x = _mm256_permute2x128_si256(m, m, 1);
  m = _mm256_blend_epi32(_mm256_min_epi32(m, x), _mm256_max_epi32(m, x), 0xF0);
  x = _mm256_shuffle_epi32(m, 0x4e);
  m = _mm256_blend_epi32(_mm256_min_epi32(m, x), _mm256_max_epi32(m, x), 0xCC);
  x = _mm256_shuffle_epi32(m, 0xb1);
  return _mm256_blend_epi32(_mm256_min_epi32(m, x), _mm256_max_epi32(m, x), 0xAA);
}

// The 8 smallest of two ascending lists, ascending.
RKS_AVX2 inline __m256i Merge8(__m256i a, __m256i b) {
  const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  return SortBitonic8(_mm256_min_epi32(a, _mm256_permutevar8x32_epi32(b, reversed)));
}

RKS_AVX2 inline __m256i Smallest8(const __m256i* lists) {
  return Merge8(Merge8(Merge8(lists[0], lists[1]), Merge8(lists[2], lists[3])),
                Merge8(Merge8(lists[4], lists[5]), Merge8(lists[6], lists[7])));
}

// The lanes whose state an earlier lane has, as bits.
RKS_AVX2 inline unsigned EarlierTwins(__m256i states) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i twins = _mm256_setzero_si256();
  for (int back = 1; back < 8; ++back) {
    const __m256i from = _mm256_sub_epi32(lane, _mm256_set1_epi32(back));  // < 0: no such lane
    const __m256i same = _mm256_cmpeq_epi32(states, _mm256_permutevar8x32_epi32(states, from));
    twins = _mm256_or_si256(twins, _mm256_andnot_si256(_mm256_srai_epi32(from, 31), same));
  }
  return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(twins)));
}

RKS_AVX2 void SearchWithAvx2(std::span<const int32_t> targets, size_t width, Choice* choices) {
  const CodeTables& t = Tables();
  const int w = int(width);
  SmallBeam beam;
  alignas(32) int32_t states[8][16];  // of every candidate, by survivor and place
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(kMaxPredictor);
  const __m256i outputStep = _mm256_set1_epi32(0x7f8), low16 = _mm256_set1_epi32(0xffff);
  const __m256i none = _mm256_set1_epi32(kNoCandidate);
  // Tie ranks << 3 by place: below the target and from it upwards.
  const __m256i belowLow =
      _mm256_setr_epi32(31 << 3, 29 << 3, 27 << 3, 25 << 3, 23 << 3, 21 << 3, 19 << 3, 17 << 3);
  const __m256i belowHigh =
      _mm256_setr_epi32(15 << 3, 13 << 3, 11 << 3, 9 << 3, 7 << 3, 5 << 3, 3 << 3, 1 << 3);
  const __m256i aboveLow =
      _mm256_setr_epi32(0, 2 << 3, 4 << 3, 6 << 3, 8 << 3, 10 << 3, 12 << 3, 14 << 3);
  const __m256i aboveHigh =
      _mm256_setr_epi32(16 << 3, 18 << 3, 20 << 3, 22 << 3, 24 << 3, 26 << 3, 28 << 3, 30 << 3);
  for (size_t i = 0; i < targets.size(); ++i) {
    Choice* const made = choices + i * width;
    const __m256i target = _mm256_set1_epi32(targets[i]);
    const __m256i targetPredictor = _mm256_set1_epi32(2 * targets[i] + 8);
    __m256i lists[8];
    for (int k = 0; k < 8; ++k) {
      if (k >= beam.count) {
        lists[k] = none;
        continue;
      }
      const __m256i from = _mm256_set1_epi32(beam.predictor[k]);
      const __m256i base = _mm256_set1_epi32(int32_t(beam.error[k] << 8 | uint32_t(k)));
      const int32_t* diffs = t.diff[beam.stepIndex[k]];
      const int32_t* nexts = t.nextShifted[beam.stepIndex[k]];
      __m256i keys[2];
      for (int half = 0; half < 2; ++half) {
        __m256i p = _mm256_add_epi32(from, _mm256_load_si256((const __m256i*)(diffs + 8 * half)));
        p = _mm256_min_epi32(_mm256_max_epi32(p, zero), top);
        _mm256_store_si256(
            (__m256i*)(states[k] + 8 * half),
            _mm256_or_si256(p, _mm256_load_si256((const __m256i*)(nexts + 8 * half))));
        // (8 x (p >> 4) - target)^2 from its low 16 bits, which hold it whole
        const __m256i d = _mm256_and_si256(
            _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 1), outputStep), target), low16);
        const __m256i below = _mm256_cmpgt_epi32(targetPredictor, p);
        const __m256i rank = half == 0 ? _mm256_blendv_epi8(aboveLow, belowLow, below)
                                       : _mm256_blendv_epi8(aboveHigh, belowHigh, below);
        keys[half] = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_slli_epi32(_mm256_madd_epi16(d, d), 8), base), rank);
      }
      lists[k] = SortBitonic8(_mm256_min_epi32(keys[0], keys[1]));
    }

    __m256i best8 = Smallest8(lists);
    const int32_t bestError = _mm256_cvtsi256_si32(best8) >> 8;
    const __m256i k8 = _mm256_and_si256(best8, _mm256_set1_epi32(7));
    const __m256i rank8 = _mm256_and_si256(_mm256_srli_epi32(best8, 3), _mm256_set1_epi32(31));
    const __m256i odd = _mm256_srai_epi32(_mm256_slli_epi32(rank8, 31), 31);
    const __m256i place8 = _mm256_srli_epi32(
        _mm256_blendv_epi8(rank8, _mm256_sub_epi32(_mm256_set1_epi32(31), rank8), odd), 1);
    const __m256i valid = _mm256_cmpgt_epi32(none, best8);
    const __m256i state8 =
        _mm256_mask_i32gather_epi32(_mm256_set1_epi32(-1), &states[0][0],
                                    _mm256_add_epi32(_mm256_slli_epi32(k8, 4), place8), valid, 4);
    const unsigned unusable =
        EarlierTwins(state8) | (~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(valid))) & 0xff);
    alignas(32) int32_t key[8], state[8], place[8];
    _mm256_store_si256((__m256i*)key, best8);
    _mm256_store_si256((__m256i*)state, state8);
    _mm256_store_si256((__m256i*)place, place8);
    if (__builtin_ctz(unusable | 0x100) >= w) {
      // The usual case: the first `width` of the 8 reach distinct states.
      _mm256_store_si256((__m256i*)beam.predictor, _mm256_and_si256(state8, top));
      _mm256_store_si256((__m256i*)beam.stepIndex, _mm256_srli_epi32(state8, 12));
      _mm256_store_si256((__m256i*)beam.error, _mm256_sub_epi32(_mm256_srli_epi32(best8, 8),
                                                                _mm256_set1_epi32(bestError)));
      for (int j = 0; j < w; ++j) made[j] = {t.codeAt[place[j]], uint8_t(key[j] & 7)};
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
    // next: that sample goes to the plain step.
    bool plain = false;
    int32_t last = key[7];
    while (next.count < w && last != kNoCandidate) {
      const __m256i considered = _mm256_set1_epi32(last);
      __m256i left = none;
      unsigned emptied = 0;
      for (int k = 0; k < 8; ++k) {
        const __m256i after = _mm256_cmpgt_epi32(lists[k], considered);
        emptied |= unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(after))) == 0;
        left = _mm256_min_epi32(left, _mm256_blendv_epi8(none, lists[k], after));
      }
      if (emptied) {
        plain = true;
        break;
      }
      left = _mm256_min_epi32(left, _mm256_permute2x128_si256(left, left, 1));
      left = _mm256_min_epi32(left, _mm256_shuffle_epi32(left, 0x4e));
      last = _mm256_cvtsi256_si32(_mm256_min_epi32(left, _mm256_shuffle_epi32(left, 0xb1)));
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
    if (plain) ExtendSmallBeam(beam, targets[i], width, next, made);
    beam = next;
  }
}

}  // namespace

Search SearchAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? SearchWithAvx2
                                                                            : nullptr;
}

#else

Search SearchAvx2() {
  return nullptr;
}

#endif

}  // namespace rks::adpcm
