#include "tools/authoring/adpcm_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "codecs/adpcm.h"

namespace rks {
namespace {

// The decoder's arithmetic as tables: for each step index and the low three bits of a nibble,
// the amount added to (or, with the sign bit, taken from) the predictor, and the next step index.
struct StepTables {
  int16_t diff[49][8];
  uint8_t nextIndex[49][8];
  double quarterStep[49];  // about the growth of diff from one code to the next
};

const StepTables& Tables() {
  static const StepTables tables = [] {
    StepTables t{};
    for (int index = 0; index < 49; ++index) {
      const int step = rkora::kAdpcmStepTable[index];
      t.quarterStep[index] = step / 4.0;
      for (unsigned bits = 0; bits < 8; ++bits) {
        int diff = step / 8;
        if (bits & 1) diff += step / 4;
        if (bits & 2) diff += step / 2;
        if (bits & 4) diff += step;
        t.diff[index][bits] = int16_t(diff);
        t.nextIndex[index][bits] =
            uint8_t(std::clamp(index + rkora::kAdpcmIndexAdjust[bits], 0, 48));
      }
    }
    return t;
  }();
  return tables;
}

// The signal in 8-bit output units (128 is silence).
double ToUnsigned8Scale(float x) {
  return double(x) * 128.0 + 128.0;
}

// The decoder's output is the signal shifted right by 4, so a predictor in the middle of the
// 16 values that give round(v) is what follows v best.
double PredictorTarget(float x) {
  return std::clamp(ToUnsigned8Scale(x) * 16.0 + 8.0, 0.0, 4095.0);
}

struct Path {
  int predictor = 2047;
  int stepIndex = 0;
  double error = 0;  // squared error of the path so far
  uint8_t code = 0;  // the code that made the last step, and the survivor it extended
  uint8_t parent = 0;
  int State() const { return predictor | stepIndex << 12; }
  bool Before(const Path& o) const {
    return error < o.error || (error == o.error && code < o.code);
  }
};

// The best `width` paths to distinct decoder states, best first. A candidate no better than the
// worst kept one of a full list is turned away by one comparison.
class BestPaths {
 public:
  explicit BestPaths(size_t width) : width_(width), paths_(width + 1), states_(width + 1) {}
  void Clear() { count_ = 0; }
  bool Full() const { return count_ == width_; }
  // Whether a path with this error could still be kept.
  bool Admits(double error) const { return !Full() || error <= paths_[count_ - 1].error; }
  void Offer(const Path& p) {
    if (Full() && !p.Before(paths_[count_ - 1])) return;
    // Paths that reach the same decoder state behave alike from here on: keep the better one.
    const int state = p.State();
    size_t at = count_;
    for (size_t i = 0; i < count_; ++i) {
      if (states_[i] != state) continue;
      if (!p.Before(paths_[i])) return;
      at = i;  // the worse path to the same state gives up its place
      break;
    }
    if (at == count_) ++count_;
    for (; at > 0 && p.Before(paths_[at - 1]); --at) {
      paths_[at] = paths_[at - 1];
      states_[at] = states_[at - 1];
    }
    paths_[at] = p;
    states_[at] = state;
    if (count_ > width_) count_ = width_;
  }
  size_t size() const { return count_; }
  const Path* begin() const { return paths_.data(); }
  const Path* end() const { return paths_.data() + count_; }

 private:
  size_t width_;
  size_t count_ = 0;
  std::vector<Path> paths_;
  std::vector<int> states_;  // paths_[i].State(), compared for every candidate
};

// A survivor's candidates in the order of the predictor they give: positions 0 to 7 are the
// codes 15 down to 8 (subtracting the largest step first), 8 to 15 the codes 0 up to 7. The
// squared error falls and then rises along this order, so the candidates are taken from the
// closest one outwards, each side stopping at the first that could not be kept.
class Candidates {
 public:
  Candidates(const Path& from, size_t parent, double target, const StepTables& tables)
      : from_(from),
        parent_(uint8_t(parent)),
        target_(target),
        diffs_(tables.diff[from.stepIndex]),
        indices_(tables.nextIndex[from.stepIndex]) {
    // The first position whose predictor reaches the target. The step sizes grow about evenly
    // with the code, so a guess from the distance is right or one off.
    int first = 16;
    const double up = target - from.predictor;
    if (target <= 0) {
      first = 0;  // every predictor reaches it
    } else if (up > diffs_[0]) {
      int b = FirstAbove(up - 1, tables.quarterStep[from.stepIndex]);  // diff >= up
      first = 8 + b;
    } else {
      // Positions below 8 subtract diff[7 - p]: the first whose result reaches the target is
      // the one with the largest diff no greater than the predictor's lead.
      const int largest = FirstAbove(-up, tables.quarterStep[from.stepIndex]) - 1;
      first = largest < 0 ? 8 : 7 - largest;
    }
    left_ = first - 1, right_ = first;
    if (left_ >= 0) l_ = At(left_);
    if (right_ <= 15) r_ = At(right_);
  }
  bool Done() const { return left_ < 0 && right_ > 15; }
  // The best candidate not taken yet.
  const Path& Best() const { return right_ > 15 || (left_ >= 0 && l_.error <= r_.error) ? l_ : r_; }
  void TakeBest() {
    if (&Best() == &l_) {
      if (--left_ >= 0) l_ = At(left_);
    } else if (++right_ <= 15) {
      r_ = At(right_);
    }
  }

 private:
  // The first b (0 to 8, 8 for none) whose diff is above `limit`.
  int FirstAbove(double limit, double quarterStep) const {
    int b = std::clamp(int(limit / quarterStep), 0, 8);
    while (b > 0 && diffs_[b - 1] > limit) --b;
    while (b < 8 && !(diffs_[b] > limit)) ++b;
    return b;
  }
  static unsigned CodeAt(int position) {
    return unsigned(position < 8 ? 15 - position : position - 8);
  }
  int Predictor(int position) const {
    const unsigned code = CodeAt(position);
    const int diff = diffs_[code & 7];
    return std::clamp((code & 8) ? from_.predictor - diff : from_.predictor + diff, 0, 4095);
  }
  Path At(int position) const {
    const unsigned code = CodeAt(position);
    const int predictor = Predictor(position);
    const double e = double(predictor) - target_;
    return Path{predictor, indices_[code & 7], from_.error + e * e, uint8_t(code), parent_};
  }

  Path from_;
  uint8_t parent_;
  double target_;
  const int16_t* diffs_;
  const uint8_t* indices_;
  int left_ = -1, right_ = 16;
  Path l_, r_;
};

}  // namespace

std::vector<uint8_t> EncodeAdpcm(std::span<const float> signal, int searchWidth) {
  std::vector<float> samples(signal.begin(), signal.end());
  if (samples.size() % 2 == 1) samples.push_back(samples.back());
  const size_t width = size_t(std::clamp(searchWidth, 1, 256));
  const size_t count = samples.size();
  const StepTables& tables = Tables();

  // choices[i * width + k]: the code and the survivor it extended at sample i, for survivor k.
  struct Choice {
    uint8_t code;
    uint8_t parent;
  };
  std::vector<Choice> choices(count * width);
  std::vector<Path> survivors{Path{}};
  std::vector<Candidates> extensions;
  extensions.reserve(width);
  BestPaths next(width);
  for (size_t i = 0; i < count; ++i) {
    const double target = PredictorTarget(samples[i]);
    next.Clear();
    extensions.clear();
    // Each survivor's best extension first, so that the list fills with good paths and the
    // threshold turns most of the rest away; survivors come best first, and once one is no
    // better than the worst path kept, neither is any after it (a step only adds error).
    for (size_t k = 0; k < survivors.size() && next.Admits(survivors[k].error); ++k) {
      extensions.emplace_back(survivors[k], k, target, tables);
      next.Offer(extensions.back().Best());
      extensions.back().TakeBest();
    }
    for (Candidates& c : extensions) {
      for (; !c.Done() && next.Admits(c.Best().error); c.TakeBest()) next.Offer(c.Best());
    }
    survivors.assign(next.begin(), next.end());
    // Only differences between paths matter; keeping them small keeps them exact.
    const double base = survivors.front().error;
    for (Path& p : survivors) p.error -= base;
    for (size_t k = 0; k < survivors.size(); ++k) {
      choices[i * width + k] = {survivors[k].code, survivors[k].parent};
    }
  }

  std::vector<uint8_t> codes(count);
  size_t k = 0;  // survivors are sorted: 0 is the best
  for (size_t i = count; i-- > 0;) {
    const Choice& c = choices[i * width + k];
    codes[i] = c.code;
    k = c.parent;
  }
  std::vector<uint8_t> data(count / 2);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = uint8_t(codes[2 * i] | (codes[2 * i + 1] << 4));
  }
  return data;
}

std::vector<uint8_t> QuantiseToUnsigned8(std::span<const float> signal) {
  std::vector<uint8_t> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    out[i] = uint8_t(std::clamp(std::lround(ToUnsigned8Scale(signal[i])), 0L, 255L));
  }
  return out;
}

std::vector<uint8_t> EncodeSignedPcm(std::span<const float> signal) {
  std::vector<uint8_t> out = QuantiseToUnsigned8(signal);
  // Flipping the top bit subtracts 128 modulo 256: 128 becomes 0, and 0 becomes 0x80, which is
  // -128.
  for (uint8_t& b : out) b ^= 0x80;
  return out;
}

double SignalToNoiseDb(std::span<const float> signal, std::span<const uint8_t> decoded) {
  const size_t n = std::min(signal.size(), decoded.size());
  double power = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = ToUnsigned8Scale(signal[i]);
    power += (v - 128.0) * (v - 128.0);
    noise += (double(decoded[i]) - v) * (double(decoded[i]) - v);
  }
  // Tested before the noise, so silence decoded exactly gives 0, not infinity.
  if (power == 0) return 0;
  if (noise == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(power / noise);
}

}  // namespace rks
