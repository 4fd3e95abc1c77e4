// The nine statements on variables: the general statement, and the literal reading behind their
// decoded form (variable_statements.h).
#include "player/script/variable_statements.h"

#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/scanner.h"
#include "player/script/statements.h"

namespace rkora {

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

LiteralVariableRead ReadLiteralVariableStatement(const uint8_t* text, uint32_t length,
                                                 uint32_t pos) {
  LiteralVariableRead read;
  // "<op>@<digit>" and two more bytes: everything up to pos + 4 may be read without a check.
  if (pos + 4 >= length || text[pos + 1] != '@') return read;
  uint32_t index = uint32_t{text[pos + 2]} - '0';
  if (index > 9) return read;
  // Invariant: at + 1 < length, so the separator at `at` and the byte after it exist.
  uint32_t at = pos + 3;
  for (uint32_t digit; (digit = uint32_t{text[at]} - '0') <= 9;) {
    index = index * 10u + digit;
    if (++at + 1 >= length) return read;
  }
  ++at;  // one separator byte, whatever it is
  uint32_t value = uint32_t{text[at]} - '0';
  const bool variable = text[at] == '@';
  if (variable) {
    if (++at >= length) return read;
    value = uint32_t{text[at]} - '0';
  }
  if (value > 9) return read;
  for (uint32_t digit; ++at < length && (digit = uint32_t{text[at]} - '0') <= 9;) {
    value = value * 10u + digit;
  }
  read.form = LiteralVariableRead::kNumber;
  read.value = static_cast<int32_t>(value);
  if (variable) {
    // Operators after a variable term apply to it: leave those to the general path.
    if (at < length && (text[at] == '+' || text[at] == '-' || text[at] == '*' || text[at] == '/')) {
      read.form = LiteralVariableRead::kNone;
      return read;
    }
    // A variable beyond the table reads as 0, and is the general path's to note.
    if (value >= uint32_t{kVariableCount}) {
      read.form = LiteralVariableRead::kNone;
      return read;
    }
    read.form = LiteralVariableRead::kVariable;
  }
  // What the run's diagnostics count is the general path's too: a variable beyond the table
  // written, and a division whose divisor is 0 or a variable (which may be 0). The decoded
  // statements then never meet a case to note.
  const bool division = text[pos] == '/' || text[pos] == '%';
  if (index >= uint32_t{kVariableCount} || (division && (variable || value == 0))) {
    read.form = LiteralVariableRead::kNone;
    return read;
  }
  read.index = static_cast<uint16_t>(index);
  read.end = static_cast<uint16_t>(at);
  return read;
}

}  // namespace rkora
