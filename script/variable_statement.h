// The nine statements on variables: "=@i,v" and "+" "-" "&" "|" "^" "*" "/" "%" likewise.
//
// The statement loop runs them more than any other statement, so the common form, a literal
// index and a literal or single-variable value, is read right inside the loop by
// TryLiteralVariableStatement; everything else goes through VariableStatement
// (timing_and_variables.cpp). Both store through ApplyVariableOperator.
#pragma once

#include <array>
#include <cstdint>

#include "core/player.h"
#include "script/scanner.h"

namespace rkora {

// "=" "+" "-" "&" "|" "^" "%" "/" "*": a table, as the loop asks before every statement.
inline constexpr auto kVariableOperators = [] {
  std::array<bool, 256> table{};
  for (uint8_t c : {'=', '+', '-', '&', '|', '^', '%', '/', '*'}) table[c] = true;
  return table;
}();

inline bool IsVariableOperator(int c) {
  return c >= 0 && c < 256 && kVariableOperators[static_cast<size_t>(c)];
}

// variables[index] := old <op> value, stored as its low 16 bits. An index outside 0-1023 names
// no variable: the write is dropped, as if the statement had stored into nowhere. Dividing by 0
// leaves the variable as it was; old is a widened 16-bit value, so -2147483648 / -1 cannot arise.
inline void ApplyVariableOperator(Player& player, int op, int32_t index, int32_t value) {
  if (index < 0 || index >= kVariableCount) return;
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
    case '/':
      if (value != 0) result = static_cast<uint32_t>(old / value);
      break;
    case '%':
      if (value != 0) result = static_cast<uint32_t>(old % value);
      break;
    default:
      break;
  }
  variable = static_cast<int16_t>(static_cast<uint16_t>(result));
}

// At pos, the operator of a variable statement. When the statement is "<op>@<digits><any
// byte><digits>" or "<op>@<digits><any byte>@<digits>" with no operator after that variable,
// carries it out, moves pos past it and gives true. Otherwise gives false and changes nothing.
// The result is exactly what VariableStatement gives for the same text: a number term takes no
// operators, and these digits wrap modulo 2^32 as ParseNumber's do.
inline bool TryLiteralVariableStatement(Player& player, const uint8_t* text, uint32_t length,
                                        uint32_t& pos) {
  uint32_t at = pos + 1;
  if (at + 3 >= length || text[at] != '@') return false;
  uint32_t index = static_cast<uint32_t>(text[++at]) - '0';
  if (index > 9) return false;
  for (uint32_t digit; ++at < length && (digit = uint32_t{text[at]} - '0') <= 9;) {
    index = index * 10u + digit;
  }
  if (at + 1 >= length) return false;
  ++at;  // one separator byte, whatever it is
  const bool variable = text[at] == '@';
  if (variable && ++at >= length) return false;
  uint32_t value = static_cast<uint32_t>(text[at]) - '0';
  if (value > 9) return false;
  for (uint32_t digit; ++at < length && (digit = uint32_t{text[at]} - '0') <= 9;) {
    value = value * 10u + digit;
  }
  int32_t operand = static_cast<int32_t>(value);
  if (variable) {
    // Operators after a variable term apply to it: leave those to the general path.
    if (at < length && (text[at] == '+' || text[at] == '-' || text[at] == '*' || text[at] == '/')) {
      return false;
    }
    operand = operand >= 0 && operand < kVariableCount ? player.variables[operand] : 0;
  }
  ApplyVariableOperator(player, text[pos], static_cast<int32_t>(index), operand);
  pos = at;
  return true;
}

}  // namespace rkora
