// The picture decoder. The byte layout of picture data, with its opcode map, is in
// picture_format.h.
//
// Safety. The stream is trusted for nothing:
//   - An opcode is carried out only when all its operand bytes lie inside the picture data. A
//     stream that runs out, or ends inside an opcode's operands, ends the draw there, as if
//     the remaining band ends had been met (the bytes that are missing were never loaded).
//   - Writes outside the 384000 bytes of the frame buffer are dropped, and reads outside it
//     (copies and reference pairs above the top row) see 0. Negative draw offsets and huge
//     counts are handled the same way; the write position is 64-bit so it cannot wrap.
// The checks are made once per opcode (one range test per pair, one clip per copy), never per
// pixel of a run.
#include "codecs/picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "codecs/frame_copy.h"
#include "codecs/picture_format.h"

namespace rkora {

namespace {

using namespace picture_format;

// Zero bytes kept after the data, so that the two bytes after an opcode can be read before it is
// known how many operand bytes it has.
constexpr size_t kReadPadding = 2;

// The copy opcodes are 00 up to this one.
constexpr int kCopyOpcodes = kOpPairFromLast;

// How an opcode's operand is read: nothing, a nibble, a byte or a 16-bit word.
enum class Operand : uint8_t { kNone, kNibble, kByte, kWord };

// What an opcode does once its operand has been read.
enum class Action : uint8_t {
  kCopy,       // copy 2 x (base + scale x operand) bytes from `distance` back
  kPair,       // write sources[first], sources[second] of {L, H, X}; L H lie `distance` back
  kTablePair,  // EE-F1: two table pixels from the low and the high half of the operand byte
  kLiteral,    // F2: the operand's two bytes
  kSkip,       // skip scale x operand pixels
  kPixelSkip,  // of the next two pixels write X at `first` (0 or 1) and skip the other
  kDoubled,    // X twice
  kNothing,    // FE
  kBandEnd,    // FF
};

// A pair's pixels: the reference pair's left and right pixel, and X, the opcode's colour: colour
// table entry `table` + n for a nibble operand n, the operand itself for a byte.
enum Source : uint8_t { kL, kH, kX };

struct Opcode {
  Action action = Action::kNothing;
  Operand operand = Operand::kNone;
  uint8_t table = 0;   // offset of X's colour table in the data: kTable0 or kTable1
  uint8_t first = 0;   // kPair: source of the first pixel; kTablePair: table of the low half;
                       // kPixelSkip: which of the two pixels is written
  uint8_t second = 0;  // kPair: source of the second pixel; kTablePair: table of the high half
  uint8_t scale = 0;   // kCopy, kSkip
  uint16_t base = 0;   // kCopy
  int16_t distance = 0;
};

// X's operand and colour table for X variant `variant` (kXTable0, kXTable1 or kXByte).
constexpr void DescribeX(Opcode& o, int variant) {
  o.operand = variant == kXByte ? Operand::kByte : Operand::kNibble;
  o.table = variant == kXTable1 ? kTable1 : kTable0;
}

constexpr Opcode Describe(int op) {
  Opcode o;
  if (op < kOpPairFromLast) {
    const int form = (op - kOpCopy) % kCopyFormsPerDistance;
    o.action = Action::kCopy;
    o.distance = static_cast<int16_t>(kDistances[(op - kOpCopy) / kCopyFormsPerDistance]);
    if (form < kCopyFixedForms) {
      o.base = static_cast<uint16_t>(form + 1);  // 1 to 8 pairs
    } else if (form <= kCopyNibbleEven) {
      o.operand = Operand::kNibble;  // 2n + 9, 2n + 10
      o.base = static_cast<uint16_t>(form + 1);
      o.scale = 2;
    } else if (form <= kCopyByteEven) {
      o.operand = Operand::kByte;  // 2b + 41, 2b + 42
      o.base = static_cast<uint16_t>(form + 31);
      o.scale = 2;
    } else {
      o.operand = Operand::kWord;  // w
      o.scale = 1;
    }
    return o;
  }
  if (op < kOpTablePair) {
    // The pixels of each pair form, kPairLL to kPairXL + kXByte; X's variant is the form's place
    // in its group.
    constexpr Source kForms[kPairForms][2] = {
        {kL, kL}, {kH, kH}, {kH, kL}, {kL, kX}, {kL, kX}, {kL, kX}, {kH, kX}, {kH, kX},
        {kH, kX}, {kX, kH}, {kX, kH}, {kX, kH}, {kX, kL}, {kX, kL}, {kX, kL},
    };
    const bool above = op >= kOpPairFromAbove;
    const int form = op - (above ? kOpPairFromAbove : kOpPairFromLast);
    o.action = Action::kPair;
    o.distance = static_cast<int16_t>(above ? kAbovePairDistance : kLastPairDistance);
    o.first = kForms[form][0];
    o.second = kForms[form][1];
    if (form >= kPairLX) DescribeX(o, (form - kPairLX) % kXVariants);
    return o;
  }
  if (op < kOpLiteralPair) {
    const int tables = op - kOpTablePair;
    o.action = Action::kTablePair;
    o.operand = Operand::kByte;
    o.first = (tables & kTablePairFirstT1) != 0 ? kTable1 : kTable0;
    o.second = (tables & kTablePairSecondT1) != 0 ? kTable1 : kTable0;
    return o;
  }
  if (op >= kOpPixelSkip && op < kOpNothing) {
    DescribeX(o, (op - kOpPixelSkip) % kXVariants);
    if (op < kOpDoubled) {
      o.action = Action::kPixelSkip;
      o.first = op >= kOpSkipPixel ? 1 : 0;
    } else {
      o.action = Action::kDoubled;
    }
    return o;
  }
  switch (op) {
    case kOpLiteralPair:
      o.action = Action::kLiteral;
      o.operand = Operand::kWord;
      break;
    case kOpSkipPairs:
      o.action = Action::kSkip;
      o.operand = Operand::kByte;
      o.scale = 2;
      break;
    case kOpSkip:
      o.action = Action::kSkip;
      o.operand = Operand::kWord;
      o.scale = 1;
      break;
    case kOpNothing:
      o.action = Action::kNothing;
      break;
    default:
      o.action = Action::kBandEnd;
      break;
  }
  return o;
}

constexpr std::array<Opcode, 256> kOpcodes = [] {
  std::array<Opcode, 256> table{};
  for (int op = 0; op < 256; ++op) table[op] = Describe(op);
  return table;
}();

// Eight literal pair opcodes, one in each byte of a word.
constexpr uint64_t kEightLiteralPairs = kOpLiteralPair * 0x0101010101010101ull;

// The nibble state of a draw: 0 when no half is pending, else kPendingHalf + the pending half.
constexpr uint32_t kPendingHalf = 16;

// The form of a copy opcode, laid out for the copy path, once for each nibble state (no half
// pending, a half pending). What depends on the form and the state is a mask or a count here
// rather than a flag, so that the path computes it without branches:
//   bytes     the operand bytes the opcode reads (a nibble reads one only when none is pending)
//   mask      the operand bits of the two bytes after the opcode
//   takeHalf  15 when the operand is the pending half, else 0
//   keepState, newState  the nibble state after the opcode is (state & keepState) |
//             ((kPendingHalf | the high half of the byte after the opcode) & newState)
//   minWrite  the lowest write position at which the source and the 16 bytes before the
//             destination lie inside the buffer
//   shift, repeat, shortPattern   for distances 2, 4 and 8: the repeated bytes are the last
//             `distance` bytes of the word before the destination, shifted down, times repeat
//   phase     distance - 1 for the distances that repeat (2 to 16), else 0
//   periodic  all ones for the distances that repeat
struct CopyForm {
  int32_t distance = 0;
  int32_t minWrite = 0;
  uint16_t base = 0;
  uint16_t mask = 0;
  uint8_t scale = 0;
  uint8_t bytes = 0;
  uint8_t takeHalf = 0;
  uint8_t keepState = 0;
  uint8_t newState = 0;
  uint8_t shift = 0;
  uint8_t phase = 0;
  uint64_t repeat = 1;
  uint64_t shortPattern = 0;
  uintptr_t periodic = 0;
};

// Entry 2 x opcode + (1 if a half is pending).
constexpr std::array<CopyForm, 2 * kCopyOpcodes> kCopyForms = [] {
  std::array<CopyForm, 2 * kCopyOpcodes> table{};
  for (int entry = 0; entry < 2 * kCopyOpcodes; ++entry) {
    const Opcode& o = kOpcodes[entry / 2];
    const bool halfPending = entry % 2 == 1;
    CopyForm& f = table[entry];
    f.distance = o.distance;
    f.minWrite = std::max<int32_t>(o.distance, 16);
    f.base = o.base;
    f.scale = o.scale;
    f.keepState = 0x1F;
    switch (o.operand) {
      case Operand::kNone:
        break;
      case Operand::kNibble:
        f.keepState = 0;
        if (halfPending) {
          f.takeHalf = 15;
        } else {
          f.bytes = 1;
          f.mask = 0x0F;
          f.newState = 0x1F;
        }
        break;
      case Operand::kByte:
        f.bytes = 1;
        f.mask = 0xFF;
        break;
      case Operand::kWord:
        f.bytes = 2;
        f.mask = 0xFFFF;
        break;
    }
    if (o.distance < 16) {
      f.shift = static_cast<uint8_t>(64 - 8 * o.distance);
      f.repeat = o.distance == 2   ? 0x0001000100010001ull
                 : o.distance == 4 ? 0x0000000100000001ull
                                   : 1;
      f.shortPattern = ~0ull;
    }
    if (o.distance < 32) {
      f.phase = static_cast<uint8_t>(o.distance - 1);
      f.periodic = ~uintptr_t{0};
    }
  }
  return table;
}();

// The pair opcodes, D0 to F2 and FB to FD: every one writes one pair, each of its two pixels taken
// from one of the values below, and reads 0, 1 or 2 operand bytes. Laid out once for each nibble
// state, as the copies are, so that the pair path computes everything without a branch on the
// opcode (in a detailed picture the opcodes follow one another at random, and a branch on them
// could not be predicted). The values, by index:
//   0 L and 1 H of the last pair, 2 L and 3 H of the pair above,
//   4 t0[n] and 5 t1[n] for the nibble n, 6 and 7 the two bytes after the opcode,
//   8 t0 and 9 t1 of the first byte's low half, 10 t0 and 11 t1 of its high half.
enum PairValue : uint8_t {
  kLastL = 0,
  kLastH = 1,
  kAboveL = 2,
  kAboveH = 3,
  kT0Nibble = 4,
  kT1Nibble = 5,
  kFirstByte = 6,
  kSecondByte = 7,
  kT0Low = 8,
  kT1Low = 9,
  kT0High = 10,
  kT1High = 11,
};

// bytes, takeHalf, keepState and newState as in CopyForm; first and second: the pixels' values;
// valid: the opcode is a pair opcode.
struct PairForm {
  uint8_t bytes = 0;
  uint8_t takeHalf = 0;
  uint8_t keepState = 0x1F;
  uint8_t newState = 0;
  uint8_t first = 0;
  uint8_t second = 0;
  bool valid = false;
};

constexpr uint8_t XValue(const Opcode& o) {
  if (o.operand == Operand::kByte) return kFirstByte;
  return o.table == kTable1 ? kT1Nibble : kT0Nibble;
}

// Entry 2 x opcode + (1 if a half is pending).
constexpr std::array<PairForm, 512> kPairOpForms = [] {
  std::array<PairForm, 512> table{};
  for (int entry = 2 * kOpPairFromLast; entry < 512; ++entry) {
    const int op = entry / 2;
    const Opcode& o = kOpcodes[op];
    const bool halfPending = entry % 2 == 1;
    PairForm& f = table[entry];
    f.keepState = 0x1F;
    if (o.action == Action::kPair) {
      const bool above = o.distance == kAbovePairDistance;
      const uint8_t sources[3] = {above ? kAboveL : kLastL, above ? kAboveH : kLastH, XValue(o)};
      f.first = sources[o.first];
      f.second = sources[o.second];
    } else if (o.action == Action::kTablePair) {
      f.first = o.first == kTable1 ? kT1Low : kT0Low;
      f.second = o.second == kTable1 ? kT1High : kT0High;
    } else if (o.action == Action::kLiteral) {
      f.first = kFirstByte;
      f.second = kSecondByte;
    } else if (o.action == Action::kDoubled) {
      f.first = f.second = XValue(o);
    } else {
      continue;
    }
    f.valid = true;
    switch (o.operand) {
      case Operand::kNone:
        break;
      case Operand::kNibble:
        f.keepState = 0;
        if (halfPending) {
          f.takeHalf = 15;
        } else {
          f.bytes = 1;
          f.newState = 0x1F;
        }
        break;
      case Operand::kByte:
        f.bytes = 1;
        break;
      case Operand::kWord:
        f.bytes = 2;
        break;
    }
  }
  return table;
}();

// Copies `length` bytes forward from `distance` bytes back, starting at `write`, and returns the
// write position after them. Only the part inside the buffer is touched; since every source lies
// before its destination, the bytes of that part whose source lies above the top row are exactly
// those among the first `distance` bytes of the buffer, and they read 0.
int64_t CopyFromBehind(uint8_t* frame, int64_t write, int64_t length, int64_t distance) {
  int64_t begin = std::max<int64_t>(write, 0);
  const int64_t end = std::min<int64_t>(write + length, kFrameBytes);
  if (begin < end && begin < distance) {
    const int64_t zeroEnd = std::min(end, distance);
    std::memset(frame + begin, 0, static_cast<size_t>(zeroEnd - begin));
    begin = zeroEnd;
  }
  if (begin < end) {
    uint8_t* dst = frame + begin;
    CopyForward(dst, dst - distance, static_cast<size_t>(end - begin));
  }
  return write + length;
}

using Chunk = uint64_t __attribute__((vector_size(16)));

// A copy of n >= 32 bytes that lies wholly inside the buffer, with its source and the 16 bytes
// before its destination inside it too. Every copy takes this one path, whatever its distance, so
// that the kind of copy costs no branch that could be mispredicted:
//   - distance 32 or more: 32-byte moves in increasing order, the last one placed to end at n.
//     Every byte a move reads lies at least 32 bytes back and is final (see CopyChunks).
//   - distance 2, 4, 8 or 16: the run repeats the distance bytes before it, and 32 is a multiple
//     of the distance, so every move at a multiple of 32 stores the same 32 bytes and the last
//     one the same bytes turned by n % distance. The pattern is built in registers and read
//     from a small buffer on the stack.
// The choices are made with masks: a branch on the distance could not be predicted.
[[gnu::always_inline]] RKORA_CHECKED_RANGE_LOOP inline void CopyInside(uint8_t* dst,
                                                                       const CopyForm& form,
                                                                       size_t n) {
  const uint8_t* src = dst - form.distance;
  // The pattern: the 16 bytes before dst for distance 16, else its last `distance` bytes
  // repeated across a word. Worked out for every distance, and used only for 2 to 16.
  uint64_t a = frame_detail::Load8(dst - 16);
  uint64_t b = frame_detail::Load8(dst - 8);
  if constexpr (std::endian::native == std::endian::little) {
    b = (b >> form.shift) * form.repeat;
  } else {
    b = (b << form.shift >> form.shift) * form.repeat;  // the last bytes are the low ones
  }
  a = (b & form.shortPattern) | (a & ~form.shortPattern);
  // Four times over: the last move reads 32 bytes from n % distance bytes in.
  alignas(16) uint8_t pattern[64];
  const Chunk body = {a, b};
  for (int i = 0; i < 4; ++i) std::memcpy(pattern + 16 * i, &body, 16);
  const uintptr_t periodic = form.periodic;
  const auto pick = [periodic](const uint8_t* ifPeriodic, const uint8_t* otherwise) {
    return reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(ifPeriodic) & periodic) |
                                            (reinterpret_cast<uintptr_t>(otherwise) & ~periodic));
  };
  // Two moves at a time while more than 64 bytes are left, then the two that end at n (or, below
  // 64 bytes, the one at 0 and the one that ends at n), whose sources are worked out now.
  const uint8_t* from = pick(pattern, src);
  const size_t step = 32 & ~periodic;
  const size_t second = n >= 64 ? n - 64 : 0;
  const uint8_t* secondFrom = pick(pattern + (second & form.phase), src + second);
  const uint8_t* lastFrom = pick(pattern + (n & form.phase), src + n - 32);
  size_t p = 0;
  for (; p + 64 < n; p += 64, from += 2 * step) {
    frame_detail::CopyFixed<32>(dst + p, from);
    frame_detail::CopyFixed<32>(dst + p + 32, from + step);
  }
  frame_detail::CopyFixed<32>(dst + second, secondFrom);
  frame_detail::CopyFixed<32>(dst + n - 32, lastFrom);
}

// A copy of n < 32 bytes (n even) that lies wholly inside the buffer, with its source and the 16
// bytes before its destination inside it too. Two moves of the same size, one at the start and
// one ending at n, each of 16, 8, 4 or 2 bytes: n decides, not the distance.
//   - n up to the distance: source and destination are apart, and the bytes are moved.
//   - else (distance 2, 4, 8 or 16): the run repeats the distance bytes before it. The first move
//     stores them as the pattern of CopyInside, the last one the pattern turned by n % distance:
//     both moves are 16 bytes or less, and the distance divides the place the last one starts at.
[[gnu::always_inline]] RKORA_CHECKED_RANGE_LOOP inline void CopyShort(uint8_t* dst,
                                                                      const CopyForm& form,
                                                                      size_t n) {
  const uint8_t* src = dst - form.distance;
  if (n <= static_cast<size_t>(form.distance)) {
    if (n >= 16) {
      frame_detail::CopyFixed<16>(dst, src);
      frame_detail::CopyFixed<16>(dst + n - 16, src + n - 16);
    } else if (n >= 8) {
      frame_detail::CopyFixed<8>(dst, src);
      frame_detail::CopyFixed<8>(dst + n - 8, src + n - 8);
    } else {
      frame_detail::CopySmall(dst, src, n);
    }
    return;
  }
  constexpr bool kLittle = std::endian::native == std::endian::little;
  uint64_t a = frame_detail::Load8(dst - 16);
  uint64_t b = frame_detail::Load8(dst - 8);
  if constexpr (kLittle) {
    b = (b >> form.shift) * form.repeat;
  } else {
    b = (b << form.shift >> form.shift) * form.repeat;  // the last bytes are the low ones
  }
  a = (b & form.shortPattern) | (a & ~form.shortPattern);
  // The pattern a b turned by r = n % distance bytes: byte j is byte (j + r) % 16 of it. The
  // words swap places for r >= 8, then shift by r % 8 bytes, each taking the other's end.
  const unsigned r = static_cast<unsigned>(n) & form.phase;
  const uint64_t swap = 0 - uint64_t{(r >> 3) & 1};
  const uint64_t first = (a & ~swap) | (b & swap);
  const uint64_t other = (b & ~swap) | (a & swap);
  const unsigned bits = 8 * (r & 7);
  const auto turn = [bits](uint64_t word, uint64_t next) {
    // The two shifts of `next` keep a shift of 64 (r % 8 = 0) defined: it then gives 0.
    return kLittle ? (word >> bits) | (next << 1 << (63 - bits))
                   : (word << bits) | (next >> 1 >> (63 - bits));
  };
  const uint64_t turnedFirst = turn(first, other);
  if (n >= 16) {
    const uint64_t turnedOther = turn(other, first);
    frame_detail::Store8(dst, a);
    frame_detail::Store8(dst + 8, b);
    frame_detail::Store8(dst + n - 16, turnedFirst);
    frame_detail::Store8(dst + n - 8, turnedOther);
  } else if (n >= 8) {
    frame_detail::Store8(dst, a);
    frame_detail::Store8(dst + n - 8, turnedFirst);
  } else {
    // Distance 2 or 4, n from 4 to 6.
    const auto low4 = [](uint64_t word) {
      return static_cast<uint32_t>(kLittle ? word : word >> 32);
    };
    const uint32_t head = low4(a), tail = low4(turnedFirst);
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
  }
}

// The state of one draw. It lives on the stack of Draw, so the compiler keeps it in registers.
// `Shuffles`: the target has a byte shuffle instruction, which the literal pairs are gathered with.
template <bool Shuffles>
class Decoder {
 public:
  Decoder(const uint8_t* data, size_t length, uint8_t* frame, int64_t offset)
      : data_(data), length_(length), frame_(frame), write_(offset), bandStart_(offset) {}

  // Inlined into Draw: the decoder is then a local object whose address never escapes, so the
  // compiler knows that pixel stores cannot change it and keeps it in registers.
  // Gives whether a pixel fell outside the frame buffer (and was dropped).
  [[gnu::always_inline]] bool Run() {
    // Copies share one path; every other opcode, D0 to FF, has a case of its own, compiled from
    // its row of kOpcodes.
#define RKORA_OPCODE(n)                 \
  case n:                               \
    if (!Execute<n>()) return outside_; \
    break;
#define RKORA_OPCODES4(n) \
  RKORA_OPCODE(n) RKORA_OPCODE((n) + 1) RKORA_OPCODE((n) + 2) RKORA_OPCODE((n) + 3)
#define RKORA_OPCODES16(n) \
  RKORA_OPCODES4(n) RKORA_OPCODES4((n) + 4) RKORA_OPCODES4((n) + 8) RKORA_OPCODES4((n) + 12)
    while (read_ < length_) {
      const uint8_t op = data_[read_];
      if (op < kCopyOpcodes) {
        if (!Copy(op)) return outside_;
        continue;
      }
      switch (op) {
        RKORA_OPCODES16(0xD0)
        RKORA_OPCODES16(0xE0)
        RKORA_OPCODES16(0xF0)
        default:
          break;
      }
    }
#undef RKORA_OPCODES16
#undef RKORA_OPCODES4
#undef RKORA_OPCODE
    return outside_;
  }

 private:
  // Carries out opcode Op at the read position. Returns false when the draw is over: after the
  // fifth band end, or when the opcode's operand bytes are not all inside the data.
  // Inlined into Run, so that the decoder's state stays in registers across opcodes.
  template <int Op>
  [[gnu::always_inline]] bool Execute() {
    constexpr Opcode o = kOpcodes[Op];
    size_t need = o.operand == Operand::kByte ? 1 : o.operand == Operand::kWord ? 2 : 0;
    if constexpr (o.operand == Operand::kNibble) need = pending_ == 0 ? 1 : 0;
    if (length_ - read_ - 1 < need) return false;
    ++read_;

    if constexpr (o.action == Action::kPair) {
      // The reference pair is read before anything is written.
      const int64_t reference = write_ - o.distance;
      const uint8_t sources[3] = {Pixel(reference), Pixel(reference + 1), Colour<Op>()};
      PutPair(sources[o.first], sources[o.second]);
    } else if constexpr (o.action == Action::kTablePair) {
      const uint8_t b = Byte();
      PutPair(data_[o.first + (b & 15)], data_[o.second + (b >> 4)]);
      PairRun();
    } else if constexpr (o.action == Action::kLiteral) {
      const uint8_t first = Byte();
      PutPair(first, Byte());
      PairRun();
    } else if constexpr (o.action == Action::kSkip) {
      write_ += o.scale * (o.operand == Operand::kByte ? Byte() : Word());
    } else if constexpr (o.action == Action::kPixelSkip) {
      const uint8_t x = Colour<Op>();
      write_ += o.first;
      Put(x);
      write_ += 1 - o.first;
    } else if constexpr (o.action == Action::kDoubled) {
      const uint8_t x = Colour<Op>();
      PutPair(x, x);
    } else if constexpr (o.action == Action::kBandEnd) {
      if (++bandsEnded_ == kBandCount) return false;
      pending_ = 0;
      bandStart_ += kBandStride;
      write_ = bandStart_;
    }
    return true;
  }

  // A copy opcode, 00 to CF. All 208 take this one path, with their form read from a table and
  // their operand read without a branch on its kind: in a picture of large flat or repeated
  // areas, nearly every opcode is a copy of some form, and a branch on the form could not be
  // predicted. The data is followed by kReadPadding zero bytes, so the two bytes after the opcode
  // can always be read; the operand is taken from them only when they lie inside the data.
  [[gnu::always_inline]] bool Copy(uint8_t op) {
    const CopyForm& form = kCopyForms[2 * op + (pending_ >> 4)];
    if (length_ - read_ - 1 < form.bytes) return false;
    uint16_t word;
    std::memcpy(&word, data_ + read_ + 1, 2);
    const uint32_t next =
        std::endian::native == std::endian::little ? word : (word >> 8 | (word & 0xFF) << 8);
    const uint32_t operand = (next & form.mask) | (pending_ & form.takeHalf);
    pending_ = (pending_ & form.keepState) | ((kPendingHalf | (next >> 4 & 15)) & form.newState);
    read_ += 1 + form.bytes;
    const int64_t length = 2 * (form.base + int64_t{form.scale} * operand);
    if (write_ >= form.minWrite && length >= 32 && length <= kFrameBytes - write_) {
      CopyInside(frame_ + write_, form, static_cast<size_t>(length));
      write_ += length;
    } else if (write_ >= form.minWrite && length <= kFrameBytes - write_) {
      CopyShort(frame_ + write_, form, static_cast<size_t>(length));
      write_ += length;
    } else {
      if (write_ < 0 || length > kFrameBytes - write_) outside_ = true;
      write_ = CopyFromBehind(frame_, write_, length, form.distance);
    }
    return true;
  }

  // Operand reads; Execute has checked that the bytes are there.
  uint8_t Byte() {
    return data_[read_++];
  }
  uint16_t Word() {
    const uint16_t w = static_cast<uint16_t>(data_[read_] | data_[read_ + 1] << 8);
    read_ += 2;
    return w;
  }
  int Nibble() {
    if (pending_ != 0) {
      const int n = static_cast<int>(pending_ & 15);
      pending_ = 0;
      return n;
    }
    const uint8_t b = Byte();
    pending_ = kPendingHalf | b >> 4;
    return b & 15;
  }
  // X, the opcode's own colour: a colour table entry picked by a nibble, or a byte.
  template <int Op>
  [[gnu::always_inline]] uint8_t Colour() {
    constexpr Opcode o = kOpcodes[Op];
    if constexpr (o.operand == Operand::kNibble) return data_[o.table + Nibble()];
    if constexpr (o.operand == Operand::kByte) return Byte();
    return 0;
  }

  static bool Inside(int64_t position) {
    return static_cast<uint64_t>(position) < static_cast<uint64_t>(kFrameBytes);
  }
  uint8_t Pixel(int64_t position) const {
    return Inside(position) ? frame_[position] : 0;
  }
  void Put(uint8_t value) {
    if (Inside(write_)) {
      frame_[write_] = value;
    } else {
      outside_ = true;
    }
    ++write_;
  }
  void PutPair(uint8_t first, uint8_t second) {
    if (static_cast<uint64_t>(write_) < static_cast<uint64_t>(kFrameBytes - 1)) {
      // One store for the pair, so that a copy reading it back right away is served from it.
      const uint8_t pair[2] = {first, second};
      std::memcpy(frame_ + write_, pair, 2);
      write_ += 2;
    } else {
      Put(first);
      Put(second);
    }
  }

  // Detailed pictures spell most pairs out: literal pairs (F2 b1 b2), table pairs (EE-F1 b) and
  // pairs made from others (D0-ED, FB-FD), in long runs of one kind or mixed at random. After one
  // of them, the pairs that follow are taken here, while they lie inside the data and the buffer,
  // without going back through the dispatch in Run. They write the same bytes as the opcodes one
  // by one.
  //
  // Scattered pairs go one at a time through SpelledPair, which does not branch on the kind, so
  // that a random mix costs no mispredicted branch; only two literal pairs in a row are looked
  // for, which may begin a run. Runs go as before: literal pairs eight at a time, table pairs one
  // by one, on branches that a run keeps predictable, and the first pair of another kind ends
  // them here. A long run of literal pairs tells that pairs come in runs; short runs, again and
  // again, that they are scattered.
  [[gnu::always_inline]] void PairRun() {
    constexpr int kShortRunsForScattered = 16;
    bool scattered = true;
    int shortRuns = 0;  // short runs of literal pairs in a row, while not scattered
    while (write_ >= 0 && write_ <= kFrameBytes - 2) {
      const size_t left = length_ - read_;
      const uint8_t* in = data_ + read_;
      if (scattered) {
        // in[0] and in[3] both literal pairs, tested without a branch for each.
        if (left >= 24 && write_ <= kFrameBytes - 16 && (in[0] & in[3]) == kOpLiteralPair &&
            (in[0] | in[3]) == kOpLiteralPair && std::endian::native == std::endian::little) {
          if (LiteralPairs() >= 8) scattered = false;
          continue;
        }
        if (write_ >= kFrameWidth) {
          if (!SpelledPair()) return;
          continue;
        }
      } else if (left >= 24 && write_ <= kFrameBytes - 16 && in[0] == kOpLiteralPair &&
                 std::endian::native == std::endian::little) {
        if (LiteralPairs() >= 3) {
          shortRuns = 0;
        } else if (++shortRuns == kShortRunsForScattered) {
          shortRuns = 0;
          scattered = true;
        }
        continue;
      }
      if (left >= 3 && in[0] == kOpLiteralPair) {
        std::memcpy(frame_ + write_, in + 1, 2);
        read_ += 3;
        write_ += 2;
      } else if (left >= 2 && static_cast<unsigned>(in[0] - kOpTablePair) <= 3) {
        // EE to F1: bit 0 picks table 1 for the first pixel, bit 1 for the second.
        const int tables = in[0] - kOpTablePair;
        const uint8_t pair[2] = {data_[(tables & 1) * kTable1 + (in[1] & 15)],
                                 data_[(tables >> 1) * kTable1 + (in[1] >> 4)]};
        std::memcpy(frame_ + write_, pair, 2);
        read_ += 2;
        write_ += 2;
      } else {
        return;
      }
    }
  }

  // A run of literal pairs, eight at a time; gives how many were written.
  [[gnu::always_inline]] int64_t LiteralPairs() {
    const int64_t start = write_;
    if constexpr (Shuffles) {
      LiteralPairsShuffled();
    } else {
      LiteralPairsInWords();
    }
    return (write_ - start) / 2;
  }

  // One pair opcode (D0 to F2, FB to FD) at the read position, the write position at least a row
  // in and a pair before the end: its form comes from kPairOpForms and every value it may take
  // is worked out, so that no branch depends on the opcode. The operand bytes are read as in
  // Copy. Gives false, having done nothing, for any other opcode, or when its operands are not
  // all inside the data.
  [[gnu::always_inline]] bool SpelledPair() {
    const uint8_t op = data_[read_];
    const PairForm& form = kPairOpForms[2 * op + (pending_ >> 4)];
    if (!form.valid || length_ - read_ - 1 < form.bytes) return false;
    const uint8_t* in = data_ + read_ + 1;
    const uint8_t* pixel = frame_ + write_;
    const uint32_t b1 = in[0], b2 = in[1];
    const uint32_t nibble = (pending_ & form.takeHalf) | (b1 & 15 & ~uint32_t{form.takeHalf});
    const uint64_t low =
        uint64_t{pixel[-2]} | uint64_t{pixel[-1]} << 8 | uint64_t{pixel[-kFrameWidth]} << 16 |
        uint64_t{pixel[1 - kFrameWidth]} << 24 | uint64_t{data_[kTable0 + nibble]} << 32 |
        uint64_t{data_[kTable1 + nibble]} << 40 | uint64_t{b1} << 48 | uint64_t{b2} << 56;
    const uint64_t high =
        uint64_t{data_[kTable0 + (b1 & 15)]} | uint64_t{data_[kTable1 + (b1 & 15)]} << 8 |
        uint64_t{data_[kTable0 + (b1 >> 4)]} << 16 | uint64_t{data_[kTable1 + (b1 >> 4)]} << 24;
    const auto value = [low, high](uint8_t index) {
      return static_cast<uint8_t>((index & 8 ? high : low) >> (8 * (index & 7)));
    };
    const uint8_t pair[2] = {value(form.first), value(form.second)};
    pending_ = (pending_ & form.keepState) | ((kPendingHalf | b1 >> 4) & form.newState);
    read_ += 1 + form.bytes;
    std::memcpy(frame_ + write_, pair, 2);
    write_ += 2;
    return true;
  }

  // Literal pairs eight at a time, on a little-endian machine, while the data and the buffer hold
  // 24 and 16 more bytes, with byte shuffles. The 24 stream bytes are loaded as two overlapping
  // 16-byte vectors; one shuffle gathers the eight opcode bytes, another the sixteen pixels. At the
  // end of the run, the opcode bytes tell how many of the eight are literal pairs; their pixels are
  // blended into the 16 bytes at the write position, whose other bytes keep the values they have.
  [[gnu::always_inline]] void LiteralPairsShuffled() {
    using Bytes16 = frame_detail::Move16;
    // The first n pairs of 16 pixel bytes, for n = 0 to 8.
    static constexpr auto kKeep = [] {
      std::array<std::array<uint8_t, 16>, 9> keep{};
      for (int n = 0; n <= 8; ++n)
        for (int i = 0; i < 2 * n; ++i) keep[n][i] = 0xFF;
      return keep;
    }();
    while (length_ - read_ >= 24 && write_ >= 0 && write_ <= kFrameBytes - 16) {
      const uint8_t* in = data_ + read_;
      uint8_t* out = frame_ + write_;
      Bytes16 front, back;  // stream bytes 0 to 15 and 8 to 23
      std::memcpy(&front, in, 16);
      std::memcpy(&back, in + 8, 16);
      // Opcode k is stream byte 3k, pair k bytes 3k + 1 and 3k + 2; back[j] is byte 8 + j.
      const Bytes16 opcodeBytes =
          __builtin_shufflevector(front, back, 0, 3, 6, 9, 12, 15, 26, 29, 0, 0, 0, 0, 0, 0, 0, 0);
      const Bytes16 pixels = __builtin_shufflevector(front, back, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14,
                                                     24, 25, 27, 28, 30, 31);
      uint64_t opcodes;
      std::memcpy(&opcodes, &opcodeBytes, 8);
      const uint64_t others = opcodes ^ kEightLiteralPairs;
      if (others == 0) {
        std::memcpy(out, &pixels, 16);
        read_ += 24;
        write_ += 16;
        continue;
      }
      const int pairs = std::countr_zero(others) / 8;  // 0 to 7
      Bytes16 keep, old;
      std::memcpy(&keep, kKeep[pairs].data(), 16);
      std::memcpy(&old, out, 16);
      const Bytes16 blended = (pixels & keep) | (old & ~keep);
      std::memcpy(out, &blended, 16);
      read_ += 3 * static_cast<size_t>(pairs);
      write_ += 2 * pairs;
      return;
    }
  }

  // Literal pairs eight at a time, on a little-endian machine, while the data and the buffer hold
  // 24 and 16 more bytes, in plain integer code for machines without a byte shuffle: the 24 stream
  // bytes are read as three words and their eight opcode bytes tested at once. At the end of the
  // run, the opcode bytes tell how many of the eight are literal pairs; their pixels are put
  // together in two words and stored with the pixels past them, which keep the values they
  // already have.
  [[gnu::always_inline]] void LiteralPairsInWords() {
    // The opcode bytes of each word, and what they hold when they are all literal pairs.
    constexpr uint64_t kMask0 = 0x00FF0000FF0000FFull, kOps0 = kMask0 / 0xFF * kOpLiteralPair;
    constexpr uint64_t kMask1 = 0xFF0000FF0000FF00ull, kOps1 = kMask1 / 0xFF * kOpLiteralPair;
    constexpr uint64_t kMask2 = 0x0000FF0000FF0000ull, kOps2 = kMask2 / 0xFF * kOpLiteralPair;
    while (length_ - read_ >= 24 && write_ >= 0 && write_ <= kFrameBytes - 16) {
      const uint8_t* in = data_ + read_;
      uint8_t* out = frame_ + write_;
      uint64_t w0, w1, w2;
      std::memcpy(&w0, in, 8);
      std::memcpy(&w1, in + 8, 8);
      std::memcpy(&w2, in + 16, 8);
      // Opcode k is stream byte 3k, pair k bytes 3k + 1 and 3k + 2.
      if ((((w0 & kMask0) ^ kOps0) | ((w1 & kMask1) ^ kOps1) | ((w2 & kMask2) ^ kOps2)) == 0) {
        for (int k = 0; k < 8; ++k) std::memcpy(out + 2 * k, in + 3 * k + 1, 2);
        read_ += 24;
        write_ += 16;
        continue;
      }
      const uint64_t low = (w0 >> 8 & 0xFFFF) | (w0 >> 32 & 0xFFFF) << 16 |
                           ((w0 >> 56) | (w1 & 0xFF) << 8) << 32 | (w1 >> 16 & 0xFFFF) << 48;
      const uint64_t high = (w1 >> 40 & 0xFFFF) | (w2 & 0xFFFF) << 16 | (w2 >> 24 & 0xFFFF) << 32 |
                            (w2 >> 48 & 0xFFFF) << 48;
      const uint64_t opcodes = (w0 & 0xFF) | (w0 >> 24 & 0xFF) << 8 | (w0 >> 48 & 0xFF) << 16 |
                               (w1 >> 8 & 0xFF) << 24 | (w1 >> 32 & 0xFF) << 32 | (w1 >> 56) << 40 |
                               (w2 >> 16 & 0xFF) << 48 | (w2 >> 40 & 0xFF) << 56;
      const int pairs = std::countr_zero(opcodes ^ kEightLiteralPairs) / 8;  // 0 to 7
      // The bytes of each word that those pairs cover.
      constexpr std::array<uint64_t, 8> kLowMask = {0,     0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF,
                                                    ~0ull, ~0ull,  ~0ull,      ~0ull};
      constexpr std::array<uint64_t, 8> kHighMask = {0, 0,      0,          0,
                                                     0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF};
      uint64_t oldLow, oldHigh;
      std::memcpy(&oldLow, out, 8);
      std::memcpy(&oldHigh, out + 8, 8);
      const uint64_t newLow = (low & kLowMask[pairs]) | (oldLow & ~kLowMask[pairs]);
      const uint64_t newHigh = (high & kHighMask[pairs]) | (oldHigh & ~kHighMask[pairs]);
      std::memcpy(out, &newLow, 8);
      std::memcpy(out + 8, &newHigh, 8);
      read_ += 3 * static_cast<size_t>(pairs);
      write_ += 2 * pairs;
      return;
    }
  }

  const uint8_t* data_;
  size_t length_;
  uint8_t* frame_;
  size_t read_ = kStreamStart;
  uint32_t pending_ = 0;  // the nibble state: see kPendingHalf
  int64_t write_;
  int64_t bandStart_;
  int bandsEnded_ = 0;
  bool outside_ = false;  // a pixel was left out: it fell outside the frame buffer
};

}  // namespace

Picture::Picture(const uint8_t* data, size_t length)
    : data_(std::make_unique<uint8_t[]>((data != nullptr ? length : 0) + kReadPadding)),
      length_(data != nullptr ? length : 0) {
  if (length_ > 0) std::memcpy(data_.get(), data, length_);
  std::memset(data_.get() + length_, 0, kReadPadding);
}

namespace {

using DecodeFunction = bool (*)(const uint8_t* data, size_t length, uint8_t* frame, int64_t offset);

// Plain x86-64 has no byte shuffle (SSSE3 brought it); other targets are taken to have one.
#if defined(__x86_64__) && !defined(__SSSE3__)
constexpr bool kBaselineShuffles = false;
#else
constexpr bool kBaselineShuffles = true;
#endif

bool DecodeBaseline(const uint8_t* data, size_t length, uint8_t* frame, int64_t offset) {
  return Decoder<kBaselineShuffles>(data, length, frame, offset).Run();
}

// On x86-64 the decoder is also compiled for AVX2, and Draw uses that version on machines that
// have it: copies then move 32 bytes with one instruction, which nearly doubles the speed of a
// picture made mostly of copies, and literal pairs are gathered with byte shuffles. Both versions
// come from the same source.
#if defined(__x86_64__) && defined(__GNUC__)
#define RKORA_PICTURE_AVX2 1
[[gnu::target("avx2")]] bool DecodeAvx2(const uint8_t* data, size_t length, uint8_t* frame,
                                        int64_t offset) {
  return Decoder<true>(data, length, frame, offset).Run();
}
#endif

DecodeFunction Version(PictureDecoder version) {
#ifdef RKORA_PICTURE_AVX2
  if (version == PictureDecoder::kAvx2) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? DecodeAvx2 : nullptr;
  }
#endif
  return version == PictureDecoder::kBaseline ? DecodeBaseline : nullptr;
}

DecodeFunction Best() {
  const DecodeFunction avx2 = Version(PictureDecoder::kAvx2);
  return avx2 != nullptr ? avx2 : DecodeBaseline;
}

}  // namespace

bool Picture::Draw(int32_t offset, uint8_t* frameBits) const {
  static const DecodeFunction decode = Best();
  if (frameBits == nullptr) return false;
  return decode(data_.get(), length_, frameBits, offset);
}

bool DrawWith(PictureDecoder version, const Picture& picture, int32_t offset, uint8_t* frameBits) {
  const DecodeFunction decode = Version(version);
  if (decode == nullptr) return false;
  if (frameBits != nullptr) decode(picture.data(), picture.size(), frameBits, offset);
  return true;
}

}  // namespace rkora
