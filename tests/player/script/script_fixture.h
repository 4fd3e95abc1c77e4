// A Player on the virtual platform with a script set up directly (no loader), for the
// interpreter's unit tests.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/script/scan_cache.h"

namespace rkora::test {

using ScriptHost = VirtualHost;

// Makes `text` the player's whole script, with the body and the cursor at `body`.
inline void SetScript(Player& player, std::string_view text, uint32_t body = 0) {
  player.scriptText = std::make_unique<uint8_t[]>(text.size());
  std::memcpy(player.scriptText.get(), text.data(), text.size());
  player.scriptLength = static_cast<uint16_t>(text.size());
  player.scriptBody = body;
  player.cursor = body;
  player.tickRate = kDefaultTickRate;
  player.scanCache.reset();
}

}  // namespace rkora::test
