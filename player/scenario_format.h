// The byte layout of a scenario file (.rks), described once for the loader
// (player/scenario_loader.cpp with image_bank.cpp, sound_bank.cpp and section_list.cpp), the
// writer (tools/pack/scenario_file.cpp), the tools that take a file apart again
// (scenario_layout.cpp, extract.cpp, pack.cpp) and the tests' writer
// (tests/support/scenario_writer.h). All integers are unsigned and little-endian.
//
// The file
//
//   offset 0     4  the file tag: "RKS" and a zero byte
//   offset 4     4  not examined
//   offset 8     2  script length L
//   offset 10    L  script text; its head (section_list.h) names the sections that follow: an
//                   entry whose extension is "nak" or "NAK" an image bank, "pkn" or "PKN" a
//                   sound bank
//   offset 10+L     the sections in list order, back to back, each a 4-byte size followed by its
//                   data; a size of 0 runs to the end of the file. No directory says where a
//                   section begins: each must be consumed exactly by its reader.
//
// A bank section, offsets from the byte after its size
//
//   0    3  the bank tag: "NAK" (image bank) or "PKN" (sound bank)
//   3   37  not examined: 5 bytes read with the tag, then 32 reserved
//   40      image bank:  2 comment length c, c bytes of comment, then the records
//           sound bank:  the records
//
// The records of a bank lie back to back, each opened by its type byte. A bank reader counts the
// section bytes it has consumed and goes on while that count is below the section size; a record
// that ends past the size is still read whole.
//
//   palette, type 0        0  1  type
//                          1  2  extra length e
//                          3  2  start offset: the first colour index x 3
//                          5  2  colour data length n
//                          7  e  extra bytes, skipped
//                        7+e  n  red, green, blue triples (n / 3 colours)
//   picture, types 1-3     0  1  type (the three are read and drawn alike)
//                          1  2  extra length e
//                          3  2  picture data length n
//                          5  e  extra bytes, then 8 more bytes, all skipped
//                       13+e  n  picture data (codecs/picture_format.h)
//   other types (4-255)    0  1  type: a record of that one byte
//   sound                  0  1  sampleType: 1 or 3 4-bit ADPCM, anything else signed 8-bit PCM
//                          1 18  not examined
//                         19  4  data length n
//                         23  n  sample data
#pragma once

#include <cstdint>
#include <string_view>

namespace rkora::scenario_format {

// The sizes of the integer fields.
inline constexpr uint32_t kU8Size = 1;
inline constexpr uint32_t kU16Size = 2;
inline constexpr uint32_t kU32Size = 4;

// The file header and the script.
inline constexpr std::string_view kFileTag{"RKS\0", 4};  // at offset 0
inline constexpr uint32_t kFileSpareOffset = 4;          // bytes 4 to 7, not examined
inline constexpr uint32_t kFileSpareSize = 4;
inline constexpr uint32_t kFileHeaderSize = 8;
inline constexpr uint32_t kScriptLengthOffset = 8;  // u16
inline constexpr uint32_t kScriptTextOffset = 10;
inline constexpr uint32_t kMaxScriptLength = UINT16_MAX;
inline constexpr std::string_view kScriptMagic = "RKORA";  // the script text's first characters

// The section list's entries: the three characters after an entry's first '.', all in lower or
// all in upper case.
inline constexpr uint32_t kExtensionSize = 3;
inline constexpr std::string_view kImageBankExtension = "nak";
inline constexpr std::string_view kImageBankExtensionUpper = "NAK";
inline constexpr std::string_view kSoundBankExtension = "pkn";
inline constexpr std::string_view kSoundBankExtensionUpper = "PKN";

// The sections.
inline constexpr uint32_t kSectionSizeSize = 4;  // u32 in front of each section's data
inline constexpr uint32_t kSectionToEnd = 0;     // the size that runs to the end of the file

// The bank header, common to both banks. The readers read the tag with the 5 bytes behind it as
// one field, then skip the reserved bytes; the tools keep all 37 bytes behind the tag as they
// are stored.
inline constexpr std::string_view kImageBankTag = "NAK";
inline constexpr std::string_view kSoundBankTag = "PKN";
inline constexpr uint32_t kBankTagSize = 3;
inline constexpr uint32_t kBankTagFieldSize = 8;  // the tag and 5 bytes not examined
inline constexpr uint32_t kBankReservedOffset = 8;
inline constexpr uint32_t kBankReservedSize = 32;
inline constexpr uint32_t kBankSpareOffset = kBankTagSize;  // all the bytes not examined
inline constexpr uint32_t kBankSpareSize = 37;
inline constexpr uint32_t kBankHeaderSize = 40;

// The image bank's comment, between its header and its records.
inline constexpr uint32_t kCommentLengthOffset = 40;  // u16 c
inline constexpr uint32_t kCommentOffset = 42;        // c bytes, then the records
inline constexpr uint32_t kSoundRecordsOffset = kBankHeaderSize;

// Image bank records: the type byte that opens each.
inline constexpr uint32_t kRecordTypeSize = kU8Size;
inline constexpr uint8_t kPaletteType = 0;
inline constexpr uint8_t kFirstPictureType = 1;
inline constexpr uint8_t kLastPictureType = 3;
constexpr bool IsPictureType(uint8_t type) {
  return type >= kFirstPictureType && type <= kLastPictureType;
}

// A palette record's fields, from its type byte on. The start offset counts bytes of a palette of
// colour triples: the first colour index is the offset / kColourSize, rounded down, as the count
// of colours is the data length / kColourSize.
inline constexpr uint32_t kPaletteExtraLengthAt = 1;  // u16 e
inline constexpr uint32_t kPaletteStartOffsetAt = 3;  // u16
inline constexpr uint32_t kPaletteDataLengthAt = 5;   // u16 n
inline constexpr uint32_t kPaletteHeaderSize = 7;     // then e extra bytes and n colour bytes
inline constexpr uint32_t kColourSize = 3;            // red, green, blue

// A picture record's fields, from its type byte on.
inline constexpr uint32_t kPictureExtraLengthAt = 1;  // u16 e
inline constexpr uint32_t kPictureDataLengthAt = 3;   // u16 n
inline constexpr uint32_t kPictureFieldsSize = 5;     // then e extra bytes
inline constexpr uint32_t kPictureSkippedSize = 8;    // behind the extra bytes, never looked at
inline constexpr uint32_t kPictureHeaderSize = 13;    // without the e extra bytes; then n bytes

// A sound record's fields, from its sampleType on.
inline constexpr uint32_t kSampleTypeAt = 0;  // u8
inline constexpr uint32_t kSoundSpareAt = 1;  // not examined
inline constexpr uint32_t kSoundSpareSize = 18;
inline constexpr uint32_t kSoundDataLengthAt = 19;  // u32 n
inline constexpr uint32_t kSoundHeaderSize = 23;    // then n bytes of samples
inline constexpr uint8_t kPcmSampleType = 0;        // any type but the two ADPCM ones
inline constexpr uint8_t kAdpcmSampleType = 1;
inline constexpr uint8_t kAdpcmSampleTypeToo = 3;  // read alike
constexpr bool IsAdpcmSampleType(uint8_t sampleType) {
  return sampleType == kAdpcmSampleType || sampleType == kAdpcmSampleTypeToo;
}

// The most records of each kind a scenario's load keeps: the script numbers them from 0, and the
// player's tables hold this many. Records beyond are read past and dropped.
inline constexpr int kMaxPictures = 1024;
inline constexpr int kMaxPalettes = 256;
inline constexpr int kMaxSounds = 256;

// The fields follow one another without a gap, and the headers end where their last field does.
static_assert(kFileTag.size() == kFileSpareOffset);
static_assert(kFileSpareOffset + kFileSpareSize == kFileHeaderSize);
static_assert(kFileHeaderSize == kScriptLengthOffset);
static_assert(kScriptLengthOffset + kU16Size == kScriptTextOffset);
static_assert(kSectionSizeSize == kU32Size);

static_assert(kImageBankExtension.size() == kExtensionSize);
static_assert(kImageBankExtensionUpper.size() == kExtensionSize);
static_assert(kSoundBankExtension.size() == kExtensionSize);
static_assert(kSoundBankExtensionUpper.size() == kExtensionSize);

static_assert(kImageBankTag.size() == kBankTagSize && kSoundBankTag.size() == kBankTagSize);
static_assert(kBankTagFieldSize == kBankReservedOffset);
static_assert(kBankReservedOffset + kBankReservedSize == kBankHeaderSize);
static_assert(kBankSpareOffset + kBankSpareSize == kBankHeaderSize);
static_assert(kBankHeaderSize == kCommentLengthOffset);
static_assert(kCommentLengthOffset + kU16Size == kCommentOffset);

static_assert(kRecordTypeSize == kPaletteExtraLengthAt);
static_assert(kPaletteExtraLengthAt + kU16Size == kPaletteStartOffsetAt);
static_assert(kPaletteStartOffsetAt + kU16Size == kPaletteDataLengthAt);
static_assert(kPaletteDataLengthAt + kU16Size == kPaletteHeaderSize);

static_assert(kRecordTypeSize == kPictureExtraLengthAt);
static_assert(kPictureExtraLengthAt + kU16Size == kPictureDataLengthAt);
static_assert(kPictureDataLengthAt + kU16Size == kPictureFieldsSize);
static_assert(kPictureFieldsSize + kPictureSkippedSize == kPictureHeaderSize);

static_assert(kSampleTypeAt + kU8Size == kSoundSpareAt);
static_assert(kSoundSpareAt + kSoundSpareSize == kSoundDataLengthAt);
static_assert(kSoundDataLengthAt + kU32Size == kSoundHeaderSize);

static_assert(!IsPictureType(kPaletteType) && !IsAdpcmSampleType(kPcmSampleType));

}  // namespace rkora::scenario_format
