// The search behind EncodeAdpcm, sample by sample: the survivors (the best code sequences so far,
// each to a distinct decoder state) and the step that extends them by one sample. The portable
// step serves any width; adpcm_beam_avx2.cpp and adpcm_beam_sse41.cpp have faster ones for widths
// up to 8 that pick the same survivors in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rks::adpcm {

inline constexpr int kMaxPredictor = 4095;
inline constexpr int kMaxStepIndex = 48;
inline constexpr size_t kMaxWidth = 256;

// The decoder's arithmetic by step index and code place (the codes in the order of the
// predictors they give: 15 down to 8, then 0 up to 7).
struct CodeTables {
  alignas(32) int32_t diff[kMaxStepIndex + 1][16];         // added to the predictor, then clamped
  alignas(32) int32_t nextShifted[kMaxStepIndex + 1][16];  // the next step index, << 12
  uint8_t codeAt[16];
};
const CodeTables& Tables();

// A decoder state as one number: the predictor and, above it, the step index.
inline int32_t State(int32_t predictor, int32_t stepIndex) {
  return predictor | stepIndex << 12;
}

// The survivors, best first; each error is counted from the best one's. At first there is one,
// the decoder's starting state.
struct Survivors {
  size_t count = 1;
  int32_t predictor[kMaxWidth];
  int32_t stepIndex[kMaxWidth];
  uint64_t error[kMaxWidth];
  Survivors() {
    predictor[0] = 2047;
    stepIndex[0] = 0;
    error[0] = 0;
  }
};

// What made survivor k of a sample: its last code and the survivor of the sample before that it
// extends.
struct Choice {
  uint8_t code;
  uint8_t parent;
};

// One sample: every survivor of `from` extended by every code, the best `width` distinct states
// kept in `to`; choices[k] says how survivor k came about.
void ExtendAll(const Survivors& from, int32_t target, size_t width, Survivors& to, Choice* choices);

// The survivors as the vector steps (widths up to 8) keep them: a register's worth of each.
struct SmallBeam {
  int count = 1;
  alignas(32) int32_t predictor[8] = {2047};
  alignas(32) int32_t stepIndex[8] = {0};
  alignas(32) uint32_t error[8] = {0};
  // Appends the survivor that reaches `state`, its error counted from the best one's.
  void Add(int32_t state, uint32_t fromBest) {
    predictor[count] = state & kMaxPredictor;
    stepIndex[count] = state >> 12;
    error[count] = fromBest;
    ++count;
  }
};

// One sample of a vector step done by the portable step instead (a vector step hands over the
// samples its lists cannot settle).
void ExtendSmallBeam(const SmallBeam& from, int32_t target, size_t width, SmallBeam& to,
                     Choice* choices);

// The vector steps' candidate keys, error << 8 | tie rank << 3 | survivor: no candidate sorts
// after all others, and a key's code place comes from its tie rank.
inline constexpr int32_t kNoCandidate = INT32_MAX;
inline int PlaceOfKey(int32_t key) {
  const int rank = (key >> 3) & 31;
  return (rank & 1) ? (31 - rank) >> 1 : rank >> 1;
}

// A whole search over the targets (AdpcmTarget of each sample), `width` choices per sample.
using Search = void (*)(std::span<const int32_t> targets, size_t width, Choice* choices);

void SearchPortable(std::span<const int32_t> targets, size_t width, Choice* choices);

// The AVX2 search, or nullptr on machines (or builds) without it.
Search SearchAvx2();

// The same search in SSE4.1, or nullptr on machines (or builds) without it.
Search SearchSse41();

}  // namespace rks::adpcm
