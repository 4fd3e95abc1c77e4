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
#include "player/scenario_format.h"

namespace rkora {

using namespace scenario_format;

// Image bank section: a header with the tag "NAK", a comment, then palette, picture and one-byte
// records back to back (scenario_format.h has the layout).
//
// The running position counts the section bytes consumed, unsigned 32-bit as the format has it;
// a record that ends past the section size is still read whole. What the reader repairs (a
// record the file cuts off, records past a full table, a palette past entry 255) goes into the
// player's load report.

namespace {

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
  const uint64_t declared = uint64_t{kPaletteHeaderSize} + extraLength + dataLength;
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
    auto palette =
        std::make_unique<PaletteData>(startOffset, dataLength / kColourSize, colours.get());
    const int beyond = palette->firstIndex + palette->colourCount - ColourModel::kSize;
    if (beyond > 0) {
      notes.Add(LoadRepair::kPaletteOverflow, kKind, record, static_cast<uint64_t>(beyond));
      notes.SetItem(player.paletteCount);
    }
    player.palettes[player.paletteCount] = std::move(palette);
    ++player.paletteCount;
  }
  position += kPaletteHeaderSize - kRecordTypeSize + extraLength + dataLength;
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
  const uint64_t declared = uint64_t{kPictureHeaderSize} + extraLength + dataLength;
  // The extra bytes and the 8 bytes behind them are skipped, never looked at.
  const uint64_t skipped = uint64_t{extraLength} + kPictureSkippedSize;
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
  position += kPictureHeaderSize - kRecordTypeSize + extraLength + dataLength;
  return true;
}

}  // namespace

bool LoadImageBank(Player& player, uint32_t sectionSize, ByteReader& file) {
  // No size given: to the end of the file.
  if (sectionSize == kSectionToEnd) sectionSize = UINT32_MAX;
  BankNotes notes(player, file);

  // A tag that the file cuts off fails like a wrong one; behind a whole and right tag, a file
  // that ends anywhere in the header or the comment leaves a bank without records.
  uint8_t magic[kBankTagFieldSize];
  const size_t got = file.Read(magic, sizeof magic);
  if (got < kBankTagSize || std::memcmp(magic, kImageBankTag.data(), kBankTagSize) != 0) {
    ShowError(player, "Incorrect data format detected.", "NAK");
    return false;
  }
  uint16_t commentLength = 0;
  if (got != sizeof magic || file.Skip(kBankReservedSize) != kBankReservedSize ||
      !file.ReadU16(commentLength) || file.Skip(commentLength) != commentLength) {
    notes.Add(LoadRepair::kBankHeaderCutOff, LoadRecord::kNone, 0);
    return true;
  }
  uint32_t position = kCommentOffset + commentLength;
  if (position >= sectionSize) return true;
  do {
    const uint64_t record = notes.At();
    uint8_t type = 0;
    if (!file.ReadU8(type)) return true;
    position += kRecordTypeSize;
    if (type == kPaletteType) {
      if (!ReadPaletteRecord(player, file, position, notes, record)) return true;
    } else if (IsPictureType(type)) {
      if (!ReadPictureRecord(player, file, position, notes, record)) return true;
    }
    // Types 4 to 255 are records of that one byte.
  } while (position < sectionSize);
  return true;
}

}  // namespace rkora
