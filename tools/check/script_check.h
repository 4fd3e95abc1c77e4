// `rks check`: a static check of a loaded scenario for the people who write scenarios.
//
// The script body is read statement by statement from its start to the end of the text, the
// way the statement loop reads it (its recognition and the argument shapes of statement_table.h),
// but in text order: no jump is taken, no wait waits, every block is entered. What the loop would
// forgive or misread is reported:
//   - a jump or call to a label that does not exist, and a label defined twice;
//   - a bracket or brace without its partner;
//   - a word that partial keyword matches read as a statement ("pwal3" runs as "pal");
//   - a word that runs into the end mark, so that the run goes on past it ("fin\");
//   - a literal picture, palette or clip number that the banks do not hold;
//   - statements behind the end mark that no label leads to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"

namespace rks {

struct CheckFinding {
  uint32_t position = 0;  // offset into the script text
  uint32_t line = 0;      // 1-based, counted from the first line of the script text
  uint32_t column = 0;    // 1-based, in bytes
  std::string message;
};

// The findings on the player's loaded script, in text order. The player's cursor and random
// generator are used while reading and left changed.
std::vector<CheckFinding> CheckScript(rkora::Player& player);

}  // namespace rks
