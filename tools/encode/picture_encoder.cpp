// Picture encoder.
//
// The decoder walks the frame buffer linearly with its 640-byte stride, writing mostly pixel
// pairs. The encoder therefore lays the image out the same way: pixel (x, y) is the linear
// position y x 640 + x, and every position that is not an opaque pixel of the image (transparent
// pixels, and columns past the image's width) must be skipped, never written. Positions are
// grouped into pairs at even offsets; a pair is empty, half full or full.
//
// The stream is cut into five bands starting 100 rows apart. Bands 0 to 3 carry rows 0-99,
// 100-199, ... of the image, band 4 carries everything from row 400 on; empty trailing parts of a
// band cost nothing (the band end just stops it).
//
// Within a band the encoder finds the cheapest sequence of opcodes with a shortest-path search
// over pair positions. Its state is the position and whether a nibble is pending: two nibble
// operands share one byte, so a nibble costs a byte only when none is pending. The choices:
//   - copies (16 distances, counts of 1 to 65535 pairs) of pixels this picture already wrote;
//   - a pair from the last pair or from the pair above, mixed with a table nibble or a byte;
//   - two pixels from the colour tables, a doubled pixel, two literal bytes;
//   - one pixel next to a skipped one, and skips of whole pairs.
// A copy or reference may only read pixels the picture itself wrote before, so the result
// does not depend on what the frame buffer held.
//
// The two colour tables are chosen by iteration: start from the 32 most frequent colours, encode,
// then pick the 32 colours that the encoding had to name explicitly most often, and repeat while
// the data gets smaller.
#include "tools/encode/picture_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <numeric>

#include "codecs/picture_format.h"
#include "platform/frame_geometry.h"

namespace rks {
namespace {

using namespace rkora::picture_format;

constexpr int32_t kStride = rkora::kFrameWidth;
constexpr int32_t kPairsPerRow = kStride / 2;
constexpr int kTableIterations = 4;

enum class PairKind : uint8_t { kEmpty, kFirstOnly, kSecondOnly, kFull };

// Operands that follow an opcode.
enum class Operand : uint8_t { kNone, kNibble, kByte, kOwnByte, kTwoBytes, kWord };

struct Op {
  uint8_t opcode = 0;
  Operand operand = Operand::kNone;
  uint16_t value = 0;  // nibble, byte, own byte or word
  uint8_t value2 = 0;  // second byte of kTwoBytes
};

bool UsesNibble(const Op& op) {
  return op.operand == Operand::kNibble;
}

// Bytes an op costs apart from a nibble operand.
uint32_t FixedCost(const Op& op) {
  switch (op.operand) {
    case Operand::kNone:
    case Operand::kNibble:
      return 1;
    case Operand::kByte:
    case Operand::kOwnByte:
      return 2;
    case Operand::kTwoBytes:
    case Operand::kWord:
      return 3;
  }
  return 3;
}

// The image laid out in frame-buffer order.
struct Layout {
  int32_t pairCount = 0;
  std::vector<uint8_t> value;    // per linear position
  std::vector<uint8_t> written;  // 1 where the picture writes the position
  std::vector<PairKind> kind;    // per pair
};

Layout MakeLayout(const IndexedImage& image) {
  Layout layout;
  const size_t positions = size_t(image.height) * kStride;
  layout.pairCount = static_cast<int32_t>(positions / 2);
  layout.value.assign(positions, 0);
  layout.written.assign(positions, 0);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (!image.IsOpaque(x, y)) continue;
      const size_t p = size_t(y) * kStride + size_t(x);
      layout.value[p] = image.At(x, y);
      layout.written[p] = 1;
    }
  }
  layout.kind.resize(size_t(layout.pairCount));
  for (int32_t j = 0; j < layout.pairCount; ++j) {
    const bool first = layout.written[2 * size_t(j)] != 0;
    const bool second = layout.written[2 * size_t(j) + 1] != 0;
    layout.kind[size_t(j)] = first && second ? PairKind::kFull
                             : first         ? PairKind::kFirstOnly
                             : second        ? PairKind::kSecondOnly
                                             : PairKind::kEmpty;
  }
  return layout;
}

struct ColourTables {
  std::array<std::array<uint8_t, 16>, 2> entries{};
  std::array<int16_t, 256> slot{};  // table x 16 + index, or -1

  explicit ColourTables(const std::vector<uint8_t>& colours) {
    slot.fill(-1);
    for (size_t i = 0; i < 32; ++i) {
      // Unused entries repeat the first colour (or 0): they are never named.
      const uint8_t c = i < colours.size() ? colours[i] : (colours.empty() ? 0 : colours[0]);
      entries[i / 16][i % 16] = c;
      if (i < colours.size() && slot[c] < 0) slot[c] = static_cast<int16_t>(i);
    }
  }
  int Table(uint8_t c) const { return slot[c] / 16; }
  int IndexIn(uint8_t c) const { return slot[c] % 16; }
  bool Has(uint8_t c) const { return slot[c] >= 0; }
};

// The cheapest single-pair ops: one without a nibble operand, one with.
struct PairChoice {
  Op plain;
  uint32_t plainCost = std::numeric_limits<uint32_t>::max();
  Op nibble;
  uint32_t nibbleCost = std::numeric_limits<uint32_t>::max();

  void Offer(const Op& op) {
    const uint32_t cost = FixedCost(op);
    if (UsesNibble(op)) {
      if (cost < nibbleCost) nibbleCost = cost, nibble = op;
    } else if (cost < plainCost) {
      plainCost = cost, plain = op;
    }
  }
};

// The ops that make the pair a b from the reference pair L H (refA refB: the last pair, or the
// pair above), with X from a table or a byte; `base` is kOpPairFromLast or kOpPairFromAbove.
void OfferReferenceForms(PairChoice& choice, uint8_t base, bool validA, uint8_t refA, bool validB,
                         uint8_t refB, uint8_t a, uint8_t b, const ColourTables& tables) {
  auto op = [&](int form, Operand operand, uint16_t value) {
    choice.Offer(Op{static_cast<uint8_t>(base + form), operand, value, 0});
  };
  // X as colour c, from its table (kXTable0 + table) or as a byte.
  auto withX = [&](int group, uint8_t c) {
    if (tables.Has(c)) {
      op(group + kXTable0 + tables.Table(c), Operand::kNibble, uint16_t(tables.IndexIn(c)));
    }
    op(group + kXByte, Operand::kByte, c);
  };
  if (validA && a == refA && b == refA) op(kPairLL, Operand::kNone, 0);
  if (validB && a == refB && b == refB) op(kPairHH, Operand::kNone, 0);
  if (validA && validB && a == refB && b == refA) op(kPairHL, Operand::kNone, 0);
  if (validA && a == refA) withX(kPairLX, b);
  if (validB && a == refB) withX(kPairHX, b);
  if (validB && b == refB) withX(kPairXH, a);
  if (validA && b == refA) withX(kPairXL, a);
}

// The ops of one X opcode group, kOpPixelSkip, kOpSkipPixel or kOpDoubled, for colour c.
void OfferX(PairChoice& choice, uint8_t group, uint8_t c, const ColourTables& tables) {
  if (tables.Has(c)) {
    choice.Offer(Op{uint8_t(group + kXTable0 + tables.Table(c)), Operand::kNibble,
                    uint16_t(tables.IndexIn(c)), 0});
  }
  choice.Offer(Op{uint8_t(group + kXByte), Operand::kByte, c, 0});
}

PairChoice ChoosePairOps(const Layout& layout, int32_t pair, const ColourTables& tables) {
  PairChoice choice;
  const size_t p = 2 * size_t(pair);
  switch (layout.kind[size_t(pair)]) {
    case PairKind::kEmpty:
      break;
    case PairKind::kFirstOnly: {
      const uint8_t a = layout.value[p];
      OfferX(choice, kOpPixelSkip, a, tables);
      break;
    }
    case PairKind::kSecondOnly: {
      const uint8_t b = layout.value[p + 1];
      OfferX(choice, kOpSkipPixel, b, tables);
      break;
    }
    case PairKind::kFull: {
      const uint8_t a = layout.value[p];
      const uint8_t b = layout.value[p + 1];
      choice.Offer(Op{kOpLiteralPair, Operand::kTwoBytes, a, b});
      if (a == b) OfferX(choice, kOpDoubled, a, tables);
      if (tables.Has(a) && tables.Has(b)) {
        const uint8_t opcode = uint8_t(kOpTablePair + tables.Table(a) * kTablePairFirstT1 +
                                       tables.Table(b) * kTablePairSecondT1);
        choice.Offer(Op{opcode, Operand::kOwnByte,
                        uint16_t(tables.IndexIn(a) | (tables.IndexIn(b) << 4)), 0});
      }
      auto valid = [&](size_t back) { return p >= back && layout.written[p - back] != 0; };
      auto value = [&](size_t back) { return p >= back ? layout.value[p - back] : uint8_t{0}; };
      constexpr size_t kLast = kLastPairDistance, kAbove = kAbovePairDistance;
      OfferReferenceForms(choice, kOpPairFromLast, valid(kLast), value(kLast), valid(kLast - 1),
                          value(kLast - 1), a, b, tables);
      OfferReferenceForms(choice, kOpPairFromAbove, valid(kAbove), value(kAbove), valid(kAbove - 1),
                          value(kAbove - 1), a, b, tables);
      break;
    }
  }
  return choice;
}

// The op of a copy of `count` pairs at distance index q.
Op CopyOp(int q, uint32_t count) {
  if (count <= kCopyFixedForms) return Op{CopyOpcode(q, int(count) - 1), Operand::kNone, 0, 0};
  if (count <= 40) {
    return count % 2 == 1
               ? Op{CopyOpcode(q, kCopyNibbleOdd), Operand::kNibble, uint16_t((count - 9) / 2), 0}
               : Op{CopyOpcode(q, kCopyNibbleEven), Operand::kNibble, uint16_t((count - 10) / 2),
                    0};
  }
  if (count <= 552) {
    return count % 2 == 1
               ? Op{CopyOpcode(q, kCopyByteOdd), Operand::kByte, uint16_t((count - 41) / 2), 0}
               : Op{CopyOpcode(q, kCopyByteEven), Operand::kByte, uint16_t((count - 42) / 2), 0};
  }
  return Op{CopyOpcode(q, kCopyWord), Operand::kWord, uint16_t(count), 0};
}

// How one search step got to its position.
struct Step {
  int32_t from = -1;
  uint8_t fromNibble = 0;
  Op op;
};

struct Band {
  int32_t first = 0;  // first pair
  int32_t end = 0;    // one past the last pair that writes anything
};

class BandSearch {
 public:
  BandSearch(const Layout& layout, const ColourTables& tables) : layout_(layout), tables_(tables) {
    copyRuns_.resize(kDistances.size());
  }

  // Appends the band's ops (without its end) and the colours named explicitly to `demand`.
  void Encode(const Band& band, std::vector<Op>& ops, std::array<uint32_t, 256>& demand) {
    if (band.end <= band.first) return;
    ComputeRuns(band);
    const int32_t length = band.end - band.first;
    constexpr uint32_t kInf = std::numeric_limits<uint32_t>::max();
    cost_.assign(size_t(length + 1) * 2, kInf);
    steps_.assign(size_t(length + 1) * 2, Step{});
    cost_[0] = 0;
    for (int32_t i = 0; i < length; ++i) Expand(band, i);
    // Walk back from the cheaper end state.
    uint8_t n = cost_[Slot(length, 0)] <= cost_[Slot(length, 1)] ? 0 : 1;
    std::vector<Op> reversed;
    for (int32_t i = length; i > 0;) {
      const Step& step = steps_[Slot(i, n)];
      reversed.push_back(step.op);
      i = step.from;
      n = step.fromNibble;
    }
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
      ops.push_back(*it);
      CountDemand(*it, demand);
    }
  }

 private:
  size_t Slot(int32_t i, uint8_t n) const { return size_t(i) * 2 + n; }

  void Relax(int32_t from, uint8_t n, uint32_t base, int32_t to, const Op& op) {
    uint32_t cost = base + FixedCost(op);
    uint8_t next = n;
    if (UsesNibble(op)) {
      if (n == 0) cost += 1;
      next = n ^ 1;
    }
    const size_t slot = Slot(to, next);
    if (cost < cost_[slot]) {
      cost_[slot] = cost;
      steps_[slot] = Step{from, n, op};
    }
  }

  // Every way on from pair first + i, for both nibble states.
  void Expand(const Band& band, int32_t i) {
    constexpr uint32_t kInf = std::numeric_limits<uint32_t>::max();
    const std::array<uint32_t, 2> base = {cost_[Slot(i, 0)], cost_[Slot(i, 1)]};
    auto relax = [&](int32_t to, const Op& op) {
      for (uint8_t n = 0; n < 2; ++n) {
        if (base[n] != kInf) Relax(i, n, base[n], to, op);
      }
    };
    if (base[0] == kInf && base[1] == kInf) return;
    const int32_t pair = band.first + i;
    const PairKind kind = layout_.kind[size_t(pair)];
    if (kind == PairKind::kEmpty) {
      int32_t run = 1;
      while (pair + run < band.end && layout_.kind[size_t(pair + run)] == PairKind::kEmpty &&
             run < 32767) {
        ++run;
      }
      const int32_t shortRun = std::min(run, 255);
      relax(i + shortRun, Op{kOpSkipPairs, Operand::kByte, uint16_t(shortRun), 0});
      if (run > 255) relax(i + run, Op{kOpSkip, Operand::kWord, uint16_t(2 * run), 0});
      return;
    }
    const PairChoice choice = ChoosePairOps(layout_, pair, tables_);
    if (choice.plainCost != kInf) relax(i + 1, choice.plain);
    if (choice.nibbleCost != kInf) relax(i + 1, choice.nibble);
    if (kind != PairKind::kFull) return;
    // A copy may stop after any count, so the distance that reproduces the most pairs reaches
    // every position any other distance reaches, at the same cost.
    int32_t run = 0;
    int q = 0;
    for (size_t d = 0; d < kDistances.size(); ++d) {
      if (copyRuns_[d][size_t(i)] > run) run = copyRuns_[d][size_t(i)], q = int(d);
    }
    if (run == 0) return;
    for (int32_t count = 1; count <= std::min(run, 8); ++count) {
      relax(i + count, CopyOp(q, uint32_t(count)));
    }
    for (int32_t limit : {40, 552, 65535}) {
      const int32_t count = std::min(run, limit);
      if (count > 8) relax(i + count, CopyOp(q, uint32_t(count)));
      if (run <= limit) break;
    }
  }

  // copyRuns_[q][i]: how many pairs from pair first + i on a copy at distance q reproduces.
  void ComputeRuns(const Band& band) {
    const int32_t length = band.end - band.first;
    for (size_t q = 0; q < kDistances.size(); ++q) {
      const size_t d = size_t(kDistances[q]);
      std::vector<int32_t>& runs = copyRuns_[q];
      runs.assign(size_t(length) + 1, 0);
      for (int32_t i = length - 1; i >= 0; --i) {
        const int32_t pair = band.first + i;
        if (layout_.kind[size_t(pair)] != PairKind::kFull) continue;
        const size_t p = 2 * size_t(pair);
        if (p < d) continue;
        const bool matches = layout_.written[p - d] && layout_.written[p + 1 - d] &&
                             layout_.value[p - d] == layout_.value[p] &&
                             layout_.value[p + 1 - d] == layout_.value[p + 1];
        if (matches) runs[size_t(i)] = std::min(runs[size_t(i) + 1] + 1, 65535);
      }
    }
  }

  void CountDemand(const Op& op, std::array<uint32_t, 256>& demand) const {
    // Every colour an op names explicitly (as a table nibble or a literal byte) is demand for a
    // table entry; the tables are rebuilt from it.
    const uint8_t code = op.opcode;
    // X of variant `variant` (kXTable0, kXTable1 or kXByte).
    auto countX = [&](int variant) {
      if (variant == kXByte) {
        ++demand[op.value & 0xFF];
      } else {
        ++demand[tables_.entries[variant == kXTable1 ? 1 : 0][op.value]];
      }
    };
    if (code < kOpPairFromLast) return;
    if (code < kOpTablePair) {
      const int form = code < kOpPairFromAbove ? code - kOpPairFromLast : code - kOpPairFromAbove;
      if (form >= kPairLX) countX((form - kPairLX) % kXVariants);
      return;
    }
    if (code < kOpLiteralPair) {
      const int pairTables = code - kOpTablePair;
      ++demand[tables_.entries[(pairTables & kTablePairFirstT1) != 0 ? 1 : 0][op.value & 15]];
      ++demand[tables_.entries[(pairTables & kTablePairSecondT1) != 0 ? 1 : 0][op.value >> 4]];
      return;
    }
    if (code == kOpLiteralPair) {
      ++demand[op.value & 0xFF];
      ++demand[op.value2];
      return;
    }
    if (code >= kOpPixelSkip && code < kOpNothing) countX((code - kOpPixelSkip) % kXVariants);
  }

  const Layout& layout_;
  const ColourTables& tables_;
  std::vector<std::vector<int32_t>> copyRuns_;
  std::vector<uint32_t> cost_;
  std::vector<Step> steps_;
};

std::vector<Band> MakeBands(const Layout& layout, int32_t height) {
  std::vector<Band> bands;
  for (int32_t b = 0; b < kBandCount; ++b) {
    const int32_t firstRow = b * kBandRows;
    const int32_t endRow = b == kBandCount - 1 ? height : std::min(height, firstRow + kBandRows);
    Band band;
    band.first = std::min(firstRow, height) * kPairsPerRow;
    int32_t end = std::max(firstRow, endRow) * kPairsPerRow;
    end = std::min(end, layout.pairCount);
    while (end > band.first && layout.kind[size_t(end - 1)] == PairKind::kEmpty) --end;
    band.end = end;
    bands.push_back(band);
  }
  return bands;
}

// Writes the ops as bytes: nibble operands share bytes, low half first, at the place of the
// first request; a band end drops a pending half.
class StreamWriter {
 public:
  explicit StreamWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Write(const Op& op) {
    out_.push_back(op.opcode);
    switch (op.operand) {
      case Operand::kNone:
        break;
      case Operand::kNibble:
        if (pending_ < 0) {
          pending_ = static_cast<std::ptrdiff_t>(out_.size());
          out_.push_back(uint8_t(op.value & 15));
        } else {
          out_[size_t(pending_)] |= uint8_t((op.value & 15) << 4);
          pending_ = -1;
        }
        break;
      case Operand::kByte:
      case Operand::kOwnByte:
        out_.push_back(uint8_t(op.value));
        break;
      case Operand::kTwoBytes:
        out_.push_back(uint8_t(op.value));
        out_.push_back(op.value2);
        break;
      case Operand::kWord:
        out_.push_back(uint8_t(op.value));
        out_.push_back(uint8_t(op.value >> 8));
        break;
    }
  }
  void EndBand() {
    out_.push_back(kOpBandEnd);
    pending_ = -1;
  }

 private:
  std::vector<uint8_t>& out_;
  std::ptrdiff_t pending_ = -1;
};

std::vector<uint8_t> TopColours(const std::array<uint32_t, 256>& counts) {
  std::vector<uint8_t> order(256);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint8_t x, uint8_t y) { return counts[x] > counts[y]; });
  std::vector<uint8_t> top;
  for (uint8_t c : order) {
    if (counts[c] == 0 || top.size() == 32) break;
    top.push_back(c);
  }
  return top;
}

std::vector<uint8_t> EncodeWithTables(const Layout& layout, const std::vector<Band>& bands,
                                      const std::vector<uint8_t>& colours,
                                      std::array<uint32_t, 256>& demand) {
  const ColourTables tables(colours);
  std::vector<uint8_t> data;
  for (const auto& table : tables.entries) data.insert(data.end(), table.begin(), table.end());
  StreamWriter writer(data);
  BandSearch search(layout, tables);
  demand.fill(0);
  for (const Band& band : bands) {
    std::vector<Op> ops;
    search.Encode(band, ops, demand);
    for (const Op& op : ops) writer.Write(op);
    writer.EndBand();
  }
  return data;
}

}  // namespace

bool EncodePicture(const IndexedImage& image, std::vector<uint8_t>& data, std::string& error) {
  if (image.width < 0 || image.height < 0 || image.width > kMaxPictureWidth ||
      image.height > kMaxPictureHeight) {
    error = "picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " pixels; at most " + std::to_string(kMaxPictureWidth) + " x " +
            std::to_string(kMaxPictureHeight) + " fit the frame buffer";
    return false;
  }
  const Layout layout = MakeLayout(image);
  const std::vector<Band> bands = MakeBands(layout, image.height);

  std::array<uint32_t, 256> frequency{};
  for (size_t p = 0; p < layout.value.size(); ++p) {
    if (layout.written[p]) ++frequency[layout.value[p]];
  }
  std::vector<uint8_t> colours = TopColours(frequency);
  std::array<uint32_t, 256> demand{};
  std::vector<uint8_t> best = EncodeWithTables(layout, bands, colours, demand);
  for (int iteration = 1; iteration < kTableIterations; ++iteration) {
    std::vector<uint8_t> next = TopColours(demand);
    if (next.empty()) break;
    // Colours without demand keep their frequency order after the demanded ones.
    for (uint8_t c : colours) {
      if (next.size() < 32 && std::find(next.begin(), next.end(), c) == next.end()) {
        next.push_back(c);
      }
    }
    if (next == colours) break;
    std::array<uint32_t, 256> nextDemand{};
    std::vector<uint8_t> candidate = EncodeWithTables(layout, bands, next, nextDemand);
    if (candidate.size() >= best.size()) break;
    best = std::move(candidate);
    colours = std::move(next);
    demand = nextDemand;
  }
  if (best.size() > kMaxPictureData) {
    error = "picture encodes to " + std::to_string(best.size()) +
            " bytes; a picture holds at most " + std::to_string(kMaxPictureData);
    return false;
  }
  data = std::move(best);
  return true;
}

}  // namespace rks
