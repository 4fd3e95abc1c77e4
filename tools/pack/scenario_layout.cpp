/*
 * Walks the image and sound banks of a scenario file and notes where each record lies.
 * ReadScenarioLayout takes the section entries in order, starts a Cursor behind each size field
 * and lets a bank walker fill in header, comment and records, with table counts that run on from
 * bank to bank. From the last bank it then works out where the content that pack would write ends.
 */
#include "tools/pack/scenario_layout.h"

#include <algorithm>

#include "player/scenario_format.h"

namespace rks {

using namespace rkora::scenario_format;

namespace {

// A forward reader over the file that, like the loader's, never hands out bytes that are not
// there.
class Cursor {
 public:
  // Clamping keeps at_ within the bytes, which Remaining needs so that its subtraction cannot
  // wrap.
  Cursor(std::string_view bytes, size_t at) : bytes_(bytes), at_(std::min(at, bytes.size())) {}
  size_t at() const { return at_; }
  size_t Remaining() const { return bytes_.size() - at_; }
  // A skip too far moves to the end, while a failed field read leaves position and value as they
  // were; both affect the end recorded for a cut-off bank.
  bool Skip(size_t n) {
    if (n > Remaining()) {
      at_ = bytes_.size();
      return false;
    }
    at_ += n;
    return true;
  }
  bool U8(uint32_t& v) { return Field(1, v); }
  bool U16(uint32_t& v) { return Field(2, v); }
  bool U32(uint32_t& v) { return Field(4, v); }
  std::string Take(size_t n) {
    const std::string taken(bytes_.substr(at_, std::min(n, Remaining())));
    at_ += taken.size();
    return taken;
  }

 private:
  bool Field(size_t size, uint32_t& v) {
    if (size > Remaining()) return false;
    v = 0;
    for (size_t i = 0; i < size; ++i) v |= uint32_t(uint8_t(bytes_[at_ + i])) << (8 * i);
    at_ += size;
    return true;
  }
  std::string_view bytes_;
  size_t at_;
};

// Bytes past the end count as zero: 34 12 reads as 0x1234, a lone 34 as 0x34.
uint32_t Field(std::string_view bytes, size_t at, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size && at + i < bytes.size(); ++i) {
    v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  }
  return v;
}

// The counts of the tables so far: records behind a full table are dropped.
struct TableCounts {
  size_t palettes = 0, pictures = 0, sounds = 0;
};

void WalkImageBank(Cursor& file, uint32_t size, LayoutBank& bank, TableCounts& counts) {
  if (size == kSectionToEnd) size = UINT32_MAX;
  file.Skip(kBankTagSize);
  bank.header = file.Take(kBankSpareSize);
  uint32_t commentLength = 0;
  if (bank.header.size() != kBankSpareSize || !file.U16(commentLength)) return;
  bank.comment = file.Take(commentLength);
  if (bank.comment.size() != commentLength) return;
  // Counted from the start of the section's data, to compare with its size field. Only a record's
  // start is tested, so one that begins within the size may run past it, as far as the file's end.
  uint32_t position = kCommentOffset + commentLength;
  if (position >= size) return;
  do {
    const size_t start = file.at();
    uint32_t type = 0;
    if (!file.U8(type)) return;
    position += kRecordTypeSize;
    if (type != kPaletteType && !IsPictureType(uint8_t(type))) {
      // A run of them is one layout record: a bank may hold millions.
      if (!bank.records.empty() && bank.records.back().kind == LayoutRecord::Kind::kOther &&
          bank.records.back().offset + bank.records.back().length == start) {
        bank.records.back().length += kRecordTypeSize;
      } else {
        bank.records.push_back({LayoutRecord::Kind::kOther, start, kRecordTypeSize});
      }
      // In a do-while this jumps to the position test, so the next byte is tried as a type unless
      // the size is used up.
      continue;
    }
    const bool palette = type == kPaletteType;
    uint32_t extra = 0, a = 0, b = 0;
    if (palette ? !(file.U16(extra) && file.U16(a) && file.U16(b))
                : !(file.U16(extra) && file.U16(b))) {
      return;
    }
    const size_t skipped = palette ? extra : extra + kPictureSkippedSize;
    // A record cut off by the file's end is not listed, and the walk stops there.
    if (!file.Skip(skipped) || b > file.Remaining()) return;
    file.Skip(b);
    size_t& count = palette ? counts.palettes : counts.pictures;
    // When the table is full the record is left out, but cursor and position still move past it so
    // that later records are found.
    if (count < (palette ? size_t(kMaxPalettes) : size_t(kMaxPictures))) {
      bank.records.push_back({palette ? LayoutRecord::Kind::kPalette : LayoutRecord::Kind::kPicture,
                              start, file.at() - start});
      ++count;
    }
    // The type byte was counted above: a palette with no extra bytes and 48 colour bytes adds 6 +
    // 48 here, 55 in all.
    position += (palette ? kPaletteHeaderSize : kPictureHeaderSize) - kRecordTypeSize + extra + b;
  } while (position < size);
}

void WalkSoundBank(Cursor& file, uint32_t size, LayoutBank& bank, TableCounts& counts) {
  if (size == kSectionToEnd) size = UINT32_MAX;
  file.Skip(kBankTagSize);
  bank.header = file.Take(kBankSpareSize);
  if (bank.header.size() != kBankSpareSize) return;
  uint32_t used = kSoundRecordsOffset;
  if (size <= used) return;
  do {
    const size_t start = file.at();
    uint32_t type = 0, length = 0;
    if (!file.U8(type) || !file.Skip(kSoundSpareSize) || !file.U32(length) ||
        length > file.Remaining()) {
      return;
    }
    // The length was checked against the remaining bytes above, so this skip cannot fail.
    file.Skip(length);
    if (counts.sounds < size_t(kMaxSounds)) {
      bank.records.push_back({LayoutRecord::Kind::kSound, start, file.at() - start});
      ++counts.sounds;
    }
    used += kSoundHeaderSize + length;
  } while (used < size);
}

}  // namespace

ScenarioLayout ReadScenarioLayout(std::string_view file,
                                  const std::vector<rkora::SectionEntry>& sections) {
  ScenarioLayout layout;
  // substr throws when its start lies past the end, hence the min for short files.
  layout.fileHeader =
      std::string(file.substr(std::min<size_t>(kFileSpareOffset, file.size()), kFileSpareSize));
  TableCounts counts;
  // The script's end, then each bank's: where the next thing the load reads begins.
  size_t next = file.size() >= kScriptTextOffset
                    ? kScriptTextOffset + Field(file, kScriptLengthOffset, kU16Size)
                    : file.size();
  bool contiguous = true;
  for (const rkora::SectionEntry& section : sections) {
    if (section.kind == rkora::SectionKind::kIgnored) continue;
    if (!section.sizeRead) {
      contiguous = false;
      continue;
    }
    // An ignored section does not move next, so a bank behind one that takes up bytes fails this
    // test.
    contiguous = contiguous && section.offset == next;
    LayoutBank bank;
    bank.image = section.kind == rkora::SectionKind::kImageBank;
    bank.entry = section.line;
    bank.sizeField = section.size;
    Cursor cursor(file, size_t(section.offset) + kSectionSizeSize);
    bank.dataOffset = cursor.at();
    if (bank.image) {
      WalkImageBank(cursor, section.size, bank, counts);
    } else {
      WalkSoundBank(cursor, section.size, bank, counts);
    }
    bank.end = cursor.at();
    next = bank.end;
    layout.banks.push_back(std::move(bank));
  }
  // Stays 0 when script and banks do not adjoin, a section's size was not read, or the file ends
  // inside the last bank's header or comment length.
  layout.end = 0;
  if (!contiguous) return layout;
  if (layout.banks.empty()) {
    layout.end = std::min(next, file.size());
    return layout;
  }
  // Pack writes the last bank as its header, its comment and the records kept, back to back;
  // what follows them in the file (a record cut off or dropped included) lies behind.
  const LayoutBank& last = layout.banks.back();
  const size_t head = last.image ? kCommentOffset + last.comment.size() : kSoundRecordsOffset;
  const bool whole =
      last.header.size() == kBankSpareSize && (!last.image || last.dataOffset + head <= last.end);
  if (!whole) return layout;
  // If the last kept record ends at 5000 and a dropped one runs on to 5600, bank.end is 5600 but
  // layout.end is 5000.
  layout.end = last.records.empty() ? last.dataOffset + head
                                    : last.records.back().offset + last.records.back().length;
  return layout;
}

}  // namespace rks
