/*
 * Each workload builds a fresh Player on virtual devices. One loads a scenario and redraws its
 * pictures into the same frame buffer; the other places script text directly in the player and
 * runs a single tick.
 */
#include "bench/web/engine_workloads.h"

#include <cstring>
#include <memory>
#include <string>

#include "codecs/picture.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "player/script/run_tick.h"

namespace rkora::bench {

uint64_t DrawPictures(std::span<const uint8_t> scenario, int rounds) {
  VirtualHost devices;
  Player player(devices.host(), 0);
  MemoryReader reader(scenario);
  if (!LoadScenarioFrom(player, &reader)) return 0;
  uint64_t pixels = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < player.pictureCount; ++i) {
      const Picture* picture = player.pictures[i].get();
      if (picture == nullptr) continue;
      picture->Draw(0, player.frameBits.get());
      pixels += kFrameBytes;
    }
  }
  // Adding a byte read back from the frame makes the result depend on what the draws wrote.
  return pixels + player.frameBits[kFrameBytes / 2];
}

uint64_t RunStatements(uint64_t statements) {
  VirtualHost devices;
  Player player(devices.host(), 0);
  std::string body;
  // Six copies of nine statements make 54 per pass, and the whole text is 368 bytes, well within
  // the 16-bit scriptLength.
  for (int i = 0; i < 6; ++i) {
    body += "+@1,1 -@2,3 =@3,@1 ^@4,255 *@5,3 &@6,@5 |@7,12 %@8,7 /@9,2 ";
  }
  const std::string text = "#1 [l0 " + body + "] jmp 1";
  player.scriptText = std::make_unique<uint8_t[]>(text.size());
  std::memcpy(player.scriptText.get(), text.data(), text.size());
  player.scriptLength = static_cast<uint16_t>(text.size());
  player.scriptBody = 0;
  player.tickRate = kDefaultTickRate;
  ResetPlayer(player);
  player.statementBudget = statements;
  devices.clock.Advance(10);
  RunTick(player);
  // The uint16_t step stops a negative variable from sign-extending: -1 adds 65535.
  return static_cast<uint64_t>(static_cast<uint16_t>(player.variables[1])) + player.cursor;
}

}  // namespace rkora::bench
