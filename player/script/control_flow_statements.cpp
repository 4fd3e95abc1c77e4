// Jumps, subroutine calls and returns, counted and conditional loops, and conditional blocks.
//
// Targets and partners are what the text scans find (script/scan_cache.h): a label is the first
// "#<n>" in text order, and brackets and braces are matched by counting every one of them in the
// raw text. What lies beyond the limits ends the run as a script error, with the beep and the
// cursor on the statement: a taken jump or call whose label does not exist, a bracket or brace
// with no partner, a call with 64 returns already open, a counted loop with 64 counters already
// open, a "]" of a counted loop with no counter open, and a "ret" with no call open. Carrying on
// past any of them would run the script from a place it never meant to reach.
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/expression.h"
#include "player/script/scan_cache.h"
#include "player/script/scanner.h"
#include "player/script/statements.h"

namespace rkora {

namespace {

struct JumpTarget {
  bool taken = false;
  int32_t label = 0;
};

// The condition (absent: true), any spaces, then the label expression.
JumpTarget ReadJump(Player& player) {
  JumpTarget jump;
  jump.taken = EvaluateCondition(player) != 0;
  while (At(player) == ' ') ++player.cursor;
  jump.label = EvaluateExpression(player);
  return jump;
}

}  // namespace

Flow Jump(Player& player, uint32_t start) {
  const JumpTarget jump = ReadJump(player);
  if (!jump.taken) return Flow::kNext;
  const std::optional<uint32_t> target = ScanCacheFor(player).Label(jump.label);
  if (!target) return ScriptError(player, start, Diagnostic::kMissingLabel);
  player.cursor = *target;
  return Flow::kNext;
}

Flow Call(Player& player, uint32_t start) {
  const JumpTarget jump = ReadJump(player);
  if (!jump.taken) return Flow::kNext;
  const uint32_t back = player.cursor;  // right after the label expression
  if (player.callDepth < 0 || player.callDepth >= kStackDepth) {
    return ScriptError(player, start, Diagnostic::kCallTooDeep);
  }
  const std::optional<uint32_t> target = ScanCacheFor(player).Label(jump.label);
  if (!target) return ScriptError(player, start, Diagnostic::kMissingLabel);
  player.callStack[player.callDepth++] = back;
  player.cursor = *target;
  return Flow::kNext;
}

Flow Return(Player& player, uint32_t start) {
  if (player.callDepth <= 0 || player.callDepth > kStackDepth) {
    return ScriptError(player, start, Diagnostic::kReturnWithoutCall);
  }
  player.cursor = player.callStack[--player.callDepth];
  return Flow::kNext;
}

Flow LoopStart(Player& player) {
  const uint32_t open = player.cursor;
  if (Ahead(player, 1) == 'l') {
    if (player.loopDepth < 0 || player.loopDepth >= kStackDepth) {
      return ScriptError(player, open, Diagnostic::kLoopTooDeep);
    }
    player.cursor += 2;
    player.loopStarts[player.loopDepth] = open;
    player.loopCounters[player.loopDepth++] = Low16(EvaluateExpression(player));
    return Flow::kNext;
  }
  ++player.cursor;
  if (EvaluateCondition(player) != 0) return Flow::kNext;
  // Skipped: on past the matching "]". A condition written after it is not evaluated here; it is
  // read as the next statement.
  const std::optional<uint32_t> close = ScanCacheFor(player).CloseBracket(player.cursor);
  if (!close) return ScriptError(player, open, Diagnostic::kMissingPartner);
  player.cursor = *close + 1;
  return Flow::kNext;
}

Flow LoopEnd(Player& player) {
  const uint32_t close = player.cursor;
  const std::optional<uint32_t> open = ScanCacheFor(player).OpenBracket(close);
  if (!open) return ScriptError(player, close, Diagnostic::kMissingPartner);
  player.cursor = *open;
  if (Ahead(player, 1) == 'l') {
    // The top counter, whichever "[l" pushed it.
    if (player.loopDepth <= 0 || player.loopDepth > kStackDepth) {
      return ScriptError(player, close, Diagnostic::kLoopEndWithoutLoop);
    }
    int16_t& counter = player.loopCounters[player.loopDepth - 1];
    counter = Low16(counter - 1);
    if (counter != 0) {
      player.cursor = *open + 2;
      EvaluateExpression(player);  // the count is read again only to move past it
      return Flow::kNext;
    }
    --player.loopDepth;
    player.cursor = close + 1;
    return Flow::kNext;
  }
  // A conditional loop ends the call after every pass; the next pass (or what follows the loop)
  // runs at the next call.
  player.cursor = close + 1;
  if (EvaluateCondition(player) != 0) player.cursor = *open;
  return Flow::kYield;
}

Flow BlockStart(Player& player) {
  const uint32_t open = player.cursor;
  ++player.cursor;
  if (EvaluateCondition(player) != 0) return Flow::kNext;
  const std::optional<uint32_t> close = ScanCacheFor(player).CloseBrace(player.cursor);
  if (!close) return ScriptError(player, open, Diagnostic::kMissingPartner);
  player.cursor = *close + 1;
  SkipBlanks(player);
  if (!MatchRest(player, "else")) return Flow::kNext;
  SkipBlanks(player);
  // The else block is a block statement of its own, with its own optional condition.
  if (At(player) != '{') return ScriptError(player, player.cursor, Diagnostic::kElseWithoutBlock);
  return Flow::kNext;
}

Flow BlockEnd(Player& player) {
  const uint32_t end = player.cursor;
  ++player.cursor;
  SkipBlanks(player);
  if (!MatchRest(player, "else")) return Flow::kNext;
  SkipBlanks(player);
  if (At(player) != '{') return ScriptError(player, player.cursor, Diagnostic::kElseWithoutBlock);
  ++player.cursor;
  // Exactly one else block is passed over.
  const std::optional<uint32_t> close = ScanCacheFor(player).CloseBrace(player.cursor);
  if (!close) return ScriptError(player, end, Diagnostic::kMissingPartner);
  player.cursor = *close + 1;
  return Flow::kNext;
}

}  // namespace rkora
