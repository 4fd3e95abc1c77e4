// Waits, the time base, time marks, the tick rate, and the nine statements on variables.
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/scanner.h"
#include "player/script/statements.h"
#include "player/script/tick_clock.h"
#include "player/script/variable_statement.h"

namespace rkora {

namespace {

// "tc" (and the "c" after a due wait): restart the clock; a digit right after the "c" is a time
// mark to wait for.
Flow ResetTimeBase(Player& player) {
  StartClock(player, NowMs(player));
  ++player.cursor;  // the "c"
  if (IsDigit(At(player))) player.waitPending = 1;
  return Flow::kNext;
}

int16_t Low16(uint32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

}  // namespace

Flow WaitStatement(Player& player, uint32_t start) {
  ++player.cursor;  // the "t"
  if (At(player) == 'c') return ResetTimeBase(player);
  const int32_t target = EvaluateExpression(player);
  if (!WaitIsDue(player, target)) {
    player.cursor = start;  // read and evaluated again at the next call
    return Flow::kYield;
  }
  if (At(player) == 'c') return ResetTimeBase(player);
  return Flow::kNext;
}

Flow TimeMark(Player& player, uint32_t start) {
  const int32_t target = EvaluateExpression(player);
  if (!WaitIsDue(player, target)) {
    player.cursor = start;
    return Flow::kYield;
  }
  player.waitPending = 0;
  return Flow::kNext;
}

Flow TickRateStatement(Player& player) {
  player.tickRate = Low16(static_cast<uint32_t>(EvaluateExpression(player)));
  return Flow::kNext;
}

Flow VariableStatement(Player& player) {
  const uint32_t start = player.cursor;
  const int op = At(player);
  ++player.cursor;
  if (At(player) != '@') return Flow::kNext;  // the operator alone is consumed
  ++player.cursor;
  const int32_t index = EvaluateExpression(player);
  PassOne(player);  // one separator byte, whatever it is
  const int32_t value = EvaluateExpression(player);
  if (static_cast<uint32_t>(index) >= uint32_t{kVariableCount}) {
    NoteDiagnostic(player, Diagnostic::kVariableIndex, start);
  } else if (value == 0 && (op == '/' || op == '%')) {
    NoteDiagnostic(player, Diagnostic::kDivisionByZero, start);
  }
  ApplyVariableOperator(player, op, index, value);
  return Flow::kNext;
}

}  // namespace rkora
