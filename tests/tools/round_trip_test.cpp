// Extract then pack loses nothing: for every scenario that loads, the rebuilt file's trace equals
// the original's line for line (the load line included), and a well-formed file comes back byte
// for byte.
#include "tests/tools/round_trip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "platform/frame_geometry.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "tests/hostile/hostile_scenarios.h"
#include "tests/support/scenario_writer.h"
#include "tests/tools/tool_fixtures.h"
#include "tools/encode/png_file.h"
#include "tools/pack/manifest.h"

namespace rks {
namespace {

using namespace rkora::scenario_format;
using rkora::test::Bytes;
using rkora::test::FileHeader;
using rkora::test::ImageBank;
using rkora::test::PictureData;
using rkora::test::Scenario;
using rkora::test::Script;
using rkora::test::SoundBank;
using test::ScratchFolder;

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs the round trip on bytes; the failures name `what`.
void ExpectRoundTrip(const std::string& what, const Bytes& bytes, const ScratchFolder& dir,
                     bool sameBytes) {
  WriteBytes(dir / "in.rks", bytes);
  const test::RoundTrip r = test::ExtractThenPack(dir / "in.rks", dir.path());
  ASSERT_TRUE(r.loaded) << what << ": does not load: " << r.original;
  ASSERT_EQ(r.problem, "") << what;
  EXPECT_EQ(r.rebuilt, r.original) << what;
  if (sameBytes) {
    EXPECT_TRUE(r.sameBytes) << what << ": the rebuilt file differs";
  }
}

const std::string kBody = "gmode1 wsize0,0,640,400 pal0 d0 d1,5,5 disp0 pcm0 t2 pal1 disp0 \\";

// A picture that reads the frame buffer: pairs from the row above and from pixels it skipped.
const Bytes kFramePicture =
    PictureData({0xDF, 0xDF, 0xF3, 0x02, 0xD0, 0xD2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
const Bytes kPicture =
    PictureData({0xF2, 0x05, 0x06, 0xEE, 0x12, 0xFB, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

struct Case {
  const char* name;
  Bytes file;
  bool sameBytes = true;  // well-formed: sizes as written, nothing behind the last section
};

std::vector<Case> EdgeCases() {
  std::vector<Case> cases;
  const std::string twoBanks = Script({"pics.nak", "sounds.pkn"}, kBody);
  SoundBank sounds;
  sounds.Record(1, {0x00, 0x77, 0x12, 0xF0}).Record(0, {0x00, 0x7F, 0x80, 0xFF});
  sounds.Record(3, {}).Record(7, {0x40});
  {
    ImageBank images;
    images.Palette(0, {}).Palette(31, Bytes(10, 0x44)).Palette(762, Bytes(30, 0x99));
    images.Picture(kFramePicture).Picture(kPicture, 3, {1, 2, 3}, Bytes(8, 0x5A));
    cases.push_back({"zero colours, an odd start and data, past entry 255, frame-reading picture",
                     Scenario(twoBanks).Section(images.Build()).Section(sounds.Build()).Build()});
  }
  {
    // The comment in code page 932 ("デモ" and a backslash), one that does not decode (a lead
    // byte at the end), reserved bytes and the file header's unexamined bytes.
    ImageBank images, second;
    images.Palette(0, Bytes(48, 7)).Picture(kPicture);
    second.Picture(kPicture, 2);
    Bytes first = images.Build(kImageBankTag, "\x83\x66\x83\x82 \\ \r\n");
    for (size_t i = kBankSpareOffset; i < kBankHeaderSize; ++i) first[i] = uint8_t(i * 11);
    const std::string script = Script({"one.nak", "two.NAK", "snd.pkn"}, kBody);
    cases.push_back(
        {"comments, reserved and header bytes", Scenario(script)
                                                    .Section(first)
                                                    .Section(second.Build("NAKxyz", "ok\x9D"))
                                                    .Section(sounds.Build("PKN!!"))
                                                    .Build(FileHeader("\x12\x34\xFF\x01"))});
  }
  {
    // Sounds before pictures, records of other types between pictures, a last bank that runs to
    // the end of the file, and a script with a bare LF in its body.
    ImageBank images;
    images.Raw({4, 200, 255}).Picture(kPicture).Raw({9}).Picture(kFramePicture).Raw({77});
    const std::string script =
        Script({"snd.pkn", "readme.txt", "pics.nak"}, "d0\nd1 disp0 pcm1 t5 \\");
    cases.push_back({"section order, other records, open end",
                     Scenario(script).Section(sounds.Build()).Section(images.Build(), 0).Build()});
  }
  {
    // More palettes than the table holds: the 257th is dropped by the load.
    ImageBank images;
    for (int i = 0; i < 257; ++i) images.Palette(uint16_t(i), Bytes(3, uint8_t(i)));
    cases.push_back(
        {"a full palette table",
         Scenario(Script({"p.nak"}, "pal256 pal255 disp0 \\")).Section(images.Build()).Build(),
         false});
  }
  {
    // Sizes that do not say where the next section begins, a record cut off by the end of the
    // file, and bytes behind the last section.
    ImageBank images;
    images.Picture(kPicture).Palette(0, Bytes(6, 1));
    const Bytes bank = images.Build(kImageBankTag, "hello");
    Bytes cutRecord = {kAdpcmSampleType};
    cutRecord.resize(kSoundDataLengthAt, 0);
    cutRecord.insert(cutRecord.end(), {200, 0});  // the data length, cut off
    SoundBank cut;
    cut.Record(1, {1, 2, 3}).Raw(cutRecord);
    const std::string script = Script({"i.nak", "a.pkn", "b.pkn"}, kBody);
    cases.push_back({"sizes that do not add up",
                     Scenario(script)
                         .Section(bank, uint32_t(bank.size() - 10))
                         .Section(sounds.Build())
                         .Section(cut.Build(), 0xFFFFFF00u)
                         .Build(),
                     false});
  }
  cases.push_back({"the hostile tests' rich scenario", rkora::test::RichScenario()});
  return cases;
}

TEST(RoundTripTest, EdgeCasesComeBackWithTheSameTrace) {
  ScratchFolder dir;
  for (const Case& c : EdgeCases()) ExpectRoundTrip(c.name, c.file, dir, c.sameBytes);
}

// Every third prefix of a rich file and a single-byte change at every place (to 0x00, to 0xFF or
// by one; the fuzz target goes through many more): whatever of them loads comes back with the same
// trace.
TEST(RoundTripTest, EveryPrefixAndByteChangeThatLoads) {
  ScratchFolder dir;
  const Bytes rich = rkora::test::RichScenario();
  std::vector<std::pair<std::string, Bytes>> variants;
  for (size_t n = 0; n < rich.size(); n += 3) {
    variants.emplace_back("prefix " + std::to_string(n), Bytes(rich.begin(), rich.begin() + n));
  }
  for (size_t i = 0; i < rich.size(); ++i) {
    const uint8_t value = i % 3 == 0 ? 0x00 : i % 3 == 1 ? 0xFF : uint8_t(rich[i] + 1);
    Bytes changed = rich;
    changed[i] = value;
    variants.emplace_back("byte " + std::to_string(i) + " := " + std::to_string(value), changed);
  }
  int loaded = 0;
  for (const auto& [what, bytes] : variants) {
    WriteBytes(dir / "in.rks", bytes);
    const test::RoundTrip r = test::ExtractThenPack(dir / "in.rks", dir.path());
    if (!r.loaded) continue;
    ++loaded;
    ASSERT_EQ(r.problem, "") << what;
    ASSERT_EQ(r.rebuilt, r.original) << what;
  }
  EXPECT_GT(loaded, int(rich.size()) / 3);
}

// Random scenarios: banks of random records in random order, random sizes now and then.
Bytes RandomScenario(std::mt19937& random) {
  auto below = [&random](uint32_t n) { return uint32_t(random() % n); };
  auto bytes = [&](size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(random());
    return b;
  };
  std::vector<std::string> entries;
  std::vector<Bytes> sections;
  const int bankCount = int(below(4));
  for (int b = 0; b < bankCount; ++b) {
    if (below(2) == 0) {
      ImageBank images;
      for (int r = int(below(6)); r > 0; --r) {
        switch (below(3)) {
          case 0:
            // Now and then more than 256 colours' data.
            images.Palette(uint16_t(below(800)), bytes(below(8) == 0 ? 768 + below(60) : below(60)),
                           bytes(below(3)));
            break;
          case 1:
            images.Picture(PictureData(bytes(below(40))),
                           uint8_t(kFirstPictureType + below(kLastPictureType)), bytes(below(3)),
                           bytes(kPictureSkippedSize));
            break;
          default:  // a one-byte record of any other type
            images.Raw({uint8_t(kLastPictureType + 1 + below(255 - kLastPictureType))});
        }
      }
      entries.push_back("p" + std::to_string(b) + ".nak");
      sections.push_back(
          images.Build(kImageBankTag, std::string(below(4), char(0x80 + below(100)))));
    } else {
      SoundBank sounds;
      for (int r = int(below(4)); r > 0; --r) sounds.Record(uint8_t(below(5)), bytes(below(50)));
      entries.push_back("s" + std::to_string(b) + ".pkn");
      sections.push_back(sounds.Build());
    }
  }
  std::string script = "RKORA 1 0\r\n.\r\n";
  for (const std::string& e : entries) script += e + "\r\n";
  script += ".\r\n.\r\npal0 d0 pcm0 disp0 t3 d1 disp0 \\";
  Scenario scenario(script);
  for (const Bytes& s : sections) {
    if (below(5) == 0) {
      scenario.Section(s, below(2) ? 0u : uint32_t(below(uint32_t(s.size()) + 1)));
    } else {
      scenario.Section(s);
    }
  }
  return scenario.Build();
}

// Every generated scenario that loads comes back byte for byte: records as stored (palettes of
// more than 256 colours included), size fields as written, bytes behind the last section.
TEST(RoundTripTest, GeneratedScenariosComeBackByteForByte) {
  ScratchFolder dir;
  for (const unsigned seed : {13u, 14u}) {
    std::mt19937 random(seed);
    for (int n = 0; n < 200; ++n) {
      const Bytes file = RandomScenario(random);
      WriteBytes(dir / "in.rks", file);
      const test::RoundTrip r = test::ExtractThenPack(dir / "in.rks", dir.path());
      if (!r.loaded) continue;
      ASSERT_EQ(r.problem, "") << "seed " << seed << ", scenario " << n;
      ASSERT_EQ(r.rebuilt, r.original) << "seed " << seed << ", scenario " << n;
      EXPECT_TRUE(r.sameBytes) << "seed " << seed << ", scenario " << n;
    }
  }
}

// The loaded tables of a file, for comparing what two files load to.
struct Loaded {
  rkora::RecordingMessages messages;
  rkora::Host host;
  rkora::Player player{host, 0};
  explicit Loaded(const std::string& file) {
    host.messages = &messages;
    EXPECT_TRUE(rkora::LoadScenario(player, file)) << file;
  }
  Bytes Picture(int i) const {
    const rkora::Picture& p = *player.pictures[size_t(i)];
    return Bytes(p.data(), p.data() + p.size());
  }
  Bytes Sound(int i) const {
    const rkora::SoundClip& c = *player.sounds[size_t(i)];
    return c.Samples();
  }
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Pack reuses a stored record only while the entry's file and keys are as extract wrote them:
// an edited picture is encoded from its PNG, a palette whose key changed from its colours, a
// changed comment is stored in code page 932, and everything else keeps its stored bytes.
TEST(RoundTripTest, EditedEntriesAreEncodedAfreshAndTheRestStaysStored) {
  ScratchFolder dir;
  ImageBank images;
  images.Palette(48, {10, 20, 30, 40, 50, 60}).Palette(0, {});
  images.Picture(kPicture).Picture(kFramePicture);
  SoundBank sounds;
  sounds.Record(1, {0x00, 0x77, 0x12, 0xF0, 0x3C});
  WriteBytes(dir / "in.rks", Scenario(Script({"p.nak", "s.pkn"}, kBody))
                                 .Section(images.Build(kImageBankTag, "\x83\x66\x83\x82"))
                                 .Section(sounds.Build())
                                 .Build());
  ExtractReport extracted;
  std::string error;
  ASSERT_EQ(ExtractScenario(dir / "in.rks", dir / "x", {}, extracted, error), ExtractResult::kDone)
      << error;
  PngImage png;
  ASSERT_TRUE(ReadPng(dir / "x/picture_0000.png", png, error)) << error;
  ASSERT_TRUE(png.indexed);
  png.indices[0] = uint8_t(png.indices[0] == 40 ? 41 : 40);
  ASSERT_TRUE(WriteIndexedPng(dir / "x/picture_0000.png", png.width, png.height, png.indices,
                              png.palette, png.paletteAlpha, error))
      << error;
  std::string manifest = test::FileBytes(dir / "x/manifest.json");
  manifest = Replaced(manifest, "\"first\": 16", "\"first\": 17");
  manifest = Replaced(manifest, "\"comment\": \"\u30c7\u30e2\"", "\"comment\": \"\u30c7\u30e2!\"");
  test::WriteText(dir / "x/manifest.json", manifest);
  PackReport report;
  ASSERT_TRUE(PackScenario(dir / "x/manifest.json", dir / "p.rks", PackOptions{}, report, error))
      << error;
  EXPECT_FALSE(report.pictures[0].reused);
  EXPECT_TRUE(report.pictures[1].reused);
  EXPECT_TRUE(report.sounds[0].reused);

  const Loaded before(dir / "in.rks"), after(dir / "p.rks");
  EXPECT_NE(after.Picture(0), before.Picture(0));
  std::vector<uint8_t> frame(rkora::kFrameBytes, 0);
  after.player.pictures[0]->Draw(0, frame.data());
  EXPECT_EQ(frame[0], png.indices[0]);  // the edited pixel (the picture is not cropped)
  EXPECT_EQ(after.Picture(1), before.Picture(1));
  EXPECT_EQ(after.player.palettes[0]->firstIndex, 17);
  EXPECT_EQ(after.player.palettes[1]->colourCount, 0);
  EXPECT_EQ(after.Sound(0), before.Sound(0));
  ASSERT_EQ(ExtractScenario(dir / "p.rks", dir / "y", {}, extracted, error), ExtractResult::kDone);
  Manifest again;
  ASSERT_TRUE(ReadManifest(dir / "y/manifest.json", again, error)) << error;
  EXPECT_EQ(again.banks->front().comment, "\x83\x66\x83\x82!");
}

#ifdef DEMO_SCENARIO
TEST(RoundTripTest, TheDemoComesBackByteForByte) {
  ScratchFolder dir;
  const test::RoundTrip r = test::ExtractThenPack(DEMO_SCENARIO, dir.path());
  ASSERT_TRUE(r.loaded);
  ASSERT_EQ(r.problem, "");
  EXPECT_EQ(r.rebuilt, r.original);
  EXPECT_TRUE(r.sameBytes);
}
#endif

}  // namespace
}  // namespace rks
