// Small bounded reads at the script cursor, shared by the evaluator and the statements.
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player.h"

namespace rkora {

inline constexpr int kEndOfText = -1;

// The byte at the cursor, or kEndOfText once the cursor has left the text.
inline int At(const Player& player) {
  return player.cursor < player.scriptLength ? player.scriptText[player.cursor] : kEndOfText;
}

// The byte `ahead` bytes after the cursor, or kEndOfText.
inline int Ahead(const Player& player, uint32_t ahead) {
  const uint64_t pos = uint64_t{player.cursor} + ahead;
  return pos < player.scriptLength ? player.scriptText[pos] : kEndOfText;
}

// Passes over one byte without looking at it (the separator between two arguments). At the end
// of the text there is nothing to pass, and the cursor stays at the end.
inline void PassOne(Player& player) {
  if (player.cursor < player.scriptLength) ++player.cursor;
}

// When the text at the cursor begins with `rest`, moves past it and gives true; otherwise leaves
// the cursor where it is.
inline bool MatchRest(Player& player, std::string_view rest) {
  if (uint64_t{player.cursor} + rest.size() > player.scriptLength) return false;
  const uint8_t* at = player.scriptText.get() + player.cursor;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (at[i] != static_cast<uint8_t>(rest[i])) return false;
  }
  player.cursor += static_cast<uint32_t>(rest.size());
  return true;
}

}  // namespace rkora
