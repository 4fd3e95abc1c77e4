// The section list of tricky scripts, as the tools read it (ReadSectionList) and as a load sees
// it (the load's report, which `rks info` and `rks extract` use): the same entries, the same
// body, the same refusals.
#include "player/section_list.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/player/test_host.h"

namespace rkora::test {
namespace {

using Outcome = SectionList::Outcome;
using Entries = std::vector<std::pair<std::string, SectionKind>>;
constexpr SectionKind kImage = SectionKind::kImageBank;
constexpr SectionKind kSound = SectionKind::kSoundBank;
constexpr SectionKind kIgnored = SectionKind::kIgnored;

// One script with everything both readers must report for it. For a refused script, entries still
// holds the lines recognised before the refusal, ignored ones included, and body stays unchecked.
struct Case {
  const char* name;
  std::string script;
  Outcome outcome;
  Entries entries;
  std::string body;                               // kRead: the text from the body's start on
  std::array<int32_t, 2> headerNumbers = {1, 0};  // {0, 0} where there is no magic
};

// Cases that Script() cannot produce are spelled out byte by byte. The kind comes from the three
// characters after the first '.', so "c.b.nak" is judged by "b.n" and ignored, while "a.NAKED" is
// judged by "NAK" and counts as an image bank. An entry without '.' swallows the following line:
// "readme" and "sound.pkn" make one sound entry named "readme".
std::vector<Case> Cases() {
  return {
      {"banks and an ignored entry",
       Script({"pics.nak", "noise.pkn", "readme.txt"}, "d0\\"),
       Outcome::kRead,
       {{"pics.nak", kImage}, {"noise.pkn", kSound}, {"readme.txt", kIgnored}},
       "d0\\"},
      {"only the three characters after the first '.' count, in one case",
       Script({"a.NAKED", "b.pknx", "c.b.nak", "d.Nak", "e.PkN"}, ""),
       Outcome::kRead,
       {{"a.NAKED", kImage},
        {"b.pknx", kSound},
        {"c.b.nak", kIgnored},
        {"d.Nak", kIgnored},
        {"e.PkN", kIgnored}},
       ""},
      {"an entry without '.' takes the extension of the next line",
       "RKORA 1 0\r\n.\r\nreadme\r\nsound.pkn\r\nx.nak\r\n.\r\n.\r\nbody",
       Outcome::kRead,
       {{"readme", kSound}, {"x.nak", kImage}},
       "body"},
      {"a lone LF ends the entry's line but not the entry",
       "RKORA 1 0\r\n.\r\na.nak\nb.pkn\r\n.\r\n.\r\n",
       Outcome::kRead,
       {{"a.nak", kImage}},
       ""},
      {"numbers anywhere on the header lines, closing lines that are not '.'",
       "RKORA x-12 y34 z\r\nfree .line\r\n.5 junk\r\ns.pkn\r\n.end\r\nclosing.\r\nclosed.\r\nb\\",
       Outcome::kRead,
       {{"s.pkn", kSound}},
       "b\\",
       {-12, 34}},
      {"an empty list and an empty body", "RKORA 1 0\r\n.\r\n.\r\n.\r\n", Outcome::kRead, {}, ""},
      {"magic in lower case", "rkora 1 0\r\n.\r\n.\r\n.\r\n", Outcome::kNoMagic, {}, "", {0, 0}},
      {"no line begins with '.'", "RKORA 1 0\r\nd0\r\n", Outcome::kNoListHeader, {}, ""},
      {"list header without a line end", "RKORA 1 0\r\n.", Outcome::kListHeaderUnended, {}, ""},
      {"an entry without '.' runs into the end of the text",
       "RKORA 1 0\r\n.\r\nx.nak\r\nnotes",
       Outcome::kListUnclosed,
       {{"x.nak", kImage}},
       ""},
      {"the last entry has no line end",
       "RKORA 1 0\r\n.\r\nnotes.txt\r\ns.pkn",
       Outcome::kListUnclosed,
       {{"notes.txt", kIgnored}, {"s.pkn", kSound}},
       ""},
      {"an extension cut off by the end of the text",
       "RKORA 1 0\r\n.\r\nx.na",
       Outcome::kListUnclosed,
       {{"x.na", kIgnored}},
       ""},
      {"the second closing line is missing",
       "RKORA 1 0\r\n.\r\na.nak\r\n.\r\n",
       Outcome::kNoClosingLines,
       {{"a.nak", kImage}},
       ""},
  };
}

TEST(SectionListTest, ToolsAndLoaderSeeTheSameSections) {
  // Each bank holds exactly one record, so the player's picture and sound counts equal the number
  // of image and sound banks that were loaded.
  ImageBank images;
  images.Picture(PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  SoundBank sounds;
  sounds.Record(0, {1, 2, 3});
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const SectionList list = ReadSectionList(c.script);
    EXPECT_EQ(list.outcome, c.outcome);
    Entries listed;
    for (const ListedSection& e : list.entries) listed.emplace_back(e.line, e.kind);
    EXPECT_EQ(listed, c.entries);
    EXPECT_EQ(list.headerNumbers, c.headerNumbers);
    // The end offset counts from the start of the script text and is only compared for a list that
    // was read to its end.
    if (c.outcome == Outcome::kRead) {
      EXPECT_EQ(c.script.substr(list.end), c.body);
    }

    // The file holds one bank for each bank entry, in list order.
    Scenario scenario(c.script);
    std::vector<uint64_t> offsets;
    // Sections follow the script text directly. Each expected offset is that of the section's
    // 4-byte size field, not of the bank data behind it.
    uint64_t offset = scenario_format::kScriptTextOffset + c.script.size();
    int imageBanks = 0, soundBanks = 0;
    for (const auto& [line, kind] : c.entries) {
      // An ignored entry has no section in the file, so it must not move the offset. With
      // "pics.nak", "noise.pkn" and "readme.txt" there are two sections, the second starting 4
      // bytes plus the image bank's size after the first.
      if (kind == kIgnored) continue;
      const Bytes bank = kind == kImage ? images.Build() : sounds.Build();
      scenario.Section(bank);
      offsets.push_back(offset);
      offset += scenario_format::kSectionSizeSize + bank.size();
      (kind == kImage ? imageBanks : soundBanks) += 1;
    }
    // A fresh player for each script keeps the counts and messages of one case out of the next.
    TestPlayer t;
    ScenarioReport report;
    const int loaded = t.Load(scenario.Build(), &report);
    Entries reported;
    std::vector<uint64_t> reportedOffsets;
    for (const SectionEntry& e : report.sections) {
      reported.emplace_back(e.line, e.kind);
      // Ignored entries are reported by line and kind, but have no size or offset to compare.
      if (e.kind == kIgnored) continue;
      EXPECT_TRUE(e.sizeRead);
      reportedOffsets.push_back(e.offset);
    }
    EXPECT_EQ(reported, c.entries);
    EXPECT_EQ(reportedOffsets, offsets);
    // The banks before a part of the script that is missing are loaded all the same.
    EXPECT_EQ(t.player->pictureCount, imageBanks);
    EXPECT_EQ(t.player->soundCount, soundBanks);
    EXPECT_EQ(report.headerNumbers, c.headerNumbers);
    if (c.outcome == Outcome::kRead) {
      EXPECT_EQ(loaded, 1);
      EXPECT_TRUE(t.messages.shown.empty());
      // The loader must place the body at the same offset as the tools do, or the two would
      // disagree on where the statements begin.
      EXPECT_EQ(t.player->scriptBody, list.end);
    } else {
      // Every refusal looks the same to the user, whichever outcome the tools give: the load fails
      // with exactly one box, even when banks were already loaded.
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(t.messages.shown,
                (TestPlayer::Messages{{"This file is not for R-KORA!", "Error"}}));
    }
  }
}

}  // namespace
}  // namespace rkora::test
