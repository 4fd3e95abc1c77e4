// The decoded form of the statements: each statement position of the script text read once into
// 16 bytes (what the statement does, its operands, where it ends, where the statement after it
// begins, and the targets its scans found), which the statement loop (run_tick.cpp) runs instead
// of reading the text again. The text does not change while it is loaded, so a position always
// decodes alike, and a decoded statement does exactly what the general statement does there.
//
// Only what the text alone decides is decoded. What a decoded statement reads at run time (the
// variables, the stacks) it reads when it runs; what the general statement would meet as a
// script error or a diagnostic (a full or empty stack, a missing label or partner, a variable
// beyond the table, a division by 0 or by a variable, an argument cut off by the end of the
// text) is left to the general statement, read from the text: at decoding (kGeneral) for what
// the text decides, at run time for the stacks. Positions whose first byte is a digit are
// kGeneral too, because a pending time mark reads them (TimeMark).
#pragma once

#include <cstdint>

#include "player/player.h"

namespace rkora {

struct ScanCache;

enum class DecodedKind : uint8_t {
  kUnread,     // not decoded yet
  kEndOfText,  // the position right after the text
  kGeneral,    // the general statement reads it from the text (RunStatement)
  kPass,       // moves the cursor only: words and labels passed over, taken jumps, block ends, ...
  // The variable statements, one kind for each operator (in the order of VariableOperatorCode)
  // and each form of operand: variables[operand] := old <operator> value (the Number kinds) or
  // variables[value] (the Variable kinds). The loop runs each without a second dispatch.
  kAssignNumber,
  kAddNumber,
  kSubtractNumber,
  kAndNumber,
  kOrNumber,
  kXorNumber,
  kMultiplyNumber,
  kDivideNumber,
  kRemainderNumber,
  kAssignVariable,
  kAddVariable,
  kSubtractVariable,
  kAndVariable,
  kOrVariable,
  kXorVariable,
  kMultiplyVariable,
  kDivideVariable,
  kRemainderVariable,
  kBranch,     // a condition: on to end when it holds, to otherEnd when not
  kCall,       // a condition; when it holds pushes otherEnd and goes to end, else otherEnd
  kReturn,     // on from the position the call stack pops
  kLoopStart,  // "[l<e>": pushes the count (form kFirstVariable: variables[operand], else the
               // operand) with the "[" at value
  kLoopEnd,    // "]" of a counted loop: the next pass at otherEnd while the count lasts, else end
};

inline constexpr size_t kDecodedKindCount = static_cast<size_t>(DecodedKind::kLoopEnd) + 1;

// What `form` holds for a condition (kBranch, kCall): its test in the low bits, and which
// operands are variables. kLoopStart uses kFirstVariable for its count.
enum DecodedCondition : uint8_t {
  kAlways,  // no condition
  kEqual,
  kNotEqual,
  kLess,
  kLessOrEqual,
  kGreater,
  kGreaterOrEqual,
  kTestBits = 7,
  kFirstVariable = 8,    // the first operand is variables[operand], else the operand (int16_t)
  kSecondVariable = 16,  // the second is variables[value], else value (both fit 16 bits)
};

struct DecodedStatement {
  DecodedKind kind = DecodedKind::kUnread;
  // A DecodedCondition.
  uint8_t form = 0;
  // Where the cursor stands after the statement (when its condition holds).
  uint16_t end = 0;
  // The variable written; a condition's first operand; a loop's count.
  uint16_t operand = 0;
  // A variable statement's operand (its low 16 bits, which are all that "=" "+" "-" "&" "|" "^"
  // "*" keep); a condition's second operand; where a loop's "[" stands.
  int16_t value = 0;
  // Where the cursor stands after the statement when its condition does not hold (for a call,
  // the position it returns to; for a loop end, the next pass), and where the statement after
  // it begins.
  uint16_t otherEnd = 0;
  uint16_t otherNext = 0;
  // Where the statement after it begins (past the blanks and comments from end), as the offset
  // of that position's entry in the table, in bytes: the loop goes on from here with one load
  // and no multiplication between two statements.
  uint32_t nextEntry = 0;

  static constexpr uint32_t kEntryBytes = 16;
};
static_assert(sizeof(DecodedStatement) == DecodedStatement::kEntryBytes,
              "a decoded statement fits in 16 bytes");

inline constexpr uint8_t kVariableOperatorCount = 9;

// The kind of the variable statement with the operator of code `code` (1-9, VariableOperatorCode)
// whose operand is a variable or a number, and back.
constexpr DecodedKind VariableStatementKind(uint8_t code, bool variable) {
  return static_cast<DecodedKind>(static_cast<uint8_t>(DecodedKind::kAssignNumber) + code - 1 +
                                  (variable ? kVariableOperatorCount : 0));
}
constexpr uint8_t OperatorCodeOf(DecodedKind kind) {
  return static_cast<uint8_t>(
      (static_cast<uint8_t>(kind) - static_cast<uint8_t>(DecodedKind::kAssignNumber)) %
          kVariableOperatorCount +
      1);
}
// Of a variable statement's kind: whether its operand is a variable.
constexpr bool OperandIsVariable(DecodedKind kind) {
  return kind >= DecodedKind::kAssignVariable;
}
static_assert(VariableStatementKind(9, true) == DecodedKind::kRemainderVariable);
static_assert(OperatorCodeOf(DecodedKind::kDivideVariable) == 8);

// The statement at pos of the cache's text, which begins there (blanks and comments passed over).
DecodedStatement DecodeStatement(ScanCache& cache, uint32_t pos);

// Whether a decoded condition holds with the player's variables.
inline bool ConditionHolds(const Player& player, const DecodedStatement& decoded) {
  const uint8_t form = decoded.form;
  const uint8_t test = form & kTestBits;
  if (test == kAlways) return true;
  const int32_t a = (form & kFirstVariable) != 0 ? player.variables[decoded.operand]
                                                 : static_cast<int16_t>(decoded.operand);
  const int32_t b = (form & kSecondVariable) != 0
                        ? player.variables[static_cast<uint16_t>(decoded.value)]
                        : decoded.value;
  switch (test) {
    case kEqual:
      return a == b;
    case kNotEqual:
      return a != b;
    case kLess:
      return a < b;
    case kLessOrEqual:
      return a <= b;
    case kGreater:
      return a > b;
    default:
      return a >= b;
  }
}

}  // namespace rkora
