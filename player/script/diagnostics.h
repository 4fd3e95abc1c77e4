// What a run forgave: each case the language lets pass without a word (a variable that does not
// exist, a division by 0, a number that names nothing, ...) is counted, with the script position
// where it first happened; and when a script error ends the run, its cause.
//
// Plain data in the Player (Player::diagnostics), reset at the start of every run, so that every
// host can show it: `rks trace --diagnostics` prints it when the run ends, a debugger can show
// it while the run goes on. Noting costs nothing on the paths the scripts take: every note sits
// in a branch that was already there for the forgiving case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rkora {

struct Player;

enum class Diagnostic : uint8_t {
  // Forgiven: the run goes on.
  kVariableIndex,     // a variable index outside 0-1023: it reads 0, a write goes nowhere
  kDivisionByZero,    // a division or remainder by 0: the value stays as it was
  kRandomBoundZero,   // a random term with a bound of 0: it gives 0
  kMissingPicture,    // a picture number the banks do not hold: nothing is drawn
  kMissingPalette,    // a palette number the banks do not hold: nothing is applied
  kMissingClip,       // a clip number the banks do not hold: nothing plays
  kMissingView,       // a view number outside 0-7: the statement changes nothing
  kScreenMode,        // a screen mode outside 0-3: a beep, and the mode stays
  kArgumentCutOff,    // an argument the end of the text cuts off: it reads 0
  kDrawOutside,       // a picture with pixels outside the frame buffer: those are left out
  kRectangleOutside,  // a rectangle reaching outside the frame buffer: that part is left out
  // Script errors: the beep, and the run ends.
  kCallTooDeep,         // a 65th call open at once
  kLoopTooDeep,         // a 65th counted loop open at once
  kMissingLabel,        // a jump or call to a label that does not exist
  kMissingPartner,      // a bracket or brace without its partner
  kReturnWithoutCall,   // "ret" with no call open
  kLoopEndWithoutLoop,  // the "]" of a counted loop with no count open
  kElseWithoutBlock,    // "else" not followed by a block
};
inline constexpr size_t kDiagnosticKinds = static_cast<size_t>(Diagnostic::kElseWithoutBlock) + 1;

struct DiagnosticCount {
  uint32_t count = 0;  // times the run met it
  uint32_t first = 0;  // script position (offset into scriptText) of the first time
};

struct RunDiagnostics {
  std::array<DiagnosticCount, kDiagnosticKinds> counts{};  // indexed by Diagnostic
  const DiagnosticCount& operator[](Diagnostic d) const { return counts[static_cast<size_t>(d)]; }
  bool empty() const;
};

// Counts one case at script position `at`. Out of line and cold: it is only ever called from
// the forgiving branches.
[[gnu::cold]] void NoteDiagnostic(Player& player, Diagnostic diagnostic, uint32_t at);

// What the diagnostic means, in a few words ("a division by 0").
const char* DiagnosticText(Diagnostic diagnostic);
// True for the causes of a script error, which end the run.
bool IsScriptError(Diagnostic diagnostic);

struct LineColumn {
  uint32_t line = 1;    // 1-based, counted from the first line of the script text
  uint32_t column = 1;  // 1-based, in bytes
};
LineColumn ScriptLineColumn(const uint8_t* text, uint32_t length, uint32_t position);

// One line for each diagnostic met, in the order of the Diagnostic values:
// "LINE:COLUMN: a division by 0 (3 times)", "LINE:COLUMN: script error: ..." for the cause.
std::vector<std::string> DescribeDiagnostics(const Player& player);

}  // namespace rkora
