// Runs an arbitrary script body with a small image bank and sound bank for a bounded number of
// ticks and statements. Input: the first byte chooses the option bits and key state, the rest is
// the script body.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_host.h"
#include "platform/byte_reader.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "player/script/run_tick.h"
#include "tests/support/scenario_writer.h"

namespace {

rkora::test::Bytes Banks(rkora::test::Scenario scenario) {
  using rkora::test::Bytes;
  rkora::test::ImageBank images;
  Bytes colours;
  for (int i = 0; i < 256 * 3; ++i) colours.push_back(static_cast<uint8_t>(i * 7));
  images.Palette(0, colours).Palette(48, Bytes(48, 0x80));
  images.Picture(rkora::test::PictureData({0xF2, 1, 2, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  images.Picture(rkora::test::PictureData({0xEE, 0x21, 0x4E, 0xFF, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}));
  rkora::test::SoundBank sounds;
  sounds.Record(1, Bytes(64, 0x37)).Record(0, Bytes(100, 0x10)).Record(3, Bytes{});
  scenario.Section(images.Build()).Section(sounds.Build());
  return scenario.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 60000) return 0;
  const uint8_t control = data[0];
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const rkora::test::Bytes file =
      Banks(rkora::test::Scenario(rkora::test::Script({"pics.nak", "snd.pkn"}, body)));

  rkora::fuzz::FuzzHost fuzzHost;
  rkora::Player player(fuzzHost.host(), control & 7);
  player.arguments = {"/tmp/fuzz.rks", "/d", "-t30"};
  rkora::MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
  if (!rkora::LoadScenarioFrom(player, &reader)) return 0;
  if (control & 0x08) fuzzHost.keys.Press(rkora::vk::kSpace);
  if (control & 0x10) fuzzHost.keys.Press(rkora::vk::kEnter);
  ResetPlayer(player);
  for (int tick = 1; tick <= 60; ++tick) {
    fuzzHost.clock.Set(1000 + 10 * tick);
    player.statementBudget = 1000;
    if (!rkora::RunTick(player)) break;
  }
  return 0;
}
