// Read-only views of a run for debuggers: the open calls, the open counted loops and the
// brackets and braces around a position, each with the script position it stands at.
#pragma once

#include <cstdint>
#include <vector>

#include "player/player.h"

namespace rkora {

// One open counted loop, outermost first: where its "[l" stands and the repetitions left.
struct OpenLoop {
  uint32_t start = 0;
  int16_t remaining = 0;
};

// A "[" or "{" whose partner lies at or after a position: the position is inside it.
struct OpenBracket {
  uint32_t at = 0;
  uint8_t kind = '[';  // '[' or '{'
};

// The return positions of the open calls, outermost first (right after each call's label, on the
// call's own line). A depth outside 0-64 shows what lies inside the stack.
std::vector<uint32_t> OpenCalls(const Player& player);
std::vector<OpenLoop> OpenLoops(const Player& player);
// The loops and blocks of the text around `pos`, outermost first, partnered as the statements
// partner them: brackets with brackets and braces with braces, each counted in the raw text.
std::vector<OpenBracket> EnclosingBrackets(const Player& player, uint32_t pos);

}  // namespace rkora
