// The nine statements on variables: "=@i,v" and "+" "-" "&" "|" "^" "*" "/" "%" likewise.
//
// The statement loop runs them more than any other statement. Their common form, a literal index
// and a literal or single-variable value, is read once per position by
// ReadLiteralVariableStatement into the statement's decoded form (decoded_statement.h), which the
// loop runs (run_tick.cpp). Everything else goes through VariableStatement (statements.h). Both
// store through ApplyVariableCode.
#pragma once

#include <array>
#include <cstdint>

#include "player/player.h"
#include "player/script/scanner.h"
#include "player/script/statement_table.h"

namespace rkora {

// The operators numbered 1-9 in the order "=" "+" "-" "&" "|" "^" "*" "/" "%"; 0 for every other
// byte. The loop asks this table before every statement, and the number picks the operation
// through a jump table with no range checks.
enum VariableOperatorCode : uint8_t {
  kNotOperator,
  kAssign,
  kAdd,
  kSubtract,
  kAnd,
  kOr,
  kXor,
  kMultiply,
  kDivide,
  kRemainder,
};

inline constexpr auto kVariableOperatorCodes = [] {
  std::array<uint8_t, 256> table{};
  static_assert(kVariableOperators.size() == kRemainder);
  for (uint8_t code = kAssign; code <= kRemainder; ++code) {
    table[static_cast<uint8_t>(kVariableOperators[code - 1])] = code;
  }
  return table;
}();

inline bool IsVariableOperator(int c) {
  return c >= 0 && c < 256 && kVariableOperatorCodes[static_cast<size_t>(c)] != kNotOperator;
}

// old <operator `code`> value, as its low 16 bits. Dividing by 0 leaves old as it was; old is a
// widened 16-bit value, so -2147483648 / -1 cannot arise. kNotOperator leaves old as it was.
// Inlined everywhere: with a constant code it is the one operation.
[[gnu::always_inline]] inline int16_t VariableResult(uint8_t code, int32_t old, int32_t value) {
  const uint32_t a = static_cast<uint32_t>(old);
  const uint32_t b = static_cast<uint32_t>(value);
  uint32_t result = a;
  // The mask tells the compiler that every value has a case: the jump table needs no bounds.
  switch (code & 15u) {
    case kAssign:
      result = b;
      break;
    case kAdd:
      result = a + b;
      break;
    case kSubtract:
      result = a - b;
      break;
    case kAnd:
      result = a & b;
      break;
    case kOr:
      result = a | b;
      break;
    case kXor:
      result = a ^ b;
      break;
    case kMultiply:
      result = a * b;
      break;
    case kDivide:
      if (value != 0) result = static_cast<uint32_t>(old / value);
      break;
    case kRemainder:
      if (value != 0) result = static_cast<uint32_t>(old % value);
      break;
    case kNotOperator:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      break;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(result));
}

// variables[index] := old <operator `code`> value (VariableResult). An index outside 0-1023 names
// no variable: the write is dropped, as if the statement had stored into nowhere.
inline void ApplyVariableCode(Player& player, uint8_t code, int32_t index, int32_t value) {
  if (static_cast<uint32_t>(index) >= uint32_t{kVariableCount}) return;
  int16_t& variable = player.variables[index];
  variable = VariableResult(code, variable, value);
}

// The same with the operator given by its byte ("=" "+" ...); any other byte changes nothing.
inline void ApplyVariableOperator(Player& player, int op, int32_t index, int32_t value) {
  ApplyVariableCode(player, kVariableOperatorCodes[static_cast<uint8_t>(op)], index, value);
}

// What the literal reading of a variable statement (ReadLiteralVariableStatement) finds at one
// position of the text.
struct LiteralVariableRead {
  enum Form : uint8_t {
    kNone,      // no literal statement: the general path reads it
    kNumber,    // the operand is `value`
    kVariable,  // the operand is variables[value], 0-1023
  };
  int32_t value = 0;
  uint16_t end = 0;    // the position after the statement
  uint16_t index = 0;  // the variable written, 0-1023
  Form form = kNone;
};

// At pos, the operator of a variable statement. When the statement is "<op>@<digits><any
// byte><digits>" or "<op>@<digits><any byte>@<digits>" with no operator after that variable,
// gives what it writes, with what, and where it ends; otherwise gives form kNone. The result is
// exactly what VariableStatement reads in the same text: a number term takes no operators, and
// these digits wrap modulo 2^32 as ParseNumber's do. A statement that the end of the text cuts
// short is left to the general path, and so is one that the run's diagnostics would count (see
// below). Reads only the text, so a position always reads alike.
LiteralVariableRead ReadLiteralVariableStatement(const uint8_t* text, uint32_t length,
                                                 uint32_t pos);

}  // namespace rkora
