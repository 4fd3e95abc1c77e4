// Expressions and conditions of the scenario language.
//
// An expression is one term, optionally followed by operators that work strictly from left to
// right, each with a literal number as its right operand. A condition is written operator first:
// =a,b !a,b <a,b <=a,b >a,b >=a,b, and the time-window forms =T...,b and !T...,b.
#pragma once

#include <cstdint>

#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/scanner.h"

namespace rkora {

// Every term but a plain number.
int32_t EvaluateTerm(Player& player);

// Evaluates the expression at the cursor and leaves the cursor on the first byte it did not
// consume. A byte that begins no term gives 0 and consumes nothing. A number (a digit or "-")
// is the whole expression, and the commonest one, so it is read inline.
inline int32_t EvaluateExpression(Player& player) {
  if (player.cursor < player.scriptLength) {
    const uint8_t c = player.scriptText[player.cursor];
    if (IsDigit(c) || c == '-') return ParseNumberAtCursor(player);
  }
  return EvaluateTerm(player);
}

// The next argument of a statement, one that is always present: one separator byte passed over,
// whatever it is, then the expression.
inline int32_t NextArgument(Player& player) {
  PassOne(player);
  return EvaluateExpression(player);
}

// Evaluates the condition at the cursor: 1 or 0. A byte that begins no condition gives 1 and
// consumes nothing.
int EvaluateCondition(Player& player);

}  // namespace rkora
