/*
 * Builds sound bank sections in memory, reads them with LoadSoundBank into a player on the virtual
 * platform, and checks the clips, the bytes taken from the file and the notes left in the load
 * report. The section size decides whether another record is started, while the end of the file
 * decides whether a started record can be finished. Dropped records are noted and do not make the
 * read fail; a wrong or incomplete tag does.
 */
#include "player/sound_bank.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codecs/sound_clip.h"
#include "tests/player/test_host.h"

namespace rkora::test {
namespace {

using namespace scenario_format;

// The section is passed without its size field; the size is a separate argument, so a test can
// give one that disagrees with the data.
BankRead ReadBank(Player& player, const Bytes& section, uint32_t size) {
  return ReadBankWith(LoadSoundBank, player, section, size);
}

TEST(SoundBankTest, RecordsDecodeByTheirSampleType) {
  struct Case {
    uint8_t sampleType;
    Bytes data;
    Bytes pcm;
  };
  // Types 1 and 3 give two samples for each data byte. The others listed give one, with the top
  // bit flipped: 0x7F becomes 0xFF and 0x80 becomes 0x00. A record without data still takes a
  // place in the table, as an empty clip.
  const Case cases[] = {
      {1, {0x00, 0x77}, {128, 128, 0x82, 0x86}},
      {3, {0x77}, {0x81, 0x85}},
      {0, {0x00, 0x7F, 0x80, 0xFF}, {0x80, 0xFF, 0x00, 0x7F}},
      {2, {0x01}, {0x81}},
      {4, {0x01}, {0x81}},
      {255, {0x01}, {0x81}},
      {1, {}, {}},
      {0, {}, {}},
  };
  SoundBank bank;
  for (const Case& c : cases) bank.Record(c.sampleType, c.data);
  const Bytes section = bank.Build();
  TestPlayer t;
  const BankRead read = ReadBank(*t.player, section, static_cast<uint32_t>(section.size()));
  EXPECT_TRUE(read.result);
  EXPECT_EQ(read.consumed, section.size());
  ASSERT_EQ(t.player->soundCount, static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const SoundClip& clip = *t.player->sounds[i];
    ASSERT_EQ(clip.byteLength, cases[i].pcm.size());
    EXPECT_EQ(clip.Samples(), cases[i].pcm);
    EXPECT_EQ(clip.device, &t.wave);
  }
}

TEST(SoundBankTest, SectionSizeBoundsTheRecordsButARecordIsReadWhole) {
  SoundBank bank;
  bank.Record(0, Bytes(10, 1)).Record(0, Bytes(5, 2));
  const Bytes section = bank.Build();
  struct Case {
    uint32_t size;
    size_t consumed;
    int clips;
  };
  const uint32_t header = kSoundRecordsOffset;
  const uint32_t firstEnd = header + kSoundHeaderSize + 10;
  // A record is started only if its first byte lies below the size. With header + 1 the first
  // record starts at header and is read whole, and the second, at firstEnd, is not started;
  // firstEnd + 1 lets it in.
  const Case cases[] = {
      {header, header, 0},        // an empty bank
      {12, header, 0},            // smaller than the bank header
      {header + 1, firstEnd, 1},  // the first record past the size: read whole
      {firstEnd, firstEnd, 1},   {firstEnd + 1, section.size(), 2},
      {0, section.size(), 2},  // 0: to the end of the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TestPlayer t;
    const BankRead read = ReadBank(*t.player, section, c.size);
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.consumed, c.consumed);
    EXPECT_EQ(t.player->soundCount, c.clips);
  }
}

TEST(SoundBankTest, WrongHeaderShowsItsBoxAndLeavesTheTable) {
  TestPlayer t;
  SoundBank good;
  good.Record(0, {1});
  // A good bank goes in first, so that the table has a clip which the refused banks could disturb.
  ReadBank(*t.player, good.Build(), 0);
  for (const Bytes& bad : {SoundBank().Build("pkn"), Bytes{'P', 'K'}, Bytes{}}) {
    EXPECT_FALSE(ReadBank(*t.player, bad, 0).result);
  }
  EXPECT_EQ(t.messages.shown, TestPlayer::Messages(3, {"Incorrect data format detected.", "PKN"}));
  EXPECT_EQ(t.player->soundCount, 1);
}

// Every prefix: a whole tag loads, a record the file cuts off is dropped and noted.
TEST(SoundBankTest, FileEndingInsideTheHeaderOrARecordIsNotedAndEndsTheBank) {
  SoundBank bank;
  bank.Record(1, Bytes(4, 0x12)).Record(0, Bytes(6, 0x34));
  const Bytes whole = bank.Build();
  const size_t header = kSoundRecordsOffset;
  const size_t firstEnd = header + kSoundHeaderSize + 4;
  for (size_t n = 0; n <= whole.size(); ++n) {
    SCOPED_TRACE(n);
    TestPlayer t;
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_EQ(ReadBank(*t.player, prefix, 0).result, n >= kBankTagSize);
    // Each comparison adds 0 or 1: no clip before firstEnd, one from there on, two only for the
    // whole bank.
    EXPECT_EQ(t.player->soundCount, (n >= firstEnd) + (n == whole.size()));
    const std::vector<LoadNote>& notes = t.player->loadReport.notes;
    // No note is due where nothing is cut off: the file ends between records, or the tag is too
    // short and the bank is refused.
    if (n < kBankTagSize || n == header || n == firstEnd || n == whole.size()) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    if (n < header) {
      EXPECT_EQ(notes[0].repair, LoadRepair::kBankHeaderCutOff);
      continue;
    }
    const size_t record = n < firstEnd ? header : firstEnd;
    EXPECT_EQ(notes[0].repair, LoadRepair::kRecordCutOff);
    EXPECT_EQ(notes[0].record, LoadRecord::kSound);
    EXPECT_EQ(notes[0].offset, record);
    // The loss runs from the record's first byte to the end of the file, its header included.
    EXPECT_EQ(notes[0].lost, n - record);
    const size_t declared = kSoundHeaderSize + (n < firstEnd ? 4 : 6);
    // The declared size needs the length field, so it is 0 until the record header is complete.
    // One data byte into the first record, lost is the header size + 1 and declared the header
    // size + 4.
    EXPECT_EQ(notes[0].declared, n - record >= kSoundHeaderSize ? declared : 0u);
  }
}

TEST(SoundBankTest, TableNeverOverflowsAndTheFileStaysInStep) {
  SoundBank bank;
  // The first data byte carries the low 8 bits of the record's number, which tells later which
  // record a clip came from.
  for (int i = 0; i < kMaxSounds + 4; ++i) bank.Record(0, {static_cast<uint8_t>(i), 0, 0});
  const Bytes section = bank.Build();
  TestPlayer t;
  const BankRead read = ReadBank(*t.player, section, 0);
  EXPECT_EQ(read.consumed, section.size());
  EXPECT_EQ(t.player->soundCount, kMaxSounds);
  // The last place still holds record kMaxSounds - 1, whose byte is 255; a surplus record written
  // over it would show another value.
  EXPECT_EQ(t.player->sounds[kMaxSounds - 1]->Samples()[0], (255 ^ 0x80));
  ASSERT_EQ(t.player->loadReport.notes.size(), 1u);
  EXPECT_EQ(t.player->loadReport.notes[0].repair, LoadRepair::kTableFull);
  // Here the loss counts records, not bytes: four surplus records share one note.
  EXPECT_EQ(t.player->loadReport.notes[0].lost, 4u);
}

}  // namespace
}  // namespace rkora::test
