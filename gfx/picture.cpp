// The picture codec.
//
// Picture data
//
//   offset 0    16 bytes   colour table 0 (t0): palette indices
//   offset 16   16 bytes   colour table 1 (t1)
//   offset 32   ...        the opcode stream: five bands, each a run of opcodes ended by FF
//
// The stream writes into the frame buffer at a write position that starts at the draw offset and
// moves on by one for every pixel written or skipped; skipped pixels keep what the buffer held,
// which is the picture's only transparency. Operands follow their opcode; b is a byte, w an
// unsigned 16-bit word, low byte first. A nibble operand n takes the low half of a fresh byte and
// keeps the high half pending for the next nibble operand of any opcode, which then reads no
// byte; a band end drops a pending half.
//
//   00-CF  copy: distance = kDistances[op / 13], pairs by r = op % 13:
//            r 0-7: r + 1    8: 2n + 9    9: 2n + 10    10: 2b + 41    11: 2b + 42    12: w
//          2 x pairs bytes are copied forward from write - distance, so a distance shorter than
//          the run repeats a pattern (distance 2 repeats the last pair).
//   D0-DE  a pair made from the last pair written: L at write - 2, H at write - 1; k = op - D0
//   DF-ED  a pair made from the pair above: L at write - 640, H at write - 639; k = op - DF
//            k  0: L L      1: H H      2: H L      3: L t0[n]    4: L t1[n]
//               5: L b      6: H t0[n]  7: H t1[n]  8: H b        9: t0[n] H
//              10: t1[n] H 11: b H     12: t0[n] L 13: t1[n] L   14: b L
//   EE-F1  two table pixels from a byte of their own, low half first, leaving a pending nibble
//          alone: EE t0 t0, EF t1 t0, F0 t0 t1, F1 t1 t1
//   F2     two literal pixels b1 b2
//   F3     skip 2b pixels           F4     skip w pixels
//   F5-F7  one pixel, skip one: t0[n], t1[n], b
//   F8-FA  skip one, one pixel: t0[n], t1[n], b
//   FB-FD  one pixel twice: t0[n], t1[n], b
//   FE     nothing
//   FF     end of band: the fifth ends the draw; otherwise the write position moves to the band
//          start + 64000, 100 rows below where the band before began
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
#include "gfx/picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "gfx/frame_buffer.h"

namespace rkora {

namespace {

constexpr size_t kStreamStart = 32;
constexpr int kBandCount = 5;
constexpr int64_t kBandStride = 100 * kFrameWidth;

// Bytes back from the write position; 640 x k - j is k rows up and j columns to the right.
constexpr std::array<int32_t, 16> kDistances = {2,   4,    8,    16,   638,  639,  640,  641,
                                                642, 1278, 1279, 1280, 1281, 1282, 2560, 5120};

// What an opcode reads after itself: whole bytes, and whether it also asks for a nibble.
struct Operands {
  uint8_t bytes = 0;
  bool nibble = false;
};

constexpr Operands OperandsOf(int op) {
  if (op < 0xD0) {
    switch (op % 13) {
      case 8:
      case 9:
        return {0, true};
      case 10:
      case 11:
        return {1, false};
      case 12:
        return {2, false};
      default:
        return {0, false};
    }
  }
  if (op < 0xEE) {
    switch ((op - 0xD0) % 15) {
      case 0:
      case 1:
      case 2:
        return {0, false};
      case 5:
      case 8:
      case 11:
      case 14:
        return {1, false};
      default:
        return {0, true};
    }
  }
  switch (op) {
    case 0xEE:
    case 0xEF:
    case 0xF0:
    case 0xF1:
    case 0xF3:
    case 0xF7:
    case 0xFA:
    case 0xFD:
      return {1, false};
    case 0xF2:
    case 0xF4:
      return {2, false};
    case 0xF5:
    case 0xF6:
    case 0xF8:
    case 0xF9:
    case 0xFB:
    case 0xFC:
      return {0, true};
    default:
      return {0, false};
  }
}

constexpr std::array<Operands, 256> kOperands = [] {
  std::array<Operands, 256> table{};
  for (int op = 0; op < 256; ++op) table[op] = OperandsOf(op);
  return table;
}();

// The state of one draw. It lives on the stack of Draw, so the compiler keeps it in registers.
class Decoder {
 public:
  Decoder(const uint8_t* data, size_t length, uint8_t* frame, int64_t offset)
      : data_(data), length_(length), frame_(frame), write_(offset), bandStart_(offset) {}

  void Run() {
    for (;;) {
      if (read_ >= length_) return;
      const int op = data_[read_];
      const Operands operands = kOperands[op];
      const size_t need = operands.bytes + (operands.nibble && pending_ < 0 ? 1 : 0);
      if (length_ - read_ - 1 < need) return;
      ++read_;

      if (op < 0xD0) {
        CopyOpcode(op);
        continue;
      }
      if (op < 0xEE) {
        PairOpcode(op);
        continue;
      }
      switch (op) {
        case 0xEE:
        case 0xEF:
        case 0xF0:
        case 0xF1: {
          const uint8_t b = Byte();
          const uint8_t* first = (op == 0xEF || op == 0xF1) ? Table1() : Table0();
          const uint8_t* second = op >= 0xF0 ? Table1() : Table0();
          PutPair(first[b & 15], second[b >> 4]);
          break;
        }
        case 0xF2: {
          const uint8_t b1 = Byte();
          PutPair(b1, Byte());
          break;
        }
        case 0xF3:
          write_ += 2 * Byte();
          break;
        case 0xF4:
          write_ += Word();
          break;
        case 0xF5:
          Put(Table0()[Nibble()]);
          ++write_;
          break;
        case 0xF6:
          Put(Table1()[Nibble()]);
          ++write_;
          break;
        case 0xF7:
          Put(Byte());
          ++write_;
          break;
        case 0xF8:
          ++write_;
          Put(Table0()[Nibble()]);
          break;
        case 0xF9:
          ++write_;
          Put(Table1()[Nibble()]);
          break;
        case 0xFA:
          ++write_;
          Put(Byte());
          break;
        case 0xFB: {
          const uint8_t v = Table0()[Nibble()];
          PutPair(v, v);
          break;
        }
        case 0xFC: {
          const uint8_t v = Table1()[Nibble()];
          PutPair(v, v);
          break;
        }
        case 0xFD: {
          const uint8_t v = Byte();
          PutPair(v, v);
          break;
        }
        case 0xFE:
          break;
        case 0xFF:
          if (++bandsEnded_ == kBandCount) return;
          pending_ = -1;
          bandStart_ += kBandStride;
          write_ = bandStart_;
          break;
      }
    }
  }

 private:
  const uint8_t* Table0() const { return data_; }
  const uint8_t* Table1() const { return data_ + 16; }

  // Operand reads; Run has checked that the bytes are there.
  uint8_t Byte() { return data_[read_++]; }
  uint16_t Word() {
    const uint16_t w = static_cast<uint16_t>(data_[read_] | data_[read_ + 1] << 8);
    read_ += 2;
    return w;
  }
  int Nibble() {
    if (pending_ >= 0) {
      const int n = pending_;
      pending_ = -1;
      return n;
    }
    const uint8_t b = Byte();
    pending_ = b >> 4;
    return b & 15;
  }

  static bool Inside(int64_t position) {
    return static_cast<uint64_t>(position) < static_cast<uint64_t>(kFrameBytes);
  }
  uint8_t Pixel(int64_t position) const { return Inside(position) ? frame_[position] : 0; }
  void Put(uint8_t value) {
    if (Inside(write_)) frame_[write_] = value;
    ++write_;
  }
  void PutPair(uint8_t first, uint8_t second) {
    if (static_cast<uint64_t>(write_) < static_cast<uint64_t>(kFrameBytes - 1)) {
      frame_[write_] = first;
      frame_[write_ + 1] = second;
      write_ += 2;
    } else {
      Put(first);
      Put(second);
    }
  }

  void CopyOpcode(int op) {
    int64_t pairs;
    switch (op % 13) {
      case 8:
        pairs = 2 * Nibble() + 9;
        break;
      case 9:
        pairs = 2 * Nibble() + 10;
        break;
      case 10:
        pairs = 2 * Byte() + 41;
        break;
      case 11:
        pairs = 2 * Byte() + 42;
        break;
      case 12:
        pairs = Word();
        break;
      default:
        pairs = op % 13 + 1;
        break;
    }
    Copy(kDistances[op / 13], 2 * pairs);
  }

  // Copies `length` bytes forward from `distance` bytes back. Only the part inside the buffer is
  // touched; since every source lies before its destination, the bytes of that part whose
  // source lies above the top row are exactly the first `distance` bytes of the buffer.
  void Copy(int64_t distance, int64_t length) {
    int64_t begin = std::max<int64_t>(write_, 0);
    const int64_t end = std::min<int64_t>(write_ + length, kFrameBytes);
    write_ += length;
    if (begin >= end) return;
    if (begin < distance) {
      const int64_t zeroEnd = std::min(end, distance);
      std::memset(frame_ + begin, 0, static_cast<size_t>(zeroEnd - begin));
      begin = zeroEnd;
    }
    if (begin < end) {
      CopyForward(frame_ + begin, frame_ + begin - distance, static_cast<size_t>(end - begin));
    }
  }

  void PairOpcode(int op) {
    const bool above = op >= 0xDF;
    const int64_t reference = write_ - (above ? kFrameWidth : 2);
    // The reference pair is read before anything is written.
    const uint8_t l = Pixel(reference);
    const uint8_t h = Pixel(reference + 1);
    switch (op - (above ? 0xDF : 0xD0)) {
      case 0:
        PutPair(l, l);
        break;
      case 1:
        PutPair(h, h);
        break;
      case 2:
        PutPair(h, l);
        break;
      case 3:
        PutPair(l, Table0()[Nibble()]);
        break;
      case 4:
        PutPair(l, Table1()[Nibble()]);
        break;
      case 5:
        PutPair(l, Byte());
        break;
      case 6:
        PutPair(h, Table0()[Nibble()]);
        break;
      case 7:
        PutPair(h, Table1()[Nibble()]);
        break;
      case 8:
        PutPair(h, Byte());
        break;
      case 9:
        PutPair(Table0()[Nibble()], h);
        break;
      case 10:
        PutPair(Table1()[Nibble()], h);
        break;
      case 11:
        PutPair(Byte(), h);
        break;
      case 12:
        PutPair(Table0()[Nibble()], l);
        break;
      case 13:
        PutPair(Table1()[Nibble()], l);
        break;
      case 14:
        PutPair(Byte(), l);
        break;
    }
  }

  const uint8_t* data_;
  size_t length_;
  uint8_t* frame_;
  size_t read_ = kStreamStart;
  int pending_ = -1;  // the pending nibble, or -1 for none
  int64_t write_;
  int64_t bandStart_;
  int bandsEnded_ = 0;
};

}  // namespace

Picture::Picture(const uint8_t* data, size_t length)
    : data_(std::make_unique<uint8_t[]>(data != nullptr ? length : 0)),
      length_(data != nullptr ? length : 0) {
  if (length_ > 0) std::memcpy(data_.get(), data, length_);
}

void Picture::Draw(int32_t offset, uint8_t* frameBits) const {
  if (frameBits == nullptr) return;
  Decoder(data_.get(), length_, frameBits, offset).Run();
}

}  // namespace rkora
