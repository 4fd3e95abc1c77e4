// `rks check`: a static check of a loaded scenario for the people who write scenarios.
//
// The script body is read statement by statement from its start to the end of the text, the
// way the statement loop reads it (its recognition and the argument shapes of statement_table.h),
// but in text order: no jump is taken, no wait waits, every block is entered. What the loop would
// forgive or misread is reported, each finding with a severity and a code that stays the same
// from one version to the next (the manual lists them all):
//   - a jump or call to a label that does not exist, and a label defined twice;
//   - a bracket or brace without its partner, an "else" that follows no block or is followed by
//     no block, a "ret" that no call reaches, a loop "[3" that lacks the "l" of its count;
//   - a word that partial keyword matches read as a statement ("pwal3" runs as "pal"), and text
//     that is no statement at all ("D0", "wmov10,0", a number no statement reads);
//   - a word that runs into the end mark, so that the run goes on past it ("fin\");
//   - a timing statement followed by a blank ("t 120" waits for tick 0);
//   - a literal picture, palette, clip, view, screen mode or variable index out of range, and a
//     division by a literal 0;
//   - statements behind the end mark that no label leads to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/script/diagnostics.h"

namespace rks {

// error: the run ends there or does something other than the text says; warning: the run
// forgives it; note: nothing goes wrong, but the text is likely not what was meant.
enum class Severity : uint8_t { kError, kWarning, kNote };
const char* SeverityName(Severity severity);

struct CheckFinding {
  uint32_t position = 0;  // offset into the script text
  uint32_t line = 0;      // 1-based, counted from the first line of the script text; 0: none
  uint32_t column = 0;    // 1-based, in bytes
  Severity severity = Severity::kWarning;
  std::string code;  // stable, lower case with dashes ("missing-label")
  std::string message;
};

// The findings on the player's loaded script, in text order. The player's cursor and random
// generator are used while reading and left changed.
std::vector<CheckFinding> CheckScript(rkora::Player& player);

// The code and severity `rks check` gives what the run counted as `diagnostic`: the same code
// as the static finding of the same mistake.
const char* DiagnosticCode(rkora::Diagnostic diagnostic);
Severity DiagnosticSeverity(rkora::Diagnostic diagnostic);

}  // namespace rks
