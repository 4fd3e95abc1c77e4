#include "player/image_bank.h"

#include <cstring>
#include <memory>
#include <utility>

#include "codecs/colour_model.h"
#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "platform/byte_reader.h"
#include "player/bank_notes.h"
#include "player/player.h"

namespace rkora {

// Image bank section, little-endian, offsets from the byte after the section's size field:
//   0   8  "NAK" and 5 bytes not examined
//   8  32  reserved
//  40   2  comment length c
//  42   c  comment
//  42+c    records back to back, each opened by a type byte:
//    palette, type 0:        1 type, 2 extra length e, 2 start offset, 2 colour data length n,
//                            e extra bytes, n bytes of red, green, blue triples
//    picture, types 1 to 3:  1 type, 2 extra length e, 2 picture data length n,
//                            e + 8 bytes skipped, n bytes of picture data
//    any other type:         that one byte
//
// The running position counts the section bytes consumed, unsigned 32-bit as the format has it;
// a record that ends past the section size is still read whole. What the reader repairs (a
// record the file cuts off, records past a full table, a palette past entry 255) goes into the
// player's load report.

namespace {

constexpr size_t kTagSize = 3;  // "NAK": a bank whose tag is whole is an image bank

// Reads `length` bytes that the file is known to hold into fresh storage; nullptr when the read
// comes up short after all.
std::unique_ptr<uint8_t[]> ReadData(ByteReader& file, uint16_t length) {
  auto data = std::make_unique_for_overwrite<uint8_t[]>(length);
  if (file.Read(data.get(), length) != length) return nullptr;
  return data;
}

// The rest of a palette record after its type byte, which lay at `record`. Gives false when the
// file ends inside the record: the record is dropped, and the bank ends there as it does at the
// end of the file.
bool ReadPaletteRecord(Player& player, ByteReader& file, uint32_t& position, BankNotes& notes,
                       uint64_t record) {
  constexpr LoadRecord kKind = LoadRecord::kPalette;
  uint16_t extraLength = 0, startOffset = 0, dataLength = 0;
  if (!file.ReadU16(extraLength) || !file.ReadU16(startOffset) || !file.ReadU16(dataLength)) {
    file.Skip(file.Remaining());
    notes.CutOff(kKind, record);
    return false;
  }
  const uint64_t declared = uint64_t{7} + extraLength + dataLength;
  if (file.Skip(extraLength) != extraLength || dataLength > file.Remaining()) {
    file.Skip(file.Remaining());
    notes.CutOff(kKind, record, declared);
    return false;
  }
  if (player.paletteCount >= kMaxPalettes) {
    // The table is full: the record is read past and dropped, so the file stays in step.
    file.Skip(dataLength);
    notes.Dropped(kKind, record, kMaxPalettes);
  } else {
    std::unique_ptr<uint8_t[]> colours = ReadData(file, dataLength);
    if (colours == nullptr) {
      notes.CutOff(kKind, record, declared);
      return false;
    }
    // A palette that reaches past entry 255 (firstIndex + colourCount > 256) is stored as read;
    // applying it writes only the entries that exist.
    auto palette = std::make_unique<PaletteData>(startOffset, dataLength / 3, colours.get());
    const int beyond = palette->firstIndex + palette->colourCount - ColourModel::kSize;
    if (beyond > 0) {
      notes.Add(LoadRepair::kPaletteOverflow, kKind, record, static_cast<uint64_t>(beyond));
      notes.SetItem(player.paletteCount);
    }
    player.palettes[player.paletteCount] = std::move(palette);
    ++player.paletteCount;
  }
  position += uint32_t{extraLength} + 6 + dataLength;
  return true;
}

// The rest of a picture record after its type byte; false as for a palette.
bool ReadPictureRecord(Player& player, ByteReader& file, uint32_t& position, BankNotes& notes,
                       uint64_t record) {
  constexpr LoadRecord kKind = LoadRecord::kPicture;
  uint16_t extraLength = 0, dataLength = 0;
  if (!file.ReadU16(extraLength) || !file.ReadU16(dataLength)) {
    file.Skip(file.Remaining());
    notes.CutOff(kKind, record);
    return false;
  }
  const uint64_t declared = uint64_t{13} + extraLength + dataLength;
  // The extra bytes and the 8 bytes behind them are skipped, never looked at.
  const uint64_t skipped = uint64_t{extraLength} + 8;
  if (file.Skip(skipped) != skipped || dataLength > file.Remaining()) {
    file.Skip(file.Remaining());
    notes.CutOff(kKind, record, declared);
    return false;
  }
  if (player.pictureCount >= kMaxPictures) {
    file.Skip(dataLength);  // the table is full: read past and dropped
    notes.Dropped(kKind, record, kMaxPictures);
  } else {
    std::unique_ptr<uint8_t[]> data = ReadData(file, dataLength);
    if (data == nullptr) {
      notes.CutOff(kKind, record, declared);
      return false;
    }
    player.pictures[player.pictureCount] = std::make_unique<Picture>(data.get(), dataLength);
    ++player.pictureCount;
  }
  position += uint32_t{extraLength} + 12 + dataLength;
  return true;
}

}  // namespace

bool LoadImageBank(Player& player, uint32_t sectionSize, ByteReader& file) {
  if (sectionSize == 0) sectionSize = UINT32_MAX;  // no size given: to the end of the file
  BankNotes notes(player, file);

  // A tag that the file cuts off fails like a wrong one; behind a whole and right tag, a file
  // that ends anywhere in the header or the comment leaves a bank without records.
  uint8_t magic[8];
  const size_t got = file.Read(magic, sizeof magic);
  if (got < kTagSize || std::memcmp(magic, "NAK", kTagSize) != 0) {
    ShowError(player, "Incorrect data format detected.", "NAK");
    return false;
  }
  uint16_t commentLength = 0;
  if (got != sizeof magic || file.Skip(32) != 32 || !file.ReadU16(commentLength) ||
      file.Skip(commentLength) != commentLength) {
    notes.Add(LoadRepair::kBankHeaderCutOff, LoadRecord::kNone, 0);
    return true;
  }
  uint32_t position = 42u + commentLength;
  if (position >= sectionSize) return true;
  do {
    const uint64_t record = notes.At();
    uint8_t type = 0;
    if (!file.ReadU8(type)) return true;
    position += 1;
    if (type == 0) {
      if (!ReadPaletteRecord(player, file, position, notes, record)) return true;
    } else if (type <= 3) {
      if (!ReadPictureRecord(player, file, position, notes, record)) return true;
    }
    // Types 4 to 255 are records of that one byte.
  } while (position < sectionSize);
  return true;
}

}  // namespace rkora
