// Waits, the time base, time marks, the tick rate, and the nine statements on variables.
#include "core/player.h"
#include "script/cursor.h"
#include "script/expression.h"
#include "script/scanner.h"
#include "script/statements.h"
#include "script/tick_clock.h"

namespace rkora {

namespace {

// "tc" (and the "c" after a due wait): restart the clock; a digit right after the "c" is a time
// mark to wait for.
Flow ResetTimeBase(Player& player) {
  player.startTime = NowMs(player);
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
  const int op = At(player);
  ++player.cursor;
  if (At(player) != '@') return Flow::kNext;  // the operator alone is consumed
  ++player.cursor;
  const int32_t index = EvaluateExpression(player);
  PassOne(player);
  const int32_t value = EvaluateExpression(player);
  // An index outside 0-1023 names no variable: the statement is read in full and the write is
  // dropped, so the run goes on as if the statement had stored into nowhere.
  if (index < 0 || index >= kVariableCount) return Flow::kNext;
  int16_t& variable = player.variables[index];
  const int32_t old = variable;
  const uint32_t a = static_cast<uint32_t>(old);
  const uint32_t b = static_cast<uint32_t>(value);
  uint32_t result = a;
  switch (op) {
    case '=':
      result = b;
      break;
    case '+':
      result = a + b;
      break;
    case '-':
      result = a - b;
      break;
    case '&':
      result = a & b;
      break;
    case '|':
      result = a | b;
      break;
    case '^':
      result = a ^ b;
      break;
    case '*':
      result = a * b;
      break;
    // Dividing by 0 leaves the variable as it was. old is a widened 16-bit value, so
    // -2147483648 / -1 cannot arise here.
    case '/':
      if (value != 0) result = static_cast<uint32_t>(old / value);
      break;
    case '%':
      if (value != 0) result = static_cast<uint32_t>(old % value);
      break;
    default:
      break;
  }
  variable = Low16(result);
  return Flow::kNext;
}

}  // namespace rkora
