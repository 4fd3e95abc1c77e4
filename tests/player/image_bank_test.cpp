#include "player/image_bank.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "tests/player/test_host.h"

namespace rkora::test {
namespace {

using namespace scenario_format;

const Bytes kEndStream = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Reads `section` (with `size` as its size field) followed by a marker byte, and checks that
// the bank leaves the file right before the marker.
BankRead ReadBank(Player& player, const Bytes& section, uint32_t size) {
  return ReadBankWith(LoadImageBank, player, section, size);
}

Bytes Colours(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

TEST(ImageBankTest, PaletteRecordsGiveFirstIndexAndColourCount) {
  struct Case {
    uint16_t startOffset;
    size_t dataLength;
    int firstIndex, colourCount;
  };
  const Case cases[] = {
      {30, 48, 10, 16}, {31, 48, 10, 16},  // rounded down
      {0, 800, 0, 256},                    // capped at 256, all 800 bytes consumed
      {0, 10, 0, 3},                       // the odd byte consumed too
      {0, 2, 0, 0},     {765, 6, 255, 2},  // reaches past entry 255: stored as read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataLength);
    TestPlayer t;
    ImageBank bank;
    bank.Palette(c.startOffset, Colours(c.dataLength), {0xAA, 0xBB});
    const Bytes section = bank.Build();
    const BankRead read = ReadBank(*t.player, section, 0);
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.consumed, section.size());
    ASSERT_EQ(t.player->paletteCount, 1);
    const PaletteData& p = *t.player->palettes[0];
    EXPECT_EQ(p.firstIndex, c.firstIndex);
    EXPECT_EQ(p.colourCount, c.colourCount);
    if (c.colourCount > 0) {
      EXPECT_EQ(0, std::memcmp(p.colours.get(), Colours(c.dataLength).data(),
                               static_cast<size_t>(c.colourCount) * 3));
    }
  }
}

TEST(ImageBankTest, PictureTypesOneToThreeAreReadAlikeAndSkipTheirEightBytes) {
  const Bytes data = PictureData({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  ImageBank bank;
  bank.Picture(data, 1, {}, Bytes(8, 0x00))
      .Picture(data, 2, {1, 2, 3}, Bytes(8, 0xFF))
      .Picture(data, 3, Bytes(300, 9), Bytes(8, 0x42));
  TestPlayer t;
  const Bytes section = bank.Build(kImageBankTag, "a comment");
  EXPECT_EQ(ReadBank(*t.player, section, 0).consumed, section.size());
  ASSERT_EQ(t.player->pictureCount, 3);
  for (int i = 0; i < 3; ++i) {
    const Picture& p = *t.player->pictures[i];
    ASSERT_EQ(p.size(), data.size());
    EXPECT_EQ(0, std::memcmp(p.data(), data.data(), data.size()));
  }
}

TEST(ImageBankTest, SectionSizeBoundsTheRecordsButARecordIsReadWhole) {
  ImageBank bank;
  bank.Raw({4, 200, 255}).Palette(0, Colours(30)).Picture(PictureData(kEndStream));
  const Bytes section = bank.Build(kImageBankTag, "c");
  const uint32_t header = kCommentOffset + 1;
  struct Case {
    uint32_t size;
    size_t consumed;
    int palettes, pictures;
  };
  const size_t paletteEnd = header + 3 + kPaletteHeaderSize + 30;
  const Case cases[] = {
      {header, header, 0, 0},          // no records
      {header + 2, header + 2, 0, 0},  // two one-byte records of types 4 and 200
      {header + 3, header + 3, 0, 0},
      {header + 4, paletteEnd, 1, 0},  // the palette ends past the size: read whole
      {static_cast<uint32_t>(paletteEnd), paletteEnd, 1, 0},
      {0, section.size(), 1, 1},  // 0: to the end of the file
      {1, header, 0, 0},          // smaller than the header: nothing more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TestPlayer t;
    const BankRead read = ReadBank(*t.player, section, c.size);
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.consumed, c.consumed);
    EXPECT_EQ(t.player->paletteCount, c.palettes);
    EXPECT_EQ(t.player->pictureCount, c.pictures);
  }
}

TEST(ImageBankTest, WrongHeaderShowsItsBoxAndKeepsEarlierRecords) {
  TestPlayer t;
  ImageBank good;
  good.Picture(PictureData(kEndStream));
  ReadBank(*t.player, good.Build(), 0);
  // A tag that the file cuts off is as wrong as a wrong one.
  for (const Bytes& bad : {ImageBank().Build("nak"), Bytes{'N', 'A'}, Bytes{}}) {
    EXPECT_FALSE(ReadBank(*t.player, bad, 0).result);
  }
  EXPECT_EQ(t.messages.shown, TestPlayer::Messages(3, {"Incorrect data format detected.", "NAK"}));
  EXPECT_EQ(t.player->pictureCount, 1);
}

// Every prefix of a bank: a whole tag loads (empty while the file ends inside the header or the
// comment), a record the file cuts off is dropped, and each repair is in the load report.
TEST(ImageBankTest, FileEndingInsideTheHeaderOrARecordIsNotedAndEndsTheBank) {
  ImageBank bank;
  bank.Palette(0, Colours(9)).Picture(PictureData(kEndStream), 1, {1, 2}).Palette(6, Colours(30));
  const Bytes whole = bank.Build(kImageBankTag, "c");
  const size_t recordsStart = kCommentOffset + 1;
  const size_t firstEnd = recordsStart + kPaletteHeaderSize + 9;
  const size_t secondEnd = firstEnd + kPictureHeaderSize + 2 + PictureData(kEndStream).size();
  for (size_t n = 0; n <= whole.size(); ++n) {
    SCOPED_TRACE(n);
    TestPlayer t;
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    const BankRead read = ReadBank(*t.player, prefix, 0);
    EXPECT_EQ(read.result, n >= kBankTagSize);
    EXPECT_EQ(read.consumed, n);
    EXPECT_EQ(t.player->paletteCount, (n >= firstEnd) + (n == whole.size()));
    EXPECT_EQ(t.player->pictureCount, n >= secondEnd ? 1 : 0);

    const std::vector<LoadNote>& notes = t.player->loadReport.notes;
    const bool boundary = n == recordsStart || n == firstEnd || n == secondEnd || n == whole.size();
    if (n < kBankTagSize || boundary) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    if (n < recordsStart) {
      EXPECT_EQ(notes[0].repair, LoadRepair::kBankHeaderCutOff);
      continue;
    }
    EXPECT_EQ(notes[0].repair, LoadRepair::kRecordCutOff);
    const size_t record = n < firstEnd ? recordsStart : n < secondEnd ? firstEnd : secondEnd;
    const size_t recordEnd = n < firstEnd ? firstEnd : n < secondEnd ? secondEnd : whole.size();
    EXPECT_EQ(notes[0].record,
              n >= firstEnd && n < secondEnd ? LoadRecord::kPicture : LoadRecord::kPalette);
    EXPECT_EQ(notes[0].offset, record);
    EXPECT_EQ(notes[0].lost, n - record);
    // Until the length fields are whole, the record's size is not known.
    const size_t lengthsEnd =
        notes[0].record == LoadRecord::kPalette ? kPaletteHeaderSize : kPictureFieldsSize;
    EXPECT_EQ(notes[0].declared, n - record >= lengthsEnd ? recordEnd - record : 0);
  }
}

TEST(ImageBankTest, PalettesPastEntry255AreNoted) {
  ImageBank bank;
  bank.Palette(3 * 250, Colours(3 * 6)).Palette(3 * 250, Colours(3 * 10));
  TestPlayer t;
  ReadBank(*t.player, bank.Build(), 0);
  const std::vector<LoadNote>& notes = t.player->loadReport.notes;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].repair, LoadRepair::kPaletteOverflow);
  EXPECT_EQ(notes[0].item, 1);
  EXPECT_EQ(notes[0].lost, 4u);
  EXPECT_EQ(notes[0].offset, kCommentOffset + kPaletteHeaderSize + 3 * 6);
}

TEST(ImageBankTest, TablesNeverOverflowAndTheFileStaysInStep) {
  ImageBank bank;
  for (int i = 0; i < kMaxPictures + 6; ++i) bank.Picture(PictureData({static_cast<uint8_t>(i)}));
  for (int i = 0; i < kMaxPalettes + 6; ++i) {
    bank.Palette(static_cast<uint16_t>(3 * (i % 256)), Colours(3));
  }
  bank.Palette(0, Colours(6));
  const Bytes section = bank.Build();
  TestPlayer t;
  const BankRead read = ReadBank(*t.player, section, 0);
  EXPECT_TRUE(read.result);
  EXPECT_EQ(read.consumed, section.size());
  EXPECT_EQ(t.player->pictureCount, kMaxPictures);
  EXPECT_EQ(t.player->paletteCount, kMaxPalettes);
  // One note for each table, counting what it dropped.
  const std::vector<LoadNote>& notes = t.player->loadReport.notes;
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].repair, LoadRepair::kTableFull);
  EXPECT_EQ(notes[0].record, LoadRecord::kPicture);
  EXPECT_EQ(notes[0].lost, 6u);
  EXPECT_EQ(notes[1].record, LoadRecord::kPalette);
  EXPECT_EQ(notes[1].lost, 7u);
  EXPECT_EQ(t.player->pictures[kMaxPictures - 1]->data()[32], static_cast<uint8_t>(1023));
  // A second bank still finds the tables full and reads past its records.
  EXPECT_EQ(ReadBank(*t.player, section, 0).consumed, section.size());
  EXPECT_EQ(t.player->pictureCount, kMaxPictures);
}

}  // namespace
}  // namespace rkora::test
