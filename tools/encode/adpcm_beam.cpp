#include "tools/encode/adpcm_beam.h"

#include <algorithm>
#include <cstdint>

#include "codecs/adpcm.h"

namespace rks::adpcm {

const CodeTables& Tables() {
  static const CodeTables tables = [] {
    CodeTables t{};
    for (int place = 0; place < 16; ++place) {
      t.codeAt[place] = uint8_t(place < 8 ? 15 - place : place - 8);
    }
    for (int index = 0; index <= kMaxStepIndex; ++index) {
      const int step = rkora::kAdpcmStepTable[index];
      for (int place = 0; place < 16; ++place) {
        const unsigned code = t.codeAt[place];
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

// The best candidates offered so far, one to a decoder state, best first, at most `width`.
class BestDistinct {
 public:
  explicit BestDistinct(size_t width) : width_(width) {}

  // Only a candidate below this can still be kept.
  uint64_t Bound() const { return bound_; }

  // Keeps the candidate if it is among the best `width` distinct states so far.
  void Offer(uint64_t key, int32_t state) {
    if (key >= bound_) return;
    size_t at = count_;
    for (size_t i = 0; i < count_; ++i) {
      if (states_[i] != state) continue;
      if (keys_[i] < key) return;
      at = i;  // the worse candidate to the same state gives up its place
      break;
    }
    if (at == count_) {
      if (count_ < width_) ++count_;
      at = count_ - 1;  // when full, the worst one gives up its place
    }
    for (; at > 0 && key < keys_[at - 1]; --at) {
      keys_[at] = keys_[at - 1];
      states_[at] = states_[at - 1];
    }
    keys_[at] = key;
    states_[at] = state;
    if (count_ == width_) bound_ = keys_[count_ - 1];
  }

  size_t Count() const { return count_; }
  uint64_t Key(size_t i) const { return keys_[i]; }
  int32_t StateAt(size_t i) const { return states_[i]; }

 private:
  size_t width_;
  size_t count_ = 0;
  uint64_t bound_ = UINT64_MAX;
  uint64_t keys_[kMaxWidth];
  int32_t states_[kMaxWidth];
};

// One survivor's 16 candidates in the order of their predictors. Their keys fall and then rise
// (the error is the square of the decoded sample's distance from the target, and the tie rank
// falls towards the target and rises from it), so they are taken from the best one outwards:
// each side in turn, the better of the two next.
class Extensions {
 public:
  Extensions() = default;
  Extensions(const CodeTables& t, const Survivors& from, size_t k, int32_t target)
      : predictor_(from.predictor[k]),
        diffs_(t.diff[from.stepIndex[k]]),
        nexts_(t.nextShifted[from.stepIndex[k]]),
        base_(from.error[k]),
        survivor_(k),
        target_(target) {
    // The first place whose predictor reaches the tie rank's turning point (none when that lies
    // above the predictor's range; the clamp at 0 never reaches it).
    const int32_t turn = 2 * target + 8;
    int first = 16;
    if (turn <= kMaxPredictor) {
      const int32_t rise = turn - predictor_;
      first = 0;
      for (int place = 0; place < 16; ++place) first += diffs_[place] < rise;
    }
    below_ = first - 1;
    above_ = first;
    belowKey_ = below_ >= 0 ? BelowKey() : UINT64_MAX;
    aboveKey_ = above_ < 16 ? AboveKey() : UINT64_MAX;
  }

  uint64_t NextKey() const { return std::min(belowKey_, aboveKey_); }

  // Offers the next candidate and moves past it.
  void OfferNext(BestDistinct& best) {
    if (belowKey_ < aboveKey_) {
      best.Offer(belowKey_, belowPredictor_ | nexts_[below_]);
      belowKey_ = --below_ >= 0 ? BelowKey() : UINT64_MAX;
    } else {
      best.Offer(aboveKey_, abovePredictor_ | nexts_[above_]);
      aboveKey_ = ++above_ < 16 ? AboveKey() : UINT64_MAX;
    }
  }

 private:
  uint64_t Key(int32_t predictor, int rank) const {
    const int64_t d = 8 * (predictor >> 4) - target_;
    return (base_ + uint64_t(d * d)) << kErrorShift | uint64_t(rank) << kRankShift | survivor_;
  }
  uint64_t BelowKey() {
    belowPredictor_ = std::clamp(predictor_ + diffs_[below_], 0, kMaxPredictor);
    return Key(belowPredictor_, 31 - 2 * below_);
  }
  // Above the turning point the predictor is above 0.
  uint64_t AboveKey() {
    abovePredictor_ = std::min(predictor_ + diffs_[above_], kMaxPredictor);
    return Key(abovePredictor_, 2 * above_);
  }

  int32_t predictor_;
  const int32_t* diffs_;
  const int32_t* nexts_;
  uint64_t base_;
  uint64_t survivor_;
  int32_t target_;
  int below_, above_;
  int32_t belowPredictor_, abovePredictor_;
  uint64_t belowKey_, aboveKey_;
};

}  // namespace

void ExtendAll(const Survivors& survivors, int32_t target, size_t width, Survivors& to,
               Choice* choices) {
  const CodeTables& t = Tables();
  BestDistinct best(width);
  // Every survivor's best candidate first, so that the list fills with good ones and its bound
  // turns most of the rest away. Survivors come best first, and a candidate costs at least its
  // survivor's error: once that reaches the bound, no later survivor has anything to offer.
  Extensions rows[kMaxWidth];
  size_t open = 0;
  for (; open < survivors.count && (survivors.error[open] << kErrorShift) < best.Bound(); ++open) {
    rows[open] = Extensions(t, survivors, open, target);
    rows[open].OfferNext(best);
  }
  for (size_t k = 0; k < open; ++k) {
    while (rows[k].NextKey() < best.Bound()) rows[k].OfferNext(best);
  }

  const uint64_t bestError = best.Key(0) >> kErrorShift;
  to.count = best.Count();
  for (size_t j = 0; j < to.count; ++j) {
    const uint64_t key = best.Key(j);
    const int rank = int(key >> kRankShift) & 31;
    const int place = (rank & 1) ? (31 - rank) / 2 : rank / 2;
    const int32_t state = best.StateAt(j);
    to.predictor[j] = state & kMaxPredictor;
    to.stepIndex[j] = state >> 12;
    to.error[j] = (key >> kErrorShift) - bestError;
    choices[j] = {t.codeAt[place], uint8_t(key & 255)};
  }
}

void SearchPortable(std::span<const int32_t> targets, size_t width, Choice* choices) {
  Survivors beams[2];
  for (size_t i = 0; i < targets.size(); ++i) {
    ExtendAll(beams[i % 2], targets[i], width, beams[(i + 1) % 2], choices + i * width);
  }
}

void ExtendSmallBeam(const SmallBeam& from, int32_t target, size_t width, SmallBeam& to,
                     Choice* choices) {
  Survivors wide, extended;
  wide.count = size_t(from.count);
  for (int k = 0; k < from.count; ++k) {
    wide.predictor[k] = from.predictor[k];
    wide.stepIndex[k] = from.stepIndex[k];
    wide.error[k] = from.error[k];
  }
  ExtendAll(wide, target, width, extended, choices);
  to.count = int(extended.count);
  for (int k = 0; k < to.count; ++k) {
    to.predictor[k] = extended.predictor[k];
    to.stepIndex[k] = extended.stepIndex[k];
    to.error[k] = uint32_t(extended.error[k]);
  }
}

}  // namespace rks::adpcm
