/*
 * Tallies what a run met and later turns the tallies into readable lines. NoteDiagnostic stores
 * only a count and a raw offset in the player; DescribeDiagnostics does the costlier scan for line
 * and column, once for each kind met. The offsets mean something only against the script text that
 * was running when they were noted.
 */
#include "player/script/diagnostics.h"

#include "player/player.h"

namespace rkora {

bool RunDiagnostics::empty() const {
  for (const DiagnosticCount& c : counts) {
    if (c.count != 0) return false;
  }
  return true;
}

void NoteDiagnostic(Player& player, Diagnostic diagnostic, uint32_t at) {
  DiagnosticCount& c = player.diagnostics.counts[static_cast<size_t>(diagnostic)];
  // A count of 0 marks the kind as not yet met, so the position has to be taken before the
  // increment; later notes leave it alone.
  if (c.count == 0) c.first = at;
  // Stops at UINT32_MAX, since wrapping to 0 would make the kind look unmet and let the next note
  // replace its first position.
  if (c.count != UINT32_MAX) ++c.count;
}

const char* DiagnosticText(Diagnostic diagnostic) {
  switch (diagnostic) {
    case Diagnostic::kVariableIndex:
      return "a variable index outside 0-1023";
    case Diagnostic::kDivisionByZero:
      return "a division by 0";
    case Diagnostic::kRandomBoundZero:
      return "a random bound of 0";
    case Diagnostic::kMissingPicture:
      return "a picture number the banks do not hold";
    case Diagnostic::kMissingPalette:
      return "a palette number the banks do not hold";
    case Diagnostic::kMissingClip:
      return "a clip number the banks do not hold";
    case Diagnostic::kMissingView:
      return "a view number outside 0-7";
    case Diagnostic::kScreenMode:
      return "a screen mode outside 0-3";
    case Diagnostic::kArgumentCutOff:
      return "an argument cut off by the end of the text";
    case Diagnostic::kDrawOutside:
      return "a picture reaching outside the frame buffer";
    case Diagnostic::kRectangleOutside:
      return "a rectangle reaching outside the frame buffer";
    case Diagnostic::kCallTooDeep:
      return "a 65th call";
    case Diagnostic::kLoopTooDeep:
      return "a 65th counted loop";
    case Diagnostic::kMissingLabel:
      return "a jump or call to a label that does not exist";
    case Diagnostic::kMissingPartner:
      return "a bracket or brace without its partner";
    case Diagnostic::kReturnWithoutCall:
      return "a return with no call open";
    case Diagnostic::kLoopEndWithoutLoop:
      return "the end of a counted loop with no count open";
    case Diagnostic::kElseWithoutBlock:
      return "an else without a block";
  }
  return "";
}

bool IsScriptError(Diagnostic diagnostic) {
  // Rests on the order of the enum: a forgiven kind added after kCallTooDeep would be reported as
  // a script error.
  return diagnostic >= Diagnostic::kCallTooDeep;
}

LineColumn ScriptLineColumn(const uint8_t* text, uint32_t length, uint32_t position) {
  LineColumn at;
  uint32_t lineStart = 0;
  for (uint32_t i = 0; i < position && i < length; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      lineStart = i + 1;
    }
  }
  at.column = position - lineStart + 1;
  return at;
}

std::vector<std::string> DescribeDiagnostics(const Player& player) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < kDiagnosticKinds; ++i) {
    const DiagnosticCount& c = player.diagnostics.counts[i];
    if (c.count == 0) continue;
    const auto diagnostic = static_cast<Diagnostic>(i);
    const LineColumn at = ScriptLineColumn(player.text(), player.scriptLength, c.first);
    std::string line = std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
    if (IsScriptError(diagnostic)) line += "script error: ";
    line += DiagnosticText(diagnostic);
    if (c.count > 1) line += " (" + std::to_string(c.count) + " times)";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace rkora
