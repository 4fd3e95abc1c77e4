// A Player on the virtual platform for the loader and sound tests, with loading from bytes.
#pragma once

#include <memory>
#include <span>

#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "tests/support/scenario_writer.h"

namespace rkora::test {

struct TestPlayer {
  VirtualClock clock{1000};
  VirtualWaveDevice wave{clock};
  RecordingMessages messages;
  std::unique_ptr<Player> player;

  TestPlayer() {
    wave.SetLogging(true);
    Host host;
    host.clock = &clock;
    host.messages = &messages;
    host.wave = &wave;
    player = std::make_unique<Player>(host, 0);
  }

  bool Load(const Bytes& file, ScenarioReport* report = nullptr) {
    MemoryReader reader{std::span<const uint8_t>(file)};
    return LoadScenarioFrom(*player, &reader, report);
  }
  std::string Text() const {
    return std::string(reinterpret_cast<const char*>(player->text()), player->scriptLength);
  }
  using Messages = std::vector<std::pair<std::string, std::string>>;
};

// What reading one bank section from the start of `section` gave: the bank reader's result and
// how many bytes it took from the file.
struct BankRead {
  bool result;
  size_t consumed;
};
template <typename BankReader>
BankRead ReadBankWith(BankReader read, Player& player, const Bytes& section, uint32_t size) {
  MemoryReader reader{std::span<const uint8_t>(section)};
  const bool result = read(player, size, reader);
  return {result, reader.position()};
}

}  // namespace rkora::test
