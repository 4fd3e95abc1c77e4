/*
 * Builds each view as a new vector and leaves the player unchanged: calls and loops are copied
 * from the player's stacks, while brackets are found by rescanning the text from its first byte.
 */
#include "player/script/script_views.h"

#include <algorithm>

namespace rkora {

namespace {

// A negative depth gives 0, hence an empty view; one above kStackDepth is cut to it, which keeps
// the copies below within the stacks.
int InUse(int16_t depth) {
  return std::clamp<int>(depth, 0, kStackDepth);
}

}  // namespace

std::vector<uint32_t> OpenCalls(const Player& player) {
  const int depth = InUse(player.callDepth);
  return std::vector<uint32_t>(player.callStack.begin(), player.callStack.begin() + depth);
}

std::vector<OpenLoop> OpenLoops(const Player& player) {
  std::vector<OpenLoop> loops;
  loops.reserve(InUse(player.loopDepth));
  for (int i = 0; i < InUse(player.loopDepth); ++i) {
    loops.push_back(OpenLoop{player.loopStarts[i], player.loopCounters[i]});
  }
  return loops;
}

std::vector<OpenBracket> EnclosingBrackets(const Player& player, uint32_t pos) {
  // A stack matches each closing byte with the latest unmatched opening one of its kind, which
  // is the partner the forward count from that opening byte finds.
  std::vector<uint32_t> brackets;
  std::vector<uint32_t> braces;
  // The byte at `pos` is not counted: a "]" there leaves its loop open, and a "[" there is not
  // listed.
  const uint32_t end = std::min<uint32_t>(pos, player.scriptLength);
  const uint8_t* text = player.text();
  for (uint32_t i = 0; i < end; ++i) {
    switch (text[i]) {
      case '[':
        brackets.push_back(i);
        break;
      case ']':
        if (!brackets.empty()) brackets.pop_back();
        break;
      case '{':
        braces.push_back(i);
        break;
      case '}':
        if (!braces.empty()) braces.pop_back();
        break;
      default:
        break;
    }
  }
  std::vector<OpenBracket> open;
  open.reserve(brackets.size() + braces.size());
  for (uint32_t at : brackets) open.push_back(OpenBracket{at, '['});
  for (uint32_t at : braces) open.push_back(OpenBracket{at, '{'});
  // Each list ascends alone, but joined they may not: "{[{" gives 1, 0, 2, sorted to 0, 1, 2.
  std::sort(open.begin(), open.end(),
            [](const OpenBracket& a, const OpenBracket& b) { return a.at < b.at; });
  return open;
}

}  // namespace rkora
