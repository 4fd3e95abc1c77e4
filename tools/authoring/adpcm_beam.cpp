/*
 * Searches for ADPCM codes with a beam: for each target, every kept decoder state is extended by
 * all 16 codes, and the `width` cheapest distinct results survive. SearchPortable swaps two
 * survivor sets from target to target, ExtendAll scores the candidates and KeepDistinct decodes
 * the winners. Each choice records its code and the survivor it came from, which links the rows
 * into paths.
 */
#include "tools/authoring/adpcm_beam.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "codecs/adpcm.h"
#include "tools/authoring/adpcm_encoder.h"

namespace rks::adpcm {

const CodeTables& Tables() {
  static const CodeTables tables = [] {
    CodeTables t{};
    for (int place = 0; place < 16; ++place) {
      // Places run from the most negative difference to the most positive: codes 15 down to 8,
      // then 0 up to 7.
      t.codeAt[place] = uint8_t(place < 8 ? 15 - place : place - 8);
    }
    for (int index = 0; index <= kMaxStepIndex; ++index) {
      const int step = rkora::kAdpcmStepTable[index];
      for (int place = 0; place < 16; ++place) {
        const unsigned code = t.codeAt[place];
        // Each part is truncated on its own: step 7 with code 7 gives 0 + 1 + 3 + 7 = 11, not 7 *
        // 15 / 8 = 13.
        int diff = step / 8;
        if (code & 1) diff += step / 4;
        if (code & 2) diff += step / 2;
        if (code & 4) diff += step;
        t.diff[index][place] = (code & 8) ? -diff : diff;
        t.nextShifted[index][place] =
            std::clamp(index + rkora::kAdpcmIndexAdjust[code & 7], 0, kMaxStepIndex) << 12;
      }
    }
    return t;
  }();
  return tables;
}

namespace {

// A candidate as one number in the search's order: error, tie rank, survivor.
constexpr int kRankShift = 8, kErrorShift = 13;

// Takes the best `width` distinct states from sorted candidate keys into `next`; false when the
// keys run out first.
bool KeepDistinct(const Survivors& from, const uint64_t* keys, size_t count, size_t width,
                  Survivors& next, Choice* choices) {
  const CodeTables& t = Tables();
  int32_t states[kMaxWidth];
  const uint64_t best = keys[0] >> kErrorShift;
  next.count = 0;
  for (size_t c = 0; c < count && next.count < width; ++c) {
    const uint64_t key = keys[c];
    // The low 8 bits hold the survivor, the next 5 the tie rank and the rest the error.
    const size_t k = key & 255;
    const int rank = int(key >> kRankShift) & 31;
    // Undoes AdpcmTieRank and must stay its inverse: rank 6 is place 3, rank 7 is place 12.
    const int place = (rank & 1) ? (31 - rank) / 2 : rank / 2;
    const int32_t p =
        std::clamp(from.predictor[k] + t.diff[from.stepIndex[k]][place], 0, kMaxPredictor);
    const int32_t stepIndex = t.nextShifted[from.stepIndex[k]][place] >> 12;
    const int32_t state = State(p, stepIndex);
    // Equal states decode alike from here on, so only the first, which sorts cheapest, is worth
    // keeping.
    if (std::find(states, states + next.count, state) != states + next.count) continue;
    states[next.count] = state;
    next.predictor[next.count] = p;
    next.stepIndex[next.count] = stepIndex;
    // Errors are kept relative to the best, which preserves their order and stops them from
    // growing out of the key's error bits.
    next.error[next.count] = (key >> kErrorShift) - best;
    choices[next.count] = {t.codeAt[place], uint8_t(k)};
    ++next.count;
  }
  return next.count == width;
}

}  // namespace

// `to` must be a different object from `survivors`, which is still read while `to` is filled.
void ExtendAll(const Survivors& survivors, int32_t target, size_t width, Survivors& to,
               Choice* choices) {
  const CodeTables& t = Tables();
  std::array<uint64_t, kMaxWidth * 16> keys;
  size_t count = 0;
  // Every survivor's best extension is a candidate: when they are all distinct and there are
  // enough of them, the worst of them bounds what is kept, and only the few candidates within
  // that bound need sorting.
  uint64_t bound = 0;
  for (size_t k = 0; k < survivors.count; ++k) {
    const int32_t* diffs = t.diff[survivors.stepIndex[k]];
    uint64_t rowBest = UINT64_MAX;
    for (int place = 0; place < 16; ++place) {
      const int32_t p = std::clamp(survivors.predictor[k] + diffs[place], 0, kMaxPredictor);
      // The error is measured on the predictor without its low 4 bits: predictor 100 counts as 48,
      // so target 50 adds 4.
      const int64_t d = 8 * (p >> 4) - target;
      const uint64_t rank = uint64_t(AdpcmTieRank(place, p, target));
      const uint64_t key =
          (survivors.error[k] + uint64_t(d * d)) << kErrorShift | rank << kRankShift | k;
      keys[count++] = key;
      rowBest = std::min(rowBest, key);
    }
    bound = std::max(bound, rowBest);
  }
  std::array<uint64_t, kMaxWidth * 16> within;
  size_t near = 0;
  for (size_t c = 0; c < count; ++c) {
    // Stores without a branch; a key beyond the bound is overwritten by the next one.
    within[near] = keys[c];
    near += keys[c] <= bound;
  }
  std::sort(within.begin(), within.begin() + near);
  // A single survivor with a larger width leaves just one key within the bound, so all candidates
  // get sorted instead. Duplicate states can cause the same.
  if (!KeepDistinct(survivors, within.data(), near, width, to, choices) && near < count) {
    std::sort(keys.begin(), keys.begin() + count);
    KeepDistinct(survivors, keys.data(), count, width, to, choices);
  }
}

void SearchPortable(std::span<const int32_t> targets, size_t width, Choice* choices) {
  Survivors beams[2];
  for (size_t i = 0; i < targets.size(); ++i) {
    // `choices` needs room for `width` entries per target, row after row.
    ExtendAll(beams[i % 2], targets[i], width, beams[(i + 1) % 2], choices + i * width);
  }
}

}  // namespace rks::adpcm
