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
#include "tools/authoring/picture_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <numeric>

namespace rks {
namespace {

constexpr int32_t kStride = 640;
constexpr int32_t kPairsPerRow = kStride / 2;
constexpr int32_t kBandRows = 100;
constexpr int32_t kBandCount = 5;
constexpr std::array<int32_t, 16> kDistances = {2,   4,    8,    16,   638,  639,  640,  641,
                                                642, 1278, 1279, 1280, 1281, 1282, 2560, 5120};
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

void OfferReferenceForms(PairChoice& choice, uint8_t base, bool validA, uint8_t refA, bool validB,
                         uint8_t refB, uint8_t a, uint8_t b, const ColourTables& tables) {
  auto op = [&](int k, Operand operand, uint16_t value) {
    choice.Offer(Op{static_cast<uint8_t>(base + k), operand, value, 0});
  };
  if (validA && a == refA && b == refA) op(0, Operand::kNone, 0);
  if (validB && a == refB && b == refB) op(1, Operand::kNone, 0);
  if (validA && validB && a == refB && b == refA) op(2, Operand::kNone, 0);
  if (validA && a == refA) {
    if (tables.Has(b)) op(3 + tables.Table(b), Operand::kNibble, uint16_t(tables.IndexIn(b)));
    op(5, Operand::kByte, b);
  }
  if (validB && a == refB) {
    if (tables.Has(b)) op(6 + tables.Table(b), Operand::kNibble, uint16_t(tables.IndexIn(b)));
    op(8, Operand::kByte, b);
  }
  if (validB && b == refB) {
    if (tables.Has(a)) op(9 + tables.Table(a), Operand::kNibble, uint16_t(tables.IndexIn(a)));
    op(11, Operand::kByte, a);
  }
  if (validA && b == refA) {
    if (tables.Has(a)) op(12 + tables.Table(a), Operand::kNibble, uint16_t(tables.IndexIn(a)));
    op(14, Operand::kByte, a);
  }
}

PairChoice ChoosePairOps(const Layout& layout, int32_t pair, const ColourTables& tables) {
  PairChoice choice;
  const size_t p = 2 * size_t(pair);
  switch (layout.kind[size_t(pair)]) {
    case PairKind::kEmpty:
      break;
    case PairKind::kFirstOnly: {
      const uint8_t a = layout.value[p];
      if (tables.Has(a)) {
        choice.Offer(
            Op{uint8_t(245 + tables.Table(a)), Operand::kNibble, uint16_t(tables.IndexIn(a)), 0});
      }
      choice.Offer(Op{247, Operand::kByte, a, 0});
      break;
    }
    case PairKind::kSecondOnly: {
      const uint8_t b = layout.value[p + 1];
      if (tables.Has(b)) {
        choice.Offer(
            Op{uint8_t(248 + tables.Table(b)), Operand::kNibble, uint16_t(tables.IndexIn(b)), 0});
      }
      choice.Offer(Op{250, Operand::kByte, b, 0});
      break;
    }
    case PairKind::kFull: {
      const uint8_t a = layout.value[p];
      const uint8_t b = layout.value[p + 1];
      choice.Offer(Op{242, Operand::kTwoBytes, a, b});
      if (a == b) {
        choice.Offer(Op{253, Operand::kByte, a, 0});
        if (tables.Has(a)) {
          choice.Offer(
              Op{uint8_t(251 + tables.Table(a)), Operand::kNibble, uint16_t(tables.IndexIn(a)), 0});
        }
      }
      if (tables.Has(a) && tables.Has(b)) {
        const uint8_t opcode = uint8_t(238 + tables.Table(a) + 2 * tables.Table(b));
        choice.Offer(Op{opcode, Operand::kOwnByte,
                        uint16_t(tables.IndexIn(a) | (tables.IndexIn(b) << 4)), 0});
      }
      auto valid = [&](size_t back) { return p >= back && layout.written[p - back] != 0; };
      auto value = [&](size_t back) { return p >= back ? layout.value[p - back] : uint8_t{0}; };
      OfferReferenceForms(choice, 208, valid(2), value(2), valid(1), value(1), a, b, tables);
      OfferReferenceForms(choice, 223, valid(640), value(640), valid(639), value(639), a, b,
                          tables);
      break;
    }
  }
  return choice;
}

// The op of a copy of `count` pairs at distance index q.
Op CopyOp(int q, uint32_t count) {
  const int base = q * 13;
  if (count <= 8) return Op{uint8_t(base + int(count) - 1), Operand::kNone, 0, 0};
  if (count <= 40) {
    return count % 2 == 1 ? Op{uint8_t(base + 8), Operand::kNibble, uint16_t((count - 9) / 2), 0}
                          : Op{uint8_t(base + 9), Operand::kNibble, uint16_t((count - 10) / 2), 0};
  }
  if (count <= 552) {
    return count % 2 == 1 ? Op{uint8_t(base + 10), Operand::kByte, uint16_t((count - 41) / 2), 0}
                          : Op{uint8_t(base + 11), Operand::kByte, uint16_t((count - 42) / 2), 0};
  }
  return Op{uint8_t(base + 12), Operand::kWord, uint16_t(count), 0};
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
      relax(i + shortRun, Op{243, Operand::kByte, uint16_t(shortRun), 0});
      if (run > 255) relax(i + run, Op{244, Operand::kWord, uint16_t(2 * run), 0});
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
    auto tableColour = [&](int table, uint16_t index) { return tables_.entries[table][index]; };
    if (code < 208) return;
    if (code <= 237) {
      const int k = code < 223 ? code - 208 : code - 223;
      if (k >= 3 && k != 5 && k != 8 && k != 11 && k != 14) {
        const int table = (k == 3 || k == 6 || k == 9 || k == 12) ? 0 : 1;
        ++demand[tableColour(table, op.value)];
      } else if (k == 5 || k == 8 || k == 11 || k == 14) {
        ++demand[op.value & 0xFF];
      }
      return;
    }
    switch (code) {
      case 238:
      case 239:
      case 240:
      case 241: {
        const int lowTable = (code == 239 || code == 241) ? 1 : 0;
        const int highTable = (code == 240 || code == 241) ? 1 : 0;
        ++demand[tableColour(lowTable, op.value & 15)];
        ++demand[tableColour(highTable, op.value >> 4)];
        break;
      }
      case 242:
        ++demand[op.value & 0xFF];
        ++demand[op.value2];
        break;
      case 245:
      case 248:
      case 251:
        ++demand[tableColour(0, op.value)];
        break;
      case 246:
      case 249:
      case 252:
        ++demand[tableColour(1, op.value)];
        break;
      case 247:
      case 250:
      case 253:
        ++demand[op.value & 0xFF];
        break;
      default:
        break;
    }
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
    out_.push_back(255);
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
