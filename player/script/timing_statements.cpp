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

uint64_t DiagnosticsNoted(const Player& player) {
  uint64_t noted = 0;
  for (const DiagnosticCount& c : player.diagnostics.counts) noted += c.count;
  return noted;
}

}  // namespace

WaitTick ReadWaitTick(Player& player) {
  const uint32_t from = player.cursor;
  const uint64_t notedBefore = DiagnosticsNoted(player);
  WaitTick wait;
  wait.tick = EvaluateExpression(player);
  // The terms that read what changes while the run waits, or draw a random number, begin with
  // these letters. The same letters elsewhere in the value (a switch term "OK") only make the
  // answer a cautious no.
  wait.steady = DiagnosticsNoted(player) == notedBefore;
  for (uint32_t at = from; wait.steady && at < player.cursor; ++at) {
    const uint8_t c = player.text()[at];
    wait.steady = c != 'K' && c != 'T' && c != 'P' && c != 'R';
  }
  return wait;
}

Flow WaitAgain(Player& player, uint32_t start, const WaitTick& wait) {
  player.cursor = start;  // read and evaluated again at the next call
  if (wait.steady) player.clockWaitTick = wait.tick;
  return Flow::kYield;
}

Flow WaitStatement(Player& player, uint32_t start) {
  ++player.cursor;  // the "t"
  if (At(player) == 'c') return ResetTimeBase(player);
  const WaitTick wait = ReadWaitTick(player);
  if (!WaitIsDue(player, wait.tick)) return WaitAgain(player, start, wait);
  if (At(player) == 'c') return ResetTimeBase(player);
  return Flow::kNext;
}

Flow TimeMark(Player& player, uint32_t start) {
  const WaitTick wait = ReadWaitTick(player);
  if (!WaitIsDue(player, wait.tick)) return WaitAgain(player, start, wait);
  player.waitPending = 0;
  return Flow::kNext;
}

Flow TickRateStatement(Player& player) {
  player.tickRate = Low16(EvaluateExpression(player));
  return Flow::kNext;
}

}  // namespace rkora
