// Pack a scenario from files, load it, extract it, and pack it again.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "platform/frame_geometry.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "tests/support/scenario_writer.h"
#include "tests/tools/tool_fixtures.h"
#include "tools/encode/adpcm_encoder.h"
#include "tools/encode/audio_file.h"
#include "tools/encode/gimp_palette.h"
#include "tools/encode/indexed_image.h"
#include "tools/encode/png_file.h"
#include "tools/pack/extract.h"
#include "tools/pack/manifest.h"
#include "tools/pack/pack.h"

namespace rks {
namespace {

using test::ScratchFolder;

// WriteIndexed gives this entry alpha 0, so no opaque fixture pixel may use it: one with index 250
// would be read as see-through.
constexpr uint8_t kClear = 250;  // the fixtures' transparent palette entry

// What one manifest picture must look like. Coordinates are those of the frame, so an offset set
// in the manifest appears here as an undrawn margin.
struct Source {
  std::string file;
  IndexedImage image;  // as the picture should draw it, at its offset
};

// Red and green follow the index and blue runs against it: entry 16 is (16, 16, 239). That is not
// the colour the scenarios have there, which the warning test below relies on. Tests of pixels
// compare indices, so these colours do not affect them.
std::vector<RgbColour> GreyPalette() {
  std::vector<RgbColour> p;
  for (int i = 0; i < 256; ++i) p.push_back({uint8_t(i), uint8_t(i), uint8_t(255 - i)});
  return p;
}

// Turns the image's opaque mask into the PNG's form, one palette entry with alpha 0. A failed
// ASSERT returns from this helper alone, and the calling test goes on with the failure recorded.
void WriteIndexed(const std::string& path, const IndexedImage& image) {
  std::vector<uint8_t> indices = image.pixels, alpha(256, 255);
  alpha[kClear] = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (!image.opaque[i]) indices[i] = kClear;
  }
  std::string error;
  ASSERT_TRUE(
      WriteIndexedPng(path, image.width, image.height, indices, GreyPalette(), alpha, error))
      << error;
}

// Colour number c is index 100 + c in the fixture, because the manifest's palette "four" lists the
// same four colours from index 100. Change both together.
const std::vector<RgbColour> kFour = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {240, 240, 0}};
// Written to p.gpl, whose palette begins at index 16, so these are entries 16, 17 and 18.
const std::vector<RgbColour> kGpl = {{0, 10, 20}, {255, 1, 2}, {128, 64, 32}};

// The fixture: a folder with a script, pictures of several kinds, palettes and sounds.
class PackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // LF line ends: pack stores them as CR LF.
    test::WriteText(dir / "script.txt", "RKORA 1 0\nfree line\n.\nt.nak\nt.pkn\n.\n.\nt10 \\\n");

    IndexedImage sprite(37, 23);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        // Indices run from 1 to 40, clear of both backgrounds the draw test uses, 0 and 0xC3, so a
        // pixel left undrawn shows. At (4, 2) the index is (1 + 14) % 40 + 1 = 16.
        sprite.Set(x, y, uint8_t((x / 3 + y * 7) % 40 + 1));
        if ((x * y) % 7 == 3 || (x + y) % 11 == 0) sprite.Clear(x, y);
      }
    IndexedImage wide(640, 30);
    // As wide as the frame, in bands of 16 equal pixels that move two pixels left with each row.
    // At (100, 10) the index is 60 + 120 / 16 = 67.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 640; ++x) wide.Set(x, y, uint8_t(60 + (x + 2 * y) / 16 % 50));
    IndexedImage shifted(12, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) shifted.Set(x, y, uint8_t(x == y ? 7 : 9));
    WriteIndexed(dir / "sprite.png", sprite);
    WriteIndexed(dir / "wide.png", wide);
    WriteIndexed(dir / "shifted.png", shifted);

    // True colour, in the colours of the inline palette, with see-through pixels.
    IndexedImage photo(20, 10);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        // Blocks of 5 x 5 pixels: (7, 6) has colour (1 + 1) % 4 = 2, expected as index 102.
        const int c = (x / 5 + y / 5) % 4;
        // Five pixels of row 5, x from 3 to 7, get alpha 0 but keep their red, green and blue, so
        // it is the alpha that must make them see-through.
        const bool see = y == 5 && x > 2 && x < 8;
        rgba.insert(rgba.end(),
                    {kFour[c].red, kFour[c].green, kFour[c].blue, uint8_t(see ? 0 : 255)});
        photo.Set(x, y, uint8_t(100 + c));
        if (see) photo.Clear(x, y);
      }
    std::string error;
    ASSERT_TRUE(WriteRgbaPng(dir / "photo.png", 20, 10, rgba.data(), error)) << error;
    ASSERT_TRUE(WriteGimpPalette(dir / "p.gpl", "fixture", kGpl, 0, error)) << error;

    // The expected picture with the manifest's offset worked in, 17 x 12 pixels: (0, 0) of the
    // file lies at (5, 3), and the margin counts as undrawn.
    IndexedImage shiftedAt(12 + 5, 9 + 3);
    std::fill(shiftedAt.opaque.begin(), shiftedAt.opaque.end(), 0);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) shiftedAt.Set(x + 5, y + 3, shifted.At(x, y));
    // In the order of the manifest's "pictures". The tests pair sources[i] with the player's
    // picture i, and one of them takes photo.png as sources[2].
    sources = {{"sprite.png", sprite},
               {"wide.png", wide},
               {"photo.png", photo},
               {"shifted.png", shiftedAt}};

    // 37 is odd, so each run of 256 samples holds every byte value once. The rate of 16540 is the
    // player's own, which lets the PCM pass through without resampling and be compared byte for
    // byte.
    for (int i = 0; i < 3000; ++i) pcm.push_back(uint8_t((i * 37) % 256));
    ASSERT_TRUE(WriteUnsigned8Wav(dir / "pcm.wav", pcm, 16540, error)) << error;
    std::vector<float> stereo;
    // Half a second of 300 Hz with the same value in both channels, so mixing to mono keeps the
    // level.
    for (int i = 0; i < 22050; ++i) {
      const float s = float(0.5 * std::sin(2 * std::numbers::pi * 300 * i / 44100.0));
      stereo.insert(stereo.end(), {s, s});
    }
    test::WriteWav16(dir / "tone.wav", 44100, 2, stereo);

    // Covers the alternative spellings: colours as hex strings and as number lists, a palette
    // inline and from a file, entries as bare names and as objects. The file names are taken from
    // the manifest's own folder.
    test::WriteText(dir / "manifest.json", R"({
      "script": "script.txt",
      "comment": "fixture",
      "palettes": [
        {"name": "four", "first": 100, "colours": ["#c80a0a", [10, 200, 10], "#0a0ac8", "#f0f000"]},
        {"file": "p.gpl", "first": 16, "compensate_red": true}
      ],
      "pictures": ["sprite.png", "wide.png", {"file": "photo.png", "palette": "four"},
                   {"file": "shifted.png", "at": [5, 3]}],
      "sounds": [{"file": "pcm.wav", "encoding": "pcm"}, "tone.wav"]
    })");
  }

  // Loads a scenario into a player of its own.
  struct Loaded {
    // Members are destroyed in reverse order: the player goes first, while the host it was built
    // with and the messages that host points to still exist.
    rkora::RecordingMessages messages;
    rkora::Host host;
    std::unique_ptr<rkora::Player> player;
  };
  // The object lives on the heap because host.messages points into it, and that address must
  // survive the return. The load is checked with EXPECT, since ASSERT needs a function that
  // returns void.
  static std::unique_ptr<Loaded> Load(const std::string& file) {
    auto loaded = std::make_unique<Loaded>();
    loaded->host.messages = &loaded->messages;
    loaded->player = std::make_unique<rkora::Player>(loaded->host, 0);
    EXPECT_TRUE(rkora::LoadScenario(*loaded->player, file)) << file;
    return loaded;
  }

  // For manifests that must pack. ASSERT needs a void function, so the report comes back through a
  // parameter; after a failure the caller still runs on.
  void Pack(const std::string& manifest, const std::string& out, PackReport& report) {
    std::string error;
    ASSERT_TRUE(PackScenario(manifest, out, PackOptions{}, report, error)) << error;
  }

  ScratchFolder dir;
  std::vector<Source> sources;
  std::vector<uint8_t> pcm;
};

TEST_F(PackFixture, PackedPicturesDrawTheSourcePixels) {
  PackReport report;
  Pack(dir / "manifest.json", dir / "out.rks", report);
  auto loaded = Load(dir / "out.rks");
  const rkora::Player& player = *loaded->player;
  ASSERT_EQ(player.pictureCount, 4);
  for (size_t i = 0; i < sources.size(); ++i) {
    const IndexedImage& image = sources[i].image;
    // Over 0 alone, a see-through pixel wrongly written as 0 would pass unseen; the second
    // background brings it out.
    for (uint8_t background : {uint8_t{0}, uint8_t{0xC3}}) {
      std::vector<uint8_t> frame(rkora::kFrameBytes, background);
      player.pictures[i]->Draw(0, frame.data());
      int wrong = 0;
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
          const uint8_t want = image.IsOpaque(x, y) ? image.At(x, y) : background;
          // Frame rows are 640 bytes apart whatever the picture's width: (5, 3) is byte 3 * 640 +
          // 5 = 1925. Mismatches are counted, so a broken picture gives one failure for a
          // background, not thousands.
          wrong += frame[size_t(y * 640 + x)] != want;
        }
      EXPECT_EQ(wrong, 0) << sources[i].file << " over " << int(background);
    }
  }
  // Palettes as stored: the inline one as given, the GIMP one with its reds one less.
  ASSERT_EQ(player.paletteCount, 2);
  EXPECT_EQ(player.palettes[0]->firstIndex, 100);
  EXPECT_EQ(player.palettes[0]->colourCount, 4);
  EXPECT_EQ(player.palettes[1]->firstIndex, 16);
  const uint8_t* stored = player.palettes[1]->colours.get();
  // A colour takes three bytes, so 0, 3 and 6 are the reds. 255 and 128 became 254 and 127, and 0
  // has nothing below it and stays.
  EXPECT_EQ((std::vector<int>{stored[0], stored[3], stored[6]}), (std::vector<int>{0, 254, 127}));
  // Sounds: PCM exactly, ADPCM resampled to the player's rate and mixed to mono.
  ASSERT_EQ(player.soundCount, 2);
  EXPECT_EQ(player.sounds[0]->Samples(), pcm);
  // 22050 frames at 44100 Hz last half a second, and half of 16540 is 8270, at one byte a sample.
  EXPECT_NEAR(double(player.sounds[1]->byteLength), 8270, 2);
  ASSERT_EQ(report.sounds.size(), 2u);
  EXPECT_GE(report.sounds[1].snrDb, 30.0);
  ASSERT_EQ(report.pictures.size(), 4u);
  EXPECT_GT(report.pictures[1].zlibBytes, 0u);
}

// Compares the extracted files with the fixture's sources rather than with the packed data, so an
// error in either direction, packing or extracting, shows up here.
TEST_F(PackFixture, ExtractGivesBackPixelsColoursSoundsAndScript) {
  PackReport report;
  Pack(dir / "manifest.json", dir / "out.rks", report);
  ExtractReport extracted;
  std::string error;
  ASSERT_EQ(ExtractScenario(dir / "out.rks", dir / "x", {}, extracted, error), ExtractResult::kDone)
      << error;
  EXPECT_EQ(extracted.pictures, 4u);

  for (size_t i = 0; i < sources.size(); ++i) {
    const IndexedImage& image = sources[i].image;
    // The extracted picture is cropped to the pixels it writes.
    int left = image.width, top = image.height, right = -1, bottom = -1;
    // The bounds start inside out, so the first opaque pixel sets all four. For shifted.png they
    // become 5 to 16 and 3 to 11, a picture of 12 x 9.
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (image.IsOpaque(x, y)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    PngImage png;
    char name[48];
    std::snprintf(name, sizeof name, "x/picture_%04zu.png", i % 10000);
    ASSERT_TRUE(ReadPng(dir / name, png, error)) << error;
    ASSERT_TRUE(png.indexed) << name;
    // The sizes are asserted, not just expected: the loop below reads the source at left + x and
    // top + y, which a larger PNG would take out of its bounds.
    ASSERT_EQ(png.width, right - left + 1) << name;
    ASSERT_EQ(png.height, bottom - top + 1) << name;
    int wrong = 0;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        const uint8_t index = png.indices[size_t(y * png.width + x)];
        const bool opaque = png.paletteAlpha[index] == 255;
        // Opacity must agree on each pixel; the index counts only where the pixel is opaque,
        // because a see-through pixel may carry whatever index the extract chose for it.
        wrong += opaque != image.IsOpaque(left + x, top + y) ||
                 (opaque && index != image.At(left + x, top + y));
      }
    EXPECT_EQ(wrong, 0) << name;
  }

  // Picture colours: the initial colours with every palette applied once, so the GIMP
  // palette's reds, stored one less, show as given.
  PngImage png;
  ASSERT_TRUE(ReadPng(dir / "x/picture_0000.png", png, error)) << error;
  // Stored as 200, shown as 201: the player raises the red by one, and the palette "four" did not
  // ask for compensation. The palette of entries 17 and 18 did, so 254 and 127 come back as 255
  // and 128.
  EXPECT_EQ(png.palette[100], (RgbColour{201, 10, 10}));
  EXPECT_EQ(png.palette[17], (RgbColour{255, 1, 2}));
  EXPECT_EQ(png.palette[18], (RgbColour{128, 64, 32}));
  EXPECT_EQ(png.palette[249], (RgbColour{255, 0, 0}));  // a static colour nothing changed

  std::vector<RgbColour> gpl;
  ASSERT_TRUE(ReadGimpPalette(dir / "x/palette_001.gpl", gpl, error)) << error;
  // The palette file holds the colours as stored, with the reds still one less, unlike the PNG
  // palettes, which hold them as shown.
  EXPECT_EQ(gpl, (std::vector<RgbColour>{{0, 10, 20}, {254, 1, 2}, {127, 64, 32}}));

  std::vector<float> samples;
  AudioInfo info;
  ASSERT_TRUE(ReadAudio(dir / "x/sound_000.wav", 16540, samples, info, error)) << error;
  EXPECT_EQ(info.sampleRate, 16540);
  EXPECT_EQ(QuantiseToUnsigned8(samples), pcm);

  std::ifstream script(dir / "x/script.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(script)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "RKORA 1 0\r\nfree line\r\n.\r\nt.nak\r\nt.pkn\r\n.\r\n.\r\nt10 \\\r\n");

  // One palette alone leaves the other's indices at their initial colours.
  ASSERT_EQ(ExtractScenario(dir / "out.rks", dir / "y", ExtractOptions{0}, extracted, error),
            ExtractResult::kDone);
  ASSERT_TRUE(ReadPng(dir / "y/picture_0000.png", png, error)) << error;
  EXPECT_EQ(png.palette[100], (RgbColour{201, 10, 10}));
  EXPECT_EQ(png.palette[17], (RgbColour{0, 0, 0}));
}

// Closes the circle: scenario, extracted folder, scenario again from the folder's own manifest.
// The two are loaded and compared item by item, so a difference shows which one changed.
TEST_F(PackFixture, PackingAnExtractBuildsTheSameBanks) {
  PackReport report;
  Pack(dir / "manifest.json", dir / "out.rks", report);
  ExtractReport extracted;
  std::string error;
  ASSERT_EQ(ExtractScenario(dir / "out.rks", dir / "x", {}, extracted, error),
            ExtractResult::kDone);
  Pack(dir / "x/manifest.json", dir / "again.rks", report);
  auto first = Load(dir / "out.rks");
  auto second = Load(dir / "again.rks");
  const rkora::Player& a = *first->player;
  const rkora::Player& b = *second->player;
  ASSERT_EQ(a.pictureCount, b.pictureCount);
  for (int i = 0; i < a.pictureCount; ++i) {
    // Drawn alike (the encoder sees the same pixels, so it writes the same data).
    EXPECT_EQ(
        std::vector<uint8_t>(a.pictures[i]->data(), a.pictures[i]->data() + a.pictures[i]->size()),
        std::vector<uint8_t>(b.pictures[i]->data(), b.pictures[i]->data() + b.pictures[i]->size()))
        << "picture " << i;
  }
  ASSERT_EQ(a.paletteCount, b.paletteCount);
  for (int i = 0; i < a.paletteCount; ++i) {
    EXPECT_EQ(a.palettes[i]->firstIndex, b.palettes[i]->firstIndex);
    EXPECT_EQ(std::vector<uint8_t>(a.palettes[i]->colours.get(),
                                   a.palettes[i]->colours.get() + 3 * a.palettes[i]->colourCount),
              std::vector<uint8_t>(b.palettes[i]->colours.get(),
                                   b.palettes[i]->colours.get() + 3 * b.palettes[i]->colourCount));
  }
  ASSERT_EQ(a.soundCount, b.soundCount);
  EXPECT_EQ(a.sounds[0]->Samples(), b.sounds[0]->Samples());
  // ADPCM is lossy, so sound encoded a second time is held to its length alone, while the PCM
  // above must match sample for sample.
  EXPECT_EQ(a.sounds[1]->byteLength, b.sounds[1]->byteLength);
}

// Bad manifests and inputs: each is refused with a message that says where and what.
TEST_F(PackFixture, BadManifestsAndInputsAreRefusedWithTheirReason) {
  // The bank list between the first two dots is empty, so a sound has no bank to go into.
  test::WriteText(dir / "nolist.txt", "RKORA 1 0\n.\n.\n.\n\\\n");
  test::WriteText(dir / "notscript.txt", "hello\n");
  test::WriteText(dir / "noise.wav", "RIFF not really a sound");
  test::WriteText(dir / "long.txt", std::string(70000, ' '));
  test::WriteWav16(dir / "slow.wav", 2, 1, std::vector<float>(8, 0.5f));
  // Folders open like files but cannot be read.
  std::filesystem::create_directory(dir / "folder.txt");
  std::filesystem::create_directory(dir / "folder.gpl");
  {
    // A PNG cut off after its header: libpng fails in the middle of reading it.
    std::ifstream in(dir / "sprite.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The signature and header chunk take 8 + 25 = 33 bytes, so 60 bytes keep the header whole and
    // end inside what follows.
    test::WriteText(dir / "cut.png", png.substr(0, 60));
  }
  struct Case {
    const char* name;
    std::string manifest;
    std::string expected;  // part of the message
  };
  // Names in the manifests are taken from the folder of bad.json, so the message for "gone.png"
  // carries the full path. An expected text that starts with "bad.json: " also fixes how the place
  // in the manifest is given.
  const std::vector<Case> cases = {
      {"not JSON", "{\"script\": ", "not valid JSON"},
      {"number beyond any type", R"({"script": 1e999})", "not valid JSON"},
      {"no script", "{}", "\"script\" is missing"},
      {"misspelt key", R"({"script": "script.txt", "picture": []})", "unknown key \"picture\""},
      {"wrong type", R"({"script": "script.txt", "pictures": "a.png"})",
       "pictures: expected a list"},
      {"missing script file", R"({"script": "gone.txt"})", "gone.txt: No such file or directory"},
      {"not a script", R"({"script": "notscript.txt"})", "does not begin with \"RKORA\""},
      {"script is a folder", R"({"script": "folder.txt"})", "folder.txt: Is a directory"},
      {"palette file is a folder",
       R"({"script": "script.txt", "palettes": [{"file": "folder.gpl"}]})", "folder.gpl"},
      {"no bank for sounds", R"({"script": "nolist.txt", "sounds": ["tone.wav"]})",
       "names no sound bank"},
      {"missing picture", R"({"script": "script.txt", "pictures": ["gone.png"]})",
       "bad.json: pictures[0]: " + (dir / "gone.png") + ": No such file or directory"},
      // What is not a regular file, or too large to become part of a scenario, is never read.
      {"script from a device", R"({"script": "/dev/zero"})", "/dev/zero: not a regular file"},
      {"sound from a device", R"({"script": "script.txt", "sounds": ["/dev/zero"]})",
       "bad.json: sounds[0]: /dev/zero: not a regular file"},
      // Two samples a second would come out 8270 times as long.
      {"sample rate too low", R"({"script": "script.txt", "sounds": ["slow.wav"]})",
       "a sample rate of 2 Hz is below 1000 Hz"},
      {"script too long", R"({"script": "long.txt"})",
       "long.txt: 70000 bytes, more than the 65535 it can hold"},
      {"cut-off picture", R"({"script": "script.txt", "pictures": ["cut.png"]})",
       "cut.png: cannot read PNG"},
      {"not a picture", R"({"script": "script.txt", "pictures": ["script.txt"]})",
       "script.txt: not a PNG file"},
      {"true colour without palette", R"({"script": "script.txt", "pictures": ["photo.png"]})",
       "needs \"palette\""},
      {"unknown palette name",
       R"({"script": "script.txt", "pictures": [{"file": "photo.png", "palette": "sky"}]})",
       "no palette is named \"sky\""},
      {"palette past 255",
       R"({"script": "script.txt", "palettes": [{"first": 255, "colours": ["#000000", "#ffffff"]}]})",
       "run past index 255"},
      {"two colour sources",
       R"({"script": "script.txt", "palettes": [{"file": "p.gpl", "colours": ["#000000"]}]})",
       "exactly one of"},
      {"bad colour", R"({"script": "script.txt", "palettes": [{"colours": ["red"]}]})",
       "palettes[0].colours[0]: expected a colour"},
      {"picture too wide",
       R"({"script": "script.txt", "pictures": [{"file": "wide.png", "at": [1, 0]}]})",
       "at most 640 x 600"},
      {"not a sound", R"({"script": "script.txt", "sounds": ["noise.wav"]})",
       "noise.wav: cannot read sound"},
      {"bad encoding",
       R"({"script": "script.txt", "sounds": [{"file": "tone.wav", "encoding": "mp3"}]})",
       "sounds[0].encoding: expected \"adpcm\" or \"pcm\""},
  };
  for (const Case& c : cases) {
    test::WriteText(dir / "bad.json", c.manifest);
    PackReport report;
    std::string error;
    EXPECT_FALSE(PackScenario(dir / "bad.json", dir / "bad.rks", PackOptions{}, report, error))
        << c.name;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    // A refused pack must leave no output. The cases share this name, so a file left by one could
    // fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.rks")) << c.name;
  }
  PackReport report;
  std::string error;
  // An output that is one of the inputs would destroy it: refused, and the input stays.
  test::WriteText(dir / "own.json", R"({"script": "script.txt"})");
  const std::string script = test::ReadText(dir / "script.txt");
  EXPECT_FALSE(PackScenario(dir / "own.json", dir / "script.txt", PackOptions{}, report, error));
  EXPECT_NE(error.find("is an input of the manifest"), std::string::npos) << error;
  EXPECT_EQ(test::ReadText(dir / "script.txt"), script);
  EXPECT_FALSE(PackScenario(dir / "folder.txt", dir / "bad.rks", PackOptions{}, report, error));
  EXPECT_NE(error.find("cannot read the manifest"), std::string::npos) << error;
}

// Colours quantised from the picture itself, then the picture mapped onto them: with as many
// colours as the image has, every pixel keeps its colour.
TEST_F(PackFixture, QuantisedPaletteServesTrueColourPictures) {
  // The four quantised colours take indices 40 to 43. Their order is the quantiser's affair, so
  // the test compares colours, not indices.
  test::WriteText(dir / "q.json", R"({
    "script": "script.txt",
    "palettes": [{"name": "q", "first": 40, "quantise": ["photo.png"], "count": 4}],
    "pictures": [{"file": "photo.png", "palette": "q"}]
  })");
  PackReport report;
  Pack(dir / "q.json", dir / "q.rks", report);
  auto loaded = Load(dir / "q.rks");
  const rkora::Player& player = *loaded->player;
  ASSERT_EQ(player.paletteCount, 1);
  const rkora::PaletteData& palette = *player.palettes[0];
  ASSERT_EQ(palette.colourCount, 4);
  std::vector<uint8_t> frame(rkora::kFrameBytes, 0);
  player.pictures[0]->Draw(0, frame.data());
  const IndexedImage& photo = sources[2].image;  // indices 100 + colour number into kFour
  for (int y = 0; y < photo.height; ++y)
    for (int x = 0; x < photo.width; ++x) {
      if (!photo.IsOpaque(x, y)) continue;
      const int index = frame[size_t(y * 640 + x)] - 40;
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 4);
      // Both sides are turned from index to colour: (0, 0) is 100 in the source, so kFour[0], and
      // whichever entry the frame names must hold (200, 10, 10).
      const RgbColour want = kFour[size_t(photo.At(x, y) - 100)];
      const uint8_t* got = palette.colours.get() + 3 * index;
      ASSERT_EQ((RgbColour{got[0], got[1], got[2]}), want) << x << ", " << y;
    }
}

TEST(PackTest, ReadsFlacAndOggSounds) {
  ScratchFolder dir;
  test::WriteText(dir / "s.txt", "RKORA 1 0\n.\ns.pkn\n.\n.\n\\\n");
  std::vector<float> tone(22050);
  for (size_t i = 0; i < tone.size(); ++i) {
    tone[i] = float(0.4 * std::sin(2 * std::numbers::pi * 440 * double(i) / 22050.0));
  }
  for (int format : {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    const std::string name = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "t.flac" : "t.ogg";
    SNDFILE* file = sf_open((dir / name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, tone.data(), sf_count_t(tone.size()));
    sf_close(file);
  }
  test::WriteText(dir / "m.json", R"({"script": "s.txt", "sounds": ["t.flac", "t.ogg"]})");
  PackReport report;
  std::string error;
  ASSERT_TRUE(PackScenario(dir / "m.json", dir / "s.rks", PackOptions{}, report, error)) << error;
  ASSERT_EQ(report.sounds.size(), 2u);
  for (const PackedSound& s : report.sounds) {
    EXPECT_NEAR(double(s.samples), 16540, 4) << s.file;  // a second at 16540
    EXPECT_GE(s.snrDb, 25.0) << s.file;
  }
}

// A 24-bit PCM WAV, mono.
void WriteWav24(const std::string& path, int rate, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  // Writes the bytes as they lie in memory, which is the order WAV wants on a little-endian
  // machine. The same goes for the three-byte samples below.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = uint32_t(samples.size() * 3);
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8);
  u32(16), u16(1), u16(1), u32(uint32_t(rate)), u32(uint32_t(rate * 3)), u16(3), u16(24);
  out.write("data", 4), u32(bytes);
  for (float f : samples) {
    // Full scale is 2^23 - 1. 0.25 becomes 2097152, or 0x200000, whose low three bytes are the
    // sample.
    const int32_t v = int32_t(std::lround(f * 8388607));
    out.write(reinterpret_cast<const char*>(&v), 3);
  }
}

// Follows one picture through several packs. The indices are what gets drawn, so a file whose
// palette disagrees with the scenario packs with a warning, and "remap" looks the colours up
// instead.
TEST(PackTest, WarnsOfAnIndexedPictureInOtherColoursAndRemapsItOnRequest) {
  ScratchFolder dir;
  test::WriteText(dir / "script.txt", "RKORA 1 0\n.\nt.nak\nt.pkn\n.\n.\nd0 \\\n");
  IndexedImage stripes(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) stripes.Set(x, y, uint8_t(16 + x % 2));
  WriteIndexed(dir / "stripes.png", stripes);
  const std::string palette = R"("palettes": [{"colours": ["#102030", "#405060"], "first": 16}])";
  // Rewrites m.json with the same script and palette; just the pictures change. The report is
  // passed in again and again, so the checks on its warnings need each pack to start it afresh.
  auto pack = [&](const std::string& pictures, PackReport& report, const std::string& out) {
    test::WriteText(dir / "m.json",
                    R"({"script": "script.txt", )" + palette + ", \"pictures\": " + pictures + "}");
    std::string error;
    EXPECT_TRUE(PackScenario(dir / "m.json", dir / out, PackOptions{}, report, error)) << error;
  };
  // Extract draws the picture in the scenario's colours: the file to start from.
  PackReport report;
  pack(R"(["stripes.png"])", report, "first.rks");
  ASSERT_EQ(report.warnings.size(), 1u);  // the grey palette is not the scenario's
  ExtractReport extracted;
  std::string error;
  ASSERT_EQ(ExtractScenario(dir / "first.rks", dir / "x", {}, extracted, error),
            ExtractResult::kDone);
  pack(R"(["x/picture_0000.png"])", report, "same.rks");
  EXPECT_TRUE(report.warnings.empty()) << report.warnings[0];

  // An editor swapped entries 16 and 17, and the indices with them: the same look, other indices.
  // (The scenario's colours are those the player shows, whose reds it raises a little.)
  PngImage png;
  ASSERT_TRUE(ReadPng(dir / "x/picture_0000.png", png, error)) << error;
  std::swap(png.palette[16], png.palette[17]);
  // Both changes happen in one pass; 16 to 17 and then 17 to 16 in two passes would leave nothing
  // but 16.
  for (uint8_t& i : png.indices) i = i == 16 ? 17 : i == 17 ? 16 : i;
  ASSERT_TRUE(WriteIndexedPng(dir / "swapped.png", png.width, png.height, png.indices, png.palette,
                              png.paletteAlpha, error));
  pack(R"(["swapped.png"])", report, "swapped.rks");
  ASSERT_EQ(report.warnings.size(), 1u);
  // Entry 16 now holds what was entry 17, #405060 with its red shown one higher, while the
  // scenario shows #102030 as #112030.
  EXPECT_NE(report.warnings[0].find("pictures[0] (" + dir / "swapped.png" +
                                    "): its palette is not the scenario's colours, first at "
                                    "index 16 (#415060 in the file, #112030 in the scenario)"),
            std::string::npos)
      << report.warnings[0];
  EXPECT_NE(report.warnings[0].find("\"remap\": true"), std::string::npos);
  pack(R"([{"file": "swapped.png", "remap": true}])", report, "remapped.rks");
  EXPECT_TRUE(report.warnings.empty());
  // Remapping by colour sends the file's 16 back to 17 and its 17 to 16, which undoes the swap, so
  // the scenarios are equal byte for byte.
  EXPECT_EQ(test::ReadText(dir / "remapped.rks"), test::ReadText(dir / "same.rks"));

  // A colour the scenario does not have cannot be remapped.
  png.palette[17] = {1, 2, 3};
  ASSERT_TRUE(WriteIndexedPng(dir / "foreign.png", png.width, png.height, png.indices, png.palette,
                              png.paletteAlpha, error));
  test::WriteText(dir / "m.json", R"({"script": "script.txt", )" + palette +
                                      R"(, "pictures": [{"file": "foreign.png", "remap": true}]})");
  EXPECT_FALSE(PackScenario(dir / "m.json", dir / "no.rks", PackOptions{}, report, error));
  EXPECT_NE(error.find("#010203 (index 17) is not among the scenario's colours"), std::string::npos)
      << error;
}

// A picture of grey levels (and alpha) or of red, green and blue, as an editor saves it.
void WritePlainPng(const std::string& path, png_uint_32 format, int width, int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  // The size follows from the format: 6 x 3 pixels take 18 bytes in grey, 36 with alpha and 54 in
  // RGB.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
      << image.message;
}

// Each file is packed twice: refused without a palette, accepted with one. The palette has just
// black, a grey and white, so success also shows that colours it lacks, such as a level of 37, are
// mapped and not refused.
TEST(PackTest, APictureWithoutIndicesIsNamedByItsKindAndMappedOntoTheNamedPalette) {
  ScratchFolder dir;
  test::WriteText(dir / "script.txt", "RKORA 1 0\n.\nt.nak\n.\n.\nd0 \\\n");
  const std::string palette = R"("palettes": [{"colours": ["#000000", "#808080", "#ffffff"]}])";
  struct Case {
    const char* file;
    png_uint_32 format;
    const char* kind;
  };
  for (const Case& c : {Case{"grey.png", PNG_FORMAT_GRAY, "a greyscale picture"},
                        Case{"grey-alpha.png", PNG_FORMAT_GA, "a greyscale picture"},
                        Case{"colour.png", PNG_FORMAT_RGB, "a true-colour picture"}}) {
    WritePlainPng(dir / c.file, c.format, 6, 3);
    PackReport report;
    std::string error;
    test::WriteText(dir / "m.json", R"({"script": "script.txt", )" + palette +
                                        R"(, "pictures": [")" + c.file + R"("]})");
    EXPECT_FALSE(PackScenario(dir / "m.json", dir / "no.rks", PackOptions{}, report, error));
    EXPECT_NE(error.find(dir / c.file + ": " + c.kind +
                         " needs \"palette\" (pictures[0]) naming the palette to map its "
                         "colours onto"),
              std::string::npos)
        << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "no.rks"));
    // Named, the palette takes it.
    test::WriteText(dir / "m.json", R"({"script": "script.txt", )" + palette +
                                        R"(, "pictures": [{"file": ")" + c.file +
                                        R"(", "palette": 0}]})");
    // (The error of the failed pack is still in `error`: it must not fail this one.)
    EXPECT_TRUE(PackScenario(dir / "m.json", dir / "yes.rks", PackOptions{}, report, error))
        << c.file << ": " << error;
  }
}

TEST(PackTest, SaysWhatItConvertedAndWhatIsWrongInWordsOfItsOwn) {
  ScratchFolder dir;
  test::WriteText(dir / "script.txt", "RKORA 1 0\n.\nt.pkn\n.\n.\npcm0 \\\n");
  // A tenth of a second at the player's own rate and in mono, so the sample depth is the one thing
  // left to report as converted.
  WriteWav24(dir / "deep.wav", 16540, std::vector<float>(1654, 0.25f));
  test::WriteText(dir / "m.json", R"({"script": "script.txt", "sounds": ["deep.wav"]})");
  PackReport report;
  std::string error;
  ASSERT_TRUE(PackScenario(dir / "m.json", dir / "s.rks", PackOptions{}, report, error)) << error;
  ASSERT_EQ(report.sounds.size(), 1u);
  EXPECT_EQ(report.sounds[0].converted, "24-bit PCM");

  test::WriteText(dir / "bad.json", "{\"script\": ");
  EXPECT_FALSE(PackScenario(dir / "bad.json", dir / "b.rks", PackOptions{}, report, error));
  EXPECT_NE(error.find("not valid JSON: "), std::string::npos) << error;
  // The reason is given, but without the exception name the JSON library puts in front of its
  // texts.
  EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
}

TEST(ExtractTest, RefusesFilesItCannotLoad) {
  ScratchFolder dir;
  test::WriteText(dir / "not.rks", "RKX and more");
  struct Case {
    std::string file;
    std::string expected;
  };
  for (const Case& c : {Case{dir / "not.rks", "This is not RKS file."},
                        Case{dir / "missing.rks", "No such file or directory"}}) {
    ExtractReport report;
    std::string error;
    EXPECT_EQ(ExtractScenario(c.file, dir / "out", {}, report, error), ExtractResult::kBadFile);
    EXPECT_NE(error.find(c.file), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

// Extracts a scenario with two pictures, plants a foreign file and a link in the folder, then
// extracts one with none over it. What the first extract wrote and the second does not replace
// must go, and the foreign file must stay.
TEST(ExtractTest, WritesIntoAFolderWithFilesOnlyWhenForcedAndRemovesOnlyItsOwn) {
  using namespace rkora::test;
  ScratchFolder dir;
  ImageBank images;
  images.Picture(PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      .Picture(PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  const Bytes two = Scenario(Script({"p.nak"}, "d0 d1\\")).Section(images.Build()).Build();
  const Bytes none = Scenario(Script({}, "\\")).Build();
  test::WriteText(dir / "two.rks", std::string(two.begin(), two.end()));
  test::WriteText(dir / "none.rks", std::string(none.begin(), none.end()));
  const std::filesystem::path out = dir / "out";
  ExtractReport report;
  std::string error;
  ASSERT_EQ(ExtractScenario(dir / "two.rks", out, {}, report, error), ExtractResult::kDone);
  test::WriteText(out / "notes.txt", "the author's own");
  // A link planted under a name extract writes: replaced, never written through.
  test::WriteText(dir / "victim.txt", "untouched");
  // create_symlink fails if the name exists, so the extracted script makes room first.
  std::filesystem::remove(out / "script.txt");
  std::filesystem::create_symlink(dir / "victim.txt", out / "script.txt");

  // Without force the folder is refused since it holds files, and this comes back as a write
  // failure, not as a bad input.
  EXPECT_EQ(ExtractScenario(dir / "none.rks", out, {}, report, error), ExtractResult::kWriteFailed);
  EXPECT_NE(error.find("give --force"), std::string::npos) << error;
  ExtractOptions force;
  force.force = true;
  ASSERT_EQ(ExtractScenario(dir / "none.rks", out, force, report, error), ExtractResult::kDone)
      << error;
  EXPECT_FALSE(std::filesystem::exists(out / "picture_0001.png"));  // the earlier extract's
  EXPECT_TRUE(std::filesystem::exists(out / "notes.txt"));          // not extract's
  EXPECT_FALSE(std::filesystem::is_symlink(out / "script.txt"));
  EXPECT_EQ(test::ReadText(dir / "victim.txt"), "untouched");
}

// Extract reads the comment and the sounds' encodings from the sections where the load found
// them, also where the sizes in the file do not say where the next section begins.
TEST(ExtractTest, ReadsTheSectionsWhereTheLoaderFoundThem) {
  using namespace rkora::test;
  ImageBank images;
  images.Picture(PictureData({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  SoundBank first, second;
  // The first argument sets how the record is marked: the encodings expected below are PCM for 0
  // and ADPCM for 1.
  first.Record(0, {1, 2, 3}).Record(1, {0x00, 0x77});
  second.Record(0, {9, 9});
  const Bytes imageBank = images.Build(rkora::scenario_format::kImageBankTag, "hello");
  struct Case {
    const char* name;
    std::string script;
    Bytes file;
  };
  const std::string threeBanks = Script({"i.nak", "a.pkn", "b.pkn"}, "");
  // "readme" has no '.' of its own: it takes the extension of the line after it, which the
  // list then passes over; "x.Pkn" names nothing.
  const std::string tricky =
      "RKORA 1 0\r\n.\r\ni.nak\r\nreadme\r\na.pkn\r\nx.Pkn\r\nb.pkn\r\n.\r\n.\r\n";
  // Both cases hold the same three sections, so one set of expectations serves them; they differ
  // in the script's bank list and in the sizes given for the sections.
  const Case cases[] = {
      {"sizes as written", threeBanks,
       Scenario(threeBanks)
           .Section(imageBank)
           .Section(first.Build())
           .Section(second.Build())
           .Build()},
      // The image bank's last record runs past its size and is read whole, and the last size
      // reaches far beyond the end of the file.
      {"sizes that do not add up", tricky,
       Scenario(tricky)
           .Section(imageBank, uint32_t(imageBank.size() - 10))
           .Section(first.Build())
           .Section(second.Build(), 0xFFFFFF00u)
           .Build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case: extract without force would refuse to write where the case
    // before left its files.
    ScratchFolder dir;
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // extract opens it.
    std::ofstream(dir / "in.rks", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    ExtractReport report;
    std::string error;
    ASSERT_EQ(ExtractScenario(dir / "in.rks", dir / "x", {}, report, error), ExtractResult::kDone)
        << error;
    EXPECT_EQ(report.pictures, 1u);
    EXPECT_EQ(report.sounds, 3u);
    Manifest manifest;
    ASSERT_TRUE(ReadManifest(dir / "x/manifest.json", manifest, error)) << error;
    ASSERT_TRUE(manifest.banks.has_value());
    ASSERT_FALSE(manifest.banks->empty());
    EXPECT_EQ(manifest.banks->front().comment, "hello");
    std::vector<SoundEncoding> encodings;
    for (const ManifestSound& sound : manifest.sounds) encodings.push_back(sound.encoding);
    // The sounds follow the order of the banks and of the records in them: two from the first
    // sound bank, then one from the second.
    EXPECT_EQ(encodings, (std::vector<SoundEncoding>{SoundEncoding::kPcm, SoundEncoding::kAdpcm,
                                                     SoundEncoding::kPcm}));
  }
}

}  // namespace
}  // namespace rks
