// Timing: waits, the time base, time marks and the tick rate.
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/scanner.h"
#include "player/script/statements.h"
#include "player/script/tick_clock.h"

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
  player.tickRate = Low16(EvaluateExpression(player));
  return Flow::kNext;
}

}  // namespace rkora
