/*
 * Builds scenario files, loads them into a player with virtual devices, and checks the message
 * boxes, script text, tables and load report that result. A file is a header, a script whose list
 * names the banks, and then the bank sections in list order, so a section read too far or not far
 * enough puts the next one out of step. A failed load is judged by its boxes and their order. A
 * load that succeeds after a repair shows no box and leaves a note in the report.
 */
#include "player/scenario_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "tests/player/test_host.h"

namespace rkora::test {
namespace {

using Messages = TestPlayer::Messages;
using namespace scenario_format;

// Each pair is a box's text and then its caption. They are compared exactly, so the wording here
// must stay as the program shows it, grammar included.
const std::pair<std::string, std::string> kNoFile{"Specified file is not exist.", "Error"};
const std::pair<std::string, std::string> kNotRks{"This is not RKS file.", "Error"};
const std::pair<std::string, std::string> kNotKora{"This file is not for R-KORA!", "Error"};
const std::pair<std::string, std::string> kBadNak{"Incorrect data format detected.", "NAK"};
const std::pair<std::string, std::string> kNakFailure{"NAK Load Failure", "load"};
const std::pair<std::string, std::string> kBadPkn{"Incorrect data format detected.", "PKN"};

const Bytes kEndStream = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Taking a view lets a caller pass a length along with a literal, which keeps zero bytes inside
// it. A plain literal would end at its first zero.
Bytes Header(std::string_view bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

TEST(ScenarioLoaderTest, LoadsBanksFindsTheBodyAndBlanksItsComments) {
  ImageBank images;
  images.Palette(30, Bytes(48, 7)).Picture(PictureData(kEndStream));
  SoundBank sounds;
  sounds.Record(1, {0x00, 0x77}).Record(0, {1, 2, 3});
  // The comment `; note: x` is 9 characters and becomes 9 spaces, so later offsets do not move.
  // The colon in `pcm0:t5` becomes a space as well. The text behind the end mark `\` keeps both
  // its comment and its colon.
  const std::string body = "d0 ; note: x\r\npcm0:t5\\ ; kept: too";
  const std::string script = Script({"pics.nak", "noise.pkn", "readme.txt"}, body);
  Scenario scenario(script);
  scenario.Section(images.Build()).Section(sounds.Build());

  TestPlayer t;
  // The tick rate and the wave rate are moved off their defaults first, so the 6000 and 16540
  // checked below can only come from the load.
  t.player->tickRate = 100;
  t.player->host.wave->Open(8000);  // a rate a script had set
  ScenarioReport report;
  ASSERT_TRUE(t.Load(scenario.Build(), &report));
  EXPECT_TRUE(t.messages.shown.empty());

  Player& p = *t.player;
  EXPECT_EQ(p.pictureCount, 1);
  EXPECT_EQ(p.paletteCount, 1);
  EXPECT_EQ(p.palettes[0]->firstIndex, 10);
  EXPECT_EQ(p.palettes[0]->colourCount, 16);
  ASSERT_EQ(p.soundCount, 2);
  // The type 1 record's two bytes become four, two for each byte read; the type 0 record keeps its
  // three.
  EXPECT_EQ(p.sounds[0]->byteLength, 4u);
  EXPECT_EQ(p.sounds[1]->byteLength, 3u);
  EXPECT_EQ(p.tickRate, 6000);
  EXPECT_EQ(t.wave.rate(), 16540u);

  const uint32_t bodyOffset = static_cast<uint32_t>(script.size() - body.size());
  EXPECT_EQ(p.scriptLength, script.size());
  EXPECT_EQ(p.scriptBody, bodyOffset);
  EXPECT_EQ(p.cursor, bodyOffset);
  EXPECT_EQ(t.Text().substr(0, bodyOffset), script.substr(0, bodyOffset));
  EXPECT_EQ(t.Text().substr(bodyOffset), "d0 " + std::string(9, ' ') + "\r\npcm0 t5\\ ; kept: too");
  // The text as the file holds it stays beside it, for debuggers.
  EXPECT_EQ(std::string(p.scriptSource.begin(), p.scriptSource.end()), script);

  EXPECT_EQ(report.headerNumbers, (std::array<int32_t, 2>{1, 0}));
  ASSERT_EQ(report.sections.size(), 3u);
  EXPECT_EQ(report.sections[0].line, "pics.nak");
  EXPECT_EQ(report.sections[0].kind, SectionEntry::Kind::kImageBank);
  EXPECT_EQ(report.sections[0].offset, kScriptTextOffset + script.size());
  EXPECT_EQ(report.sections[1].kind, SectionEntry::Kind::kSoundBank);
  // An entry's offset is that of its size field, so the second section starts one size field and
  // one whole image bank after the first.
  EXPECT_EQ(report.sections[1].offset,
            kScriptTextOffset + script.size() + kSectionSizeSize + images.Build().size());
  EXPECT_EQ(report.sections[1].size, sounds.Build().size());
  EXPECT_EQ(report.sections[2].kind, SectionEntry::Kind::kIgnored);
}

// `name` labels a failure in the test output, and `expected` lists the boxes in the order they
// must appear.
struct FailureCase {
  const char* name;
  Bytes file;
  Messages expected;
};

// The cases follow the load from front to back: file header, script text, magic and header line,
// section list, and then the banks.
std::vector<FailureCase> FailureCases() {
  const std::string good = Script({}, "d0\\");
  std::vector<FailureCase> cases;
  cases.push_back({"header with a non-zero fourth byte",
                   Scenario(good).Build(Header({"RKS\x01\0\0\0\0", 8})),
                   {kNotRks}});
  cases.push_back({"file ends inside the header", Header("RKS"), {kNotRks}});
  cases.push_back({"file ends before the script length", FileHeader(), {kNotRks}});
  Bytes shortText = FileHeader();
  // The length field claims 100 bytes, but only the 11 of the header line follow.
  PutU16(shortText, 100);
  Append(shortText, std::string_view("RKORA 1 0\r\n"));
  cases.push_back({"file ends inside the script text", shortText, {kNotRks}});
  cases.push_back(
      {"magic in lower case", Scenario("rkora 1 0\r\n.\r\n.\r\n.\r\n").Build(), {kNotKora}});
  cases.push_back({"script shorter than the magic", Scenario("RKOR").Build(), {kNotKora}});
  cases.push_back({"header line without a line end", Scenario("RKORA 1 0").Build(), {kNotKora}});
  cases.push_back({"no line begins with '.'", Scenario("RKORA 1 0\r\nd0\r\n").Build(), {kNotKora}});
  cases.push_back({"section list never closed",
                   Scenario("RKORA 1 0\r\n.\r\nnotes.txt\r\n").Build(),
                   {kNotKora}});
  cases.push_back(
      {"entry without a line end", Scenario("RKORA 1 0\r\n.\r\nnotes.txt").Build(), {kNotKora}});
  // A script needs three lines that begin with '.': one ends the free lines, one closes the
  // section list, and one more comes before the body. This script has only two.
  cases.push_back(
      {"second closing line missing", Scenario("RKORA 1 0\r\n.\r\n.\r\nd0\\").Build(), {kNotKora}});
  // A bad image bank shows two boxes, its own and then the load failure, while a bad sound bank
  // shows only its own.
  cases.push_back({"image bank with a wrong header",
                   Scenario(Script({"a.nak"}, "")).Section(ImageBank().Build("NAX")).Build(),
                   {kBadNak, kNakFailure}});
  // The upper-case ending still names an image bank. With no bytes left for it, the outcome is the
  // same as for a wrong tag.
  cases.push_back({"image bank missing from the file",
                   Scenario(Script({"a.NAK"}, "")).Build(),
                   {kBadNak, kNakFailure}});
  cases.push_back({"sound bank with a wrong header",
                   Scenario(Script({"a.pkn"}, "")).Section(SoundBank().Build("PKM")).Build(),
                   {kBadPkn}});
  cases.push_back({"sound bank after a good image bank, cut off in its size field",
                   Scenario(Script({"a.nak", "b.PKN"}, ""))
                       .Section(ImageBank().Picture(PictureData(kEndStream)).Build())
                       .Raw({0x28, 0x00})
                       .Build(),
                   {kBadPkn}});
  return cases;
}

TEST(ScenarioLoaderTest, EachFailureShowsItsMessagesInOrder) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    // A new player for each case keeps the boxes of one case out of the next comparison.
    TestPlayer t;
    EXPECT_FALSE(t.Load(c.file));
    EXPECT_EQ(t.messages.shown, c.expected);
  }
}

TEST(ScenarioLoaderTest, UnopenableFilesFailWithTheMissingFileMessage) {
  TestPlayer t;
  EXPECT_FALSE(LoadScenarioFrom(*t.player, nullptr));
  EXPECT_FALSE(LoadScenario(*t.player, "/nonexistent/rkora/none.rks"));
  // On Linux a directory can be opened for reading and fails only when it is read, so it is a case
  // of its own beside the missing file.
  EXPECT_FALSE(LoadScenario(*t.player, std::filesystem::temp_directory_path().string()));
  EXPECT_EQ(t.messages.shown, (Messages{kNoFile, kNoFile, kNoFile}));
  EXPECT_FALSE(t.player->HasScript());
}

TEST(ScenarioLoaderTest, LoadsFromAFileOnDisk) {
  SoundBank sounds;
  sounds.Record(0, Bytes(1000, 0x10));
  const Bytes file = Scenario(Script({"s.pkn"}, "pcm0\\")).Section(sounds.Build()).Build();
  const auto path = std::filesystem::temp_directory_path() / "rkora_loader_test.rks";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TestPlayer t;
  EXPECT_TRUE(LoadScenario(*t.player, path.string()));
  ASSERT_EQ(t.player->soundCount, 1);
  // The stored byte 0x10 comes out as 0x90, which is 0x10 + 0x80. Sample 999 is the last of the
  // 1000, so this also shows that the record was read to its end.
  EXPECT_EQ(t.player->sounds[0]->Samples()[999], 0x90);
  std::filesystem::remove(path);
}

TEST(ScenarioLoaderTest, HeaderBytesFourToSevenAndTheHeaderNumbersAreNotExamined) {
  TestPlayer t;
  const std::string script =
      "RKORA -2147483648 99999999999 junk\r\nfree: ; line\r\n.7\r\n.\r\n.\r\n";
  ScenarioReport report;
  EXPECT_TRUE(t.Load(Scenario(script).Build(FileHeader("\xFF\x01\x02\x03")), &report));
  EXPECT_EQ(report.headerNumbers[0], INT32_MIN);
  // The second number does not fit in 32 bits and wraps instead of being clamped: 99999999999 - 23
  // * 2^32 = 1215752191.
  EXPECT_EQ(report.headerNumbers[1], static_cast<int32_t>(99999999999 % (1LL << 32)));
  // The free lines are not touched by the comment pass, and the body here is empty.
  EXPECT_EQ(t.Text(), script);
  // With an empty body, the start of the body is the length of the script, one past its last byte.
  EXPECT_EQ(t.player->scriptBody, script.size());
}

TEST(ScenarioLoaderTest, EmptyListTwoImageBanksAndMixedCaseEntries) {
  {
    TestPlayer t;
    // The 16 bytes behind the script belong to no list entry, so they are neither loaded nor
    // treated as an error.
    EXPECT_TRUE(t.Load(Scenario(Script({}, "d0\\")).Raw(Bytes(16, 0xAB)).Build()));
    EXPECT_EQ(t.player->pictureCount + t.player->paletteCount + t.player->soundCount, 0);
  }
  {
    // Records of a second bank are added behind those of the first. The pictures differ in size,
    // 37 and 38 bytes, so the checks can tell their order, and the second palette's start offset 3
    // gives first index 1.
    ImageBank first, second;
    first.Picture(PictureData(kEndStream)).Palette(0, Bytes(6, 1));
    second.Picture(PictureData({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})).Palette(3, Bytes(9, 2));
    TestPlayer t;
    EXPECT_TRUE(t.Load(Scenario(Script({"one.nak", "two.NAK"}, ""))
                           .Section(first.Build())
                           .Section(second.Build())
                           .Build()));
    ASSERT_EQ(t.player->pictureCount, 2);
    EXPECT_EQ(t.player->pictures[0]->size(), 37u);
    EXPECT_EQ(t.player->pictures[1]->size(), 38u);
    ASSERT_EQ(t.player->paletteCount, 2);
    EXPECT_EQ(t.player->palettes[1]->firstIndex, 1);
  }
  {
    // "a.Nak" names nothing and reads nothing: the next size field is the sound bank's.
    SoundBank sounds;
    sounds.Record(0, {1, 2});
    TestPlayer t;
    ScenarioReport report;
    // Only endings wholly in lower or wholly in upper case count. If either mixed-case entry took
    // a size field, c.pkn would be read from the wrong place.
    EXPECT_TRUE(
        t.Load(Scenario(Script({"a.Nak", "b.pKN", "c.pkn"}, "")).Section(sounds.Build()).Build(),
               &report));
    EXPECT_EQ(t.player->pictureCount, 0);
    EXPECT_EQ(t.player->soundCount, 1);
    ASSERT_EQ(report.sections.size(), 3u);
    EXPECT_EQ(report.sections[0].kind, SectionEntry::Kind::kIgnored);
    EXPECT_EQ(report.sections[1].kind, SectionEntry::Kind::kIgnored);
  }
}

TEST(ScenarioLoaderTest, CommentPassStopsAtTheFirstEndMarkOutsideAComment) {
  struct Case {
    std::string body, expected;
  };
  // Blanking keeps the length. In the first case `;c\:d` turns into 5 spaces, and the `\` after
  // `f` then ends the pass, so `;h:i` stays. In the second, the 7 characters before CR LF are
  // blanked, the lone LF and CR among them.
  const Case cases[] = {
      // A '\' inside a comment is blanked with it and does not end the body.
      {"a:b;c\\:d\r\ne:f\\g;h:i", "a b" + std::string(5, ' ') + "\r\ne f\\g;h:i"},
      // A lone LF or CR does not end a comment; only CR LF does.
      {"; x\ny\rz\r\nw", std::string(7, ' ') + "\r\nw"},
      // No end mark: the pass runs to the end of the text, a comment to the end too.
      {"a:b ; c", "a b    "},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    TestPlayer t;
    const std::string script = Script({}, c.body);
    ASSERT_TRUE(t.Load(Scenario(script).Build()));
    EXPECT_EQ(t.Text().substr(t.player->scriptBody), c.expected);
    // The body is the last part of the script, so its start is the script's size less its own,
    // whatever the list before it holds.
    EXPECT_EQ(t.player->scriptBody, script.size() - c.body.size());
  }
}

TEST(ScenarioLoaderTest, EveryLoadReleasesThePreviousScenarioAndStopsItsSound) {
  SoundBank sounds;
  sounds.Record(0, Bytes(500, 0));
  ImageBank images;
  images.Picture(PictureData(kEndStream));
  const Bytes file = Scenario(Script({"i.nak", "s.pkn"}, ""))
                         .Section(images.Build())
                         .Section(sounds.Build())
                         .Build();
  TestPlayer t;
  ASSERT_TRUE(t.Load(file));
  t.player->sounds[0]->Play(true);
  // Marks where the log stood after Play, so that the entry at this index is the first thing the
  // next load does to the device.
  const size_t before = t.wave.log().size();
  // This file fails at its header, but the earlier scenario is gone all the same: a load releases
  // the old one before it knows whether the new one is good.
  EXPECT_FALSE(t.Load(Header("nothing")));
  // The playing clip is stopped before the device is closed and opened again at 16540.
  ASSERT_GE(t.wave.log().size(), before + 3);
  EXPECT_EQ(t.wave.log()[before].op, VirtualWaveDevice::Op::kStop);
  EXPECT_EQ(t.wave.log()[t.wave.log().size() - 2].op, VirtualWaveDevice::Op::kClose);
  EXPECT_EQ(t.wave.log().back().op, VirtualWaveDevice::Op::kOpen);
  EXPECT_EQ(t.wave.PositionBytes(), 0u);
  EXPECT_EQ(t.player->pictureCount + t.player->soundCount, 0);
  EXPECT_FALSE(t.player->HasScript());
  EXPECT_EQ(t.player->scriptLength, 0);
  EXPECT_TRUE(t.player->scriptSource.empty());
}

// Cuts one file at each possible length, so the end falls once inside every field. A prefix must
// either load without a box or fail with boxes from the known set.
TEST(ScenarioLoaderTest, EveryPrefixOfAFileLoadsOrFailsCleanly) {
  ImageBank images;
  images.Palette(3, Bytes(12, 9), {1}).Picture(PictureData(kEndStream), 2, {4, 5}).Raw({7});
  SoundBank sounds;
  sounds.Record(1, {0x12, 0x34}).Record(0, {0x80}).Record(3, {});
  const Bytes file = Scenario(Script({"i.nak", "s.pkn"}, "pcm0 ; x\r\n\\"))
                         .Section(images.Build())
                         .Section(sounds.Build())
                         .Build();
  // kNoFile is left out on purpose: the loader is handed a file each time, so even the empty
  // prefix must fail as a bad file and not as a missing one.
  const std::set<std::pair<std::string, std::string>> known = {kNotRks, kNotKora, kBadNak,
                                                               kNakFailure, kBadPkn};
  for (size_t n = 0; n <= file.size(); ++n) {
    SCOPED_TRACE(n);
    TestPlayer t;
    const Bytes prefix(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
    if (t.Load(prefix)) {
      EXPECT_TRUE(t.messages.shown.empty());
    } else {
      ASSERT_FALSE(t.messages.shown.empty());
      for (const auto& m : t.messages.shown) EXPECT_TRUE(known.count(m)) << m.first;
    }
    // The length field may promise more than the prefix holds, but the player must not report more
    // script bytes than there are bytes in the file.
    EXPECT_LE(t.player->scriptLength, n);
  }
  TestPlayer whole;
  EXPECT_TRUE(whole.Load(file));
  // The third record has no data and still counts as a sound.
  EXPECT_EQ(whole.player->soundCount, 3);
}

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  // Testing `i + 1` drops an odd last digit and avoids `size() - 1`, which would wrap for an empty
  // string.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// A bank whose tag is whole loads as an empty bank wherever the file ends in its header, in
// both readers; what the load repaired is in the load report, with its section and offset.
TEST(ScenarioLoaderTest, RepairsAreReportedWithTheirSectionAndOffset) {
  // `section` is the entry's index in the list, from 0, or -1 for a note about the script itself.
  // An `offset` of 0 means that the offset is not checked.
  struct Case {
    const char* name;
    Bytes file;
    std::vector<LoadRepair> repairs;
    int section;
    uint64_t offset;
  };
  const std::string script = Script({"a.nak", "b.pkn"}, "d0\\");
  const Bytes images = ImageBank().Picture(PictureData(kEndStream)).Build();
  Bytes soundHeaderCut = SoundBank().Build();
  // One byte more than the tag field: the tag is accepted, and the file then ends inside the rest
  // of the header.
  soundHeaderCut.resize(kBankTagFieldSize + 1);
  // The repairs point at different places. A header cut off is reported at the start of the bank,
  // behind its size field, while a size past the end of the file is reported at the size field
  // itself, right after the script.
  const Case cases[] = {
      {"an image bank cut off after its tag (45 bytes)",
       FromHex("524b5300000000001c00524b4f5241203120320d0a2e0d0a612e6e616b0d0a2e0d0a2e0d0a5c0000"
               "00004e414b"),
       {LoadRepair::kBankHeaderCutOff},
       0,
       kScriptTextOffset + 0x1c + kSectionSizeSize},  // behind the script and the section size
      {"a sound bank cut off in its header",
       Scenario(Script({"s.pkn"}, "\\")).Section(soundHeaderCut, 0).Build(),
       {LoadRepair::kBankHeaderCutOff},
       0,
       0},
      {"a section size past the end of the file",
       Scenario(Script({"a.nak"}, "\\\\")).Section(images, 5000).Build(),
       {LoadRepair::kSectionPastEnd},
       0,
       kScriptTextOffset + Script({"a.nak"}, "\\\\").size()},
      {"a body without an end mark",
       Scenario(Script({}, "d0 d1")).Build(),
       {LoadRepair::kNoEndMark},
       -1,
       0},
      {"a clean file",
       Scenario(script).Section(images).Section(SoundBank().Build()).Build(),
       {},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlayer t;
    ASSERT_TRUE(t.Load(c.file));
    EXPECT_TRUE(t.messages.shown.empty());
    const std::vector<LoadNote>& notes = t.player->loadReport.notes;
    // The counts must agree before the loop, since it indexes both lists by the number of notes.
    ASSERT_EQ(notes.size(), c.repairs.size());
    for (size_t i = 0; i < notes.size(); ++i) EXPECT_EQ(notes[i].repair, c.repairs[i]);
    if (notes.empty()) continue;
    EXPECT_EQ(notes[0].section, c.section);
    if (c.offset != 0) {
      EXPECT_EQ(notes[0].offset, c.offset);
    }
    EXPECT_FALSE(DescribeLoadNote(notes[0]).empty());
  }
}

// The same player loads twice. The first body lacks its end mark and leaves one note; the second
// is complete, so a note still present would be left over from the first load.
TEST(ScenarioLoaderTest, ANewLoadStartsANewReport) {
  TestPlayer t;
  ASSERT_TRUE(t.Load(Scenario(Script({}, "d0")).Build()));
  EXPECT_EQ(t.player->loadReport.notes.size(), 1u);
  ASSERT_TRUE(t.Load(Scenario(Script({}, "d0\\")).Build()));
  EXPECT_TRUE(t.player->loadReport.empty());
}

TEST(ScenarioLoaderTest, LengthFieldsThatClaimMoreThanTheFileHoldsAreNotTrusted) {
  {
    Bytes file = FileHeader();
    // The field claims the longest script allowed, while only 14 bytes follow: 11 for the header
    // line and 3 for the '.' line.
    PutU16(file, kMaxScriptLength);
    Append(file, std::string_view("RKORA 1 0\r\n.\r\n"));
    TestPlayer t;
    EXPECT_FALSE(t.Load(file));
    EXPECT_EQ(t.messages.shown, (Messages{kNotRks}));
    EXPECT_EQ(t.player->scriptLength, 14);  // only the bytes that arrived
  }
  {
    // A 4 GB sound record in a file of a few hundred bytes: dropped, and the bank ends there.
    SoundBank sounds;
    sounds.Record(0, {1, 2, 3});
    Bytes huge = {kAdpcmSampleType};
    // The zeros fill the record up to its length field, so that the next four bytes written are
    // the data length.
    huge.resize(kSoundDataLengthAt, 0);
    // The value is so close to 2^32 that a 32-bit sum with the record's other bytes could wrap to
    // a small number: 0xFFFFFFF0 + 16 is 0. Only 10 bytes of data follow it.
    PutU32(huge, 0xFFFFFFF0u);
    huge.resize(huge.size() + 10, 0x55);
    sounds.Raw(huge);
    TestPlayer t;
    EXPECT_TRUE(t.Load(Scenario(Script({"s.pkn"}, "")).Section(sounds.Build()).Build()));
    EXPECT_EQ(t.player->soundCount, 1);
  }
  {
    // A 64 KB picture cut off by the end of the file: dropped, the one before it kept.
    ImageBank images;
    Bytes huge = {kFirstPictureType};
    PutU16(huge, 0);  // extra length
    // The record claims 65535 bytes of picture data, and the resize below leaves 20 behind its
    // header. The load still succeeds, with the picture before it as the only one.
    PutU16(huge, 0xFFFF);
    huge.resize(kPictureHeaderSize + 20, 0);
    images.Picture(PictureData(kEndStream)).Raw(huge);
    TestPlayer t;
    EXPECT_TRUE(t.Load(Scenario(Script({"i.nak"}, "")).Section(images.Build()).Build()));
    EXPECT_EQ(t.player->pictureCount, 1);
  }
}

}  // namespace
}  // namespace rkora::test
