// The byte layout of picture data, described once for the decoder (codecs/picture.cpp), the
// encoder (tools/encode/picture_encoder.cpp) and the tests' byte-at-a-time model.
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
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/frame_geometry.h"

namespace rkora::picture_format {

// The data: offsets of its parts, and the bands of the stream.
inline constexpr uint8_t kTable0 = 0;       // t0, 16 palette indices picked by a nibble
inline constexpr uint8_t kTable1 = 16;      // t1, the same
inline constexpr size_t kStreamStart = 32;  // the opcode stream
inline constexpr int kBandCount = 5;        // each ended by kOpBandEnd
inline constexpr int32_t kBandRows = 100;   // from one band's start to the next
inline constexpr int32_t kBandStride = kBandRows * kFrameWidth;  // 64000 bytes

// The opcodes. Where a constant stands for a range, it is the range's first opcode.
inline constexpr uint8_t kOpCopy = 0x00;           // 00-CF  copies, see CopyOpcode
inline constexpr uint8_t kOpPairFromLast = 0xD0;   // D0-DE  + pair form: from the last pair
inline constexpr uint8_t kOpPairFromAbove = 0xDF;  // DF-ED  + pair form: from the pair above
inline constexpr uint8_t kOpTablePair = 0xEE;      // EE-F1  + tables, b: two table pixels
inline constexpr uint8_t kOpLiteralPair = 0xF2;    // F2     b1 b2: two literal pixels
inline constexpr uint8_t kOpSkipPairs = 0xF3;      // F3     b: skip 2b pixels
inline constexpr uint8_t kOpSkip = 0xF4;           // F4     w: skip w pixels
inline constexpr uint8_t kOpPixelSkip = 0xF5;      // F5-F7  + X variant: X, skip one
inline constexpr uint8_t kOpSkipPixel = 0xF8;      // F8-FA  + X variant: skip one, X
inline constexpr uint8_t kOpDoubled = 0xFB;        // FB-FD  + X variant: X twice
inline constexpr uint8_t kOpNothing = 0xFE;        // FE
inline constexpr uint8_t kOpBandEnd = 0xFF;        // FF     end of band

// Copies, op = kOpCopy + kCopyFormsPerDistance x distance index + form. Bytes back from the write
// position; 640 x k - j is k rows up and j columns to the right.
inline constexpr std::array<int32_t, 16> kDistances = {
    2, 4, 8, 16, 638, 639, 640, 641, 642, 1278, 1279, 1280, 1281, 1282, 2560, 5120};
inline constexpr int kCopyFormsPerDistance = 13;
inline constexpr int kCopyFixedForms = 8;  // forms 0-7: form + 1 pairs (1 to 8), no operand
inline constexpr int kCopyNibbleOdd = 8;   // n: 2n + 9 pairs
inline constexpr int kCopyNibbleEven = 9;  // n: 2n + 10 pairs
inline constexpr int kCopyByteOdd = 10;    // b: 2b + 41 pairs
inline constexpr int kCopyByteEven = 11;   // b: 2b + 42 pairs
inline constexpr int kCopyWord = 12;       // w: w pairs

constexpr uint8_t CopyOpcode(int distanceIndex, int form) {
  return static_cast<uint8_t>(kOpCopy + kCopyFormsPerDistance * distanceIndex + form);
}

// X, an opcode's own colour, in three variants that every group of X opcodes has in this order.
inline constexpr int kXTable0 = 0;  // n: t0[n]
inline constexpr int kXTable1 = 1;  // n: t1[n]
inline constexpr int kXByte = 2;    // b: the byte itself
inline constexpr int kXVariants = 3;

// The forms of a pair from a reference pair L H (the last pair, or the pair above), added to
// kOpPairFromLast or kOpPairFromAbove. The forms with X come in groups of kXVariants.
inline constexpr int kPairLL = 0;
inline constexpr int kPairHH = 1;
inline constexpr int kPairHL = 2;
inline constexpr int kPairLX = 3;   // 3-5
inline constexpr int kPairHX = 6;   // 6-8
inline constexpr int kPairXH = 9;   // 9-11
inline constexpr int kPairXL = 12;  // 12-14
inline constexpr int kPairForms = 15;
inline constexpr int32_t kLastPairDistance = 2;             // L at write - 2, H at write - 1
inline constexpr int32_t kAbovePairDistance = kFrameWidth;  // L at write - 640, H at write - 639

// Table pairs, kOpTablePair + the tables of the two pixels: bit 0 set takes t1 for the first
// (the operand's low half), bit 1 set t1 for the second (its high half).
inline constexpr int kTablePairFirstT1 = 1;
inline constexpr int kTablePairSecondT1 = 2;

// The ranges follow one another without a gap.
static_assert(CopyOpcode(kDistances.size(), 0) == kOpPairFromLast);
static_assert(kOpPairFromLast + kPairForms == kOpPairFromAbove);
static_assert(kOpPairFromAbove + kPairForms == kOpTablePair);
static_assert(kOpTablePair + (kTablePairFirstT1 | kTablePairSecondT1) + 1 == kOpLiteralPair);
static_assert(kOpPixelSkip + kXVariants == kOpSkipPixel);
static_assert(kOpSkipPixel + kXVariants == kOpDoubled);
static_assert(kOpDoubled + kXVariants == kOpNothing);
static_assert(kPairXL + kXVariants == kPairForms);

}  // namespace rkora::picture_format
