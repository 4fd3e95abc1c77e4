// A fixture that runs scripts on a directly set up Player, call by call on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "player/player.h"
#include "player/script/run_tick.h"
#include "tests/player/script/script_fixture.h"

namespace rkora::test {

class RecordingObserver : public RunObserver {
 public:
  void SoundPlayed(int clip, bool loop) override {
    events.push_back("play " + std::to_string(clip) + (loop ? " loop" : ""));
  }
  void SoundStopped() override { events.push_back("stop"); }
  void RateChanged(int32_t rate) override { events.push_back("rate " + std::to_string(rate)); }
  void SoundReset() override { events.push_back("reset"); }
  std::vector<std::string> events;
};

class RunFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kStart = 5000;

  RunFixture() : player(MakeHost(), 0) {}

  Host MakeHost() {
    Host h = host.host();
    h.observer = &observer;
    return h;
  }

  // The script text is header + body; the run starts at the body.
  void Load(std::string_view body, std::string_view header = "") {
    std::string text(header);
    text += body;
    SetScript(player, text, static_cast<uint32_t>(header.size()));
    ResetPlayer(player);
    host.clock.Set(kStart);
  }

  // One RunTick with the clock at kStart + ms (a generous budget keeps a faulty loop finite).
  bool CallAt(uint32_t ms) {
    host.clock.Set(kStart + ms);
    player.statementBudget = 20000000;
    return RunTick(player);
  }

  ScriptHost host;
  RecordingObserver observer;
  Player player;
};

}  // namespace rkora::test
