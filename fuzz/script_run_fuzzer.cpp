// Runs an arbitrary script body with a small image bank and sound bank for a bounded number of
// ticks and statements, through the run driver as the hosts run it. Input: the first byte chooses
// the option bits and key state, the rest is the script body.
//
// One driver, with its banks loaded once, serves every input: per input only the script text is
// replaced and everything a run can change is put back as a fresh player and a fresh load would
// have it, so that an input behaves the same whatever ran before it.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/colour_model.h"
#include "codecs/palette_data.h"
#include "codecs/presentation.h"
#include "codecs/sound_clip.h"
#include "driver/run_driver.h"
#include "fuzz/fuzz_host.h"
#include "platform/byte_reader.h"
#include "player/player.h"
#include "player/scenario_format.h"
#include "player/scenario_loader.h"
#include "player/script/random.h"
#include "player/script/scan_cache.h"
#include "tests/support/scenario_writer.h"

namespace {

using rkora::test::Bytes;

constexpr uint32_t kStartMs = 1000;
constexpr int kTicks = 60;
constexpr uint64_t kStatementsPerTick = 1000;
// A script that never waits would spend all 60 ticks' statements on its loop, repeating the
// same paths: one input gets this many statements in all. Scripts that wait still see every
// tick of the clock.
constexpr uint64_t kStatementsPerInput = 300;
// A few statements can take long: a rectangle copy or OR whose rows are wider than the frame
// buffer's rows overlaps itself, and up to 600 such rows are combined byte by byte (seconds in
// this instrumented build). The run of an input stops between statements once it has had this
// much time, so that such scripts are still explored without tripping the fuzzer's timeout, which
// stays to catch a single statement that never ends.
constexpr std::chrono::milliseconds kTimeShare{10};

Bytes ImageBank() {
  rkora::test::ImageBank images;
  Bytes colours;
  for (int i = 0; i < 256 * 3; ++i) colours.push_back(static_cast<uint8_t>(i * 7));
  images.Palette(0, colours).Palette(48, Bytes(48, 0x80));
  images.Picture(rkora::test::PictureData({0xF2, 1, 2, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  images.Picture(rkora::test::PictureData({0xEE, 0x21, 0x4E, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}));
  return images.Build();
}

Bytes SoundBank() {
  rkora::test::SoundBank sounds;
  sounds.Record(1, Bytes(64, 0x37)).Record(0, Bytes(100, 0x10)).Record(3, Bytes{});
  return sounds.Build();
}

std::string ScriptText(std::string_view body) {
  return rkora::test::Script({"pics.nak", "snd.pkn"}, body);
}

class Fixture {
 public:
  Fixture() : driver_(host_.host(), 0, nullptr) {
    // A run draws into the frame buffer only; the window's pixels would only add a conversion
    // of the whole surface to every presentation.
    driver_.set_draw_surface(false);
    rkora::Player& player = driver_.player();
    player.arguments = {"/tmp/fuzz.rks", "/d", "-t30"};
    const Bytes file =
        rkora::test::Scenario(ScriptText("\\")).Section(ImageBank()).Section(SoundBank()).Build();
    rkora::MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    if (!rkora::LoadScenarioFrom(player, &reader)) __builtin_trap();
    const Bytes withoutText = rkora::test::Scenario("")
                                  .Section(rkora::test::ImageBank().Build())
                                  .Section(rkora::test::SoundBank().Build())
                                  .Build();
    emptyBanks_.assign(withoutText.begin() + rkora::scenario_format::kScriptTextOffset,
                       withoutText.end());
    for (int i = 0; i < player.paletteCount; ++i) {
      const rkora::PaletteData& palette = *player.palettes[i];
      const uint8_t* colours = palette.colours.get();
      paletteColours_.emplace_back(colours, colours + 3 * palette.colourCount);
    }
  }

  void Run(uint8_t control, std::string_view body) {
    if (!LoadText(body)) return;
    RestoreFreshState(control);
    if (control & 0x08) host_.keys.Press(rkora::vk::kSpace);
    if (control & 0x10) host_.keys.Press(rkora::vk::kEnter);
    // As every host starts a run: ResetPlayer, then the erasing repaint it asks for.
    driver_.Start();
    driver_.RepaintPending();
    const auto started = std::chrono::steady_clock::now();
    const auto outOfTime = [&] { return std::chrono::steady_clock::now() - started > kTimeShare; };
    uint64_t left = kStatementsPerInput;
    for (int tick = 1; tick <= kTicks && left > 0; ++tick) {
      host_.clock.Set(kStartMs + rkora::kTickMs * tick);
      // The tick's statements one slice each, which is what one slice of them would do: the
      // clock stands still meanwhile, and only a slice cut short by its budget goes on.
      uint64_t tickLeft = std::min(left, kStatementsPerTick);
      rkora::SliceEnd end;
      do {
        end = driver_.RunSlice(1);
        const uint64_t ran = 1 - driver_.player().statementBudget;
        left -= ran;
        tickLeft -= ran;
      } while (end == rkora::SliceEnd::kMore && driver_.player().runEnd == rkora::RunEnd::kLimit &&
               tickLeft > 0 && !outOfTime());
      if (end == rkora::SliceEnd::kEnded || outOfTime()) break;
    }
    ReleaseText();
  }

 private:
  // Puts the text the loader makes of the script with this body into the driver's player. The
  // text is loaded by a player of its own, with empty banks, so that it is exactly what a load
  // makes of it (comments blanked, the body found). False when the loader refuses it: the run
  // would not have started.
  bool LoadText(std::string_view body) {
    // The file: its header, the script text, then empty banks (the part after the text, made
    // once); built in a buffer that keeps its memory from one input to the next.
    const std::string text = ScriptText(body);
    namespace format = rkora::scenario_format;
    if (text.size() > format::kMaxScriptLength) return false;
    file_.assign(format::kFileTag.begin(), format::kFileTag.end());
    file_.resize(format::kFileHeaderSize, 0);
    file_.push_back(static_cast<uint8_t>(text.size()));
    file_.push_back(static_cast<uint8_t>(text.size() >> 8));
    file_.insert(file_.end(), text.begin(), text.end());
    file_.insert(file_.end(), emptyBanks_.begin(), emptyBanks_.end());
    const Bytes& file = file_;
    rkora::MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    if (!rkora::LoadScenarioFrom(textLoader_, &reader)) return false;
    rkora::Player& player = driver_.player();
    player.scriptText = std::move(textLoader_.scriptText);
    player.scriptLength = textLoader_.scriptLength;
    player.scriptBody = textLoader_.scriptBody;
    player.cursor = textLoader_.cursor;
    player.tickRate = textLoader_.tickRate;
    player.scanCache.reset();
    rkora::ReleaseScenario(textLoader_);
    return true;
  }

  // The text and what the scans found in it go with the input, so that an input frees what it
  // allocated (an input that keeps memory is run again for a leak check).
  void ReleaseText() {
    rkora::Player& player = driver_.player();
    player.scanCache.reset();
    player.scriptText.reset();
    player.scriptLength = 0;
    player.scriptBody = 0;
    player.cursor = 0;
  }

  // What the constructor, the load and the host set up before a run, and what ResetPlayer (in
  // Start) leaves alone: options, colours, the palettes' colours (applying one adjusts its reds),
  // the current palette and sound, the wave device at its default rate with every clip prepared
  // on it, the stacks' contents, keys, clock, messages and the random generator.
  void RestoreFreshState(uint8_t control) {
    rkora::Player& player = driver_.player();
    for (size_t i = 0; i < paletteColours_.size(); ++i) {
      std::memcpy(player.palettes[i]->colours.get(), paletteColours_[i].data(),
                  paletteColours_[i].size());
    }
    player.colours = rkora::ColourModel::Initial();
    player.currentPalette = 0;
    player.currentSound = -1;
    player.callStack.fill(0);
    player.loopCounters.fill(0);
    for (int i = 0; i < player.soundCount; ++i) player.sounds[i]->Detach();
    host_.wave.Close();
    host_.wave.Open(rkora::kDefaultSampleRate);
    for (int i = 0; i < player.soundCount; ++i) player.sounds[i]->Attach(&host_.wave);
    host_.keys.ReleaseAll();
    host_.clock.Set(kStartMs);
    host_.messages.shown.clear();
    host_.beeper.count = 0;
    player.random.Seed(1);
    // The window back at the size it opens with (screen mode 0 without the stretch option),
    // which the previous run's screen modes may have changed.
    player.screenMode = 0;
    player.options = control & rkora::kOptionDebug;
    driver_.ResizeWindow();
    player.options = control & 7;
  }

  rkora::fuzz::FuzzHost host_;
  rkora::RunDriver driver_;
  rkora::Player textLoader_{rkora::Host{}, 0};
  std::vector<std::vector<uint8_t>> paletteColours_;
  Bytes emptyBanks_;  // the bytes after the script text of a file with empty banks
  Bytes file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 60000) return 0;
  static Fixture fixture;
  fixture.Run(data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
