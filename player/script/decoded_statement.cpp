// Decoding a statement position: what the general statement would read there, read the same way
// from the text alone, or kGeneral where the text alone does not decide it. Each reader below
// names the general code it mirrors.
#include "player/script/decoded_statement.h"

#include <optional>

#include "player/script/scan_cache.h"
#include "player/script/scanner.h"
#include "player/script/statement_table.h"
#include "player/script/variable_statements.h"

namespace rkora {

static_assert(kVariableOperatorCount == kRemainder &&
              OperatorCodeOf(DecodedKind::kAssignNumber) == kAssign);

namespace {

// One operand of a decoded statement: a number, or a variable of the table.
struct DecodedOperand {
  bool variable = false;
  int32_t value = 0;  // the number, or the variable's index
};

class Decoder {
 public:
  explicit Decoder(ScanCache& cache) : cache_(cache), text_(cache.text), length_(cache.length) {}

  DecodedStatement Decode(uint32_t pos) const;

 private:
  int At(uint32_t pos) const { return pos < length_ ? text_[pos] : -1; }
  uint32_t Next(uint32_t pos) const { return BlanksAndCommentsEnd(text_, length_, pos); }

  // A statement that only moves the cursor to `end`.
  DecodedStatement Pass(uint32_t end) const {
    DecodedStatement decoded;
    decoded.kind = DecodedKind::kPass;
    return Ending(decoded, end);
  }
  // The cursor at `end` after the statement (when its condition holds), or (Otherwise) when its
  // condition does not; each with where the statement after it begins.
  DecodedStatement Ending(DecodedStatement decoded, uint32_t end) const {
    decoded.end = static_cast<uint16_t>(end);
    decoded.nextEntry = Next(end) * DecodedStatement::kEntryBytes;
    return decoded;
  }
  DecodedStatement Otherwise(DecodedStatement decoded, uint32_t end) const {
    decoded.otherEnd = static_cast<uint16_t>(end);
    decoded.otherNext = static_cast<uint16_t>(Next(end));
    return decoded;
  }

  std::optional<DecodedOperand> Operand(uint32_t& pos) const;
  bool Condition(uint32_t& pos, DecodedStatement& decoded) const;
  std::optional<DecodedStatement> LabelStatement(const Recognition& found) const;
  std::optional<DecodedStatement> LoopStart(uint32_t open) const;
  std::optional<DecodedStatement> LoopEnd(uint32_t close) const;
  std::optional<DecodedStatement> BlockStart(uint32_t open) const;
  std::optional<DecodedStatement> BlockEnd(uint32_t end) const;

  ScanCache& cache_;
  const uint8_t* text_;
  uint32_t length_;
};

// EvaluateExpression, where it reads a number ("-" or a digit: the number is the whole
// expression) or one variable whose index is a number with no operator after the variable, an
// index inside the table (beyond it, the general path notes it). Nothing else: other terms read
// the host, draw random numbers or may note what they meet.
std::optional<DecodedOperand> Decoder::Operand(uint32_t& pos) const {
  const int c = At(pos);
  if (IsDigit(c) || c == '-') {
    return DecodedOperand{.variable = false, .value = ReadNumber(text_, length_, pos).value};
  }
  if (c != '@' || !IsDigit(At(pos + 1))) return std::nullopt;
  uint32_t at = pos + 1;
  const int32_t index = ReadNumber(text_, length_, at).value;
  const int after = At(at);
  if (after == '+' || after == '-' || after == '*' || after == '/') return std::nullopt;
  if (index < 0 || index >= kVariableCount) return std::nullopt;
  pos = at;
  return DecodedOperand{.variable = true, .value = index};
}

// EvaluateCondition: no condition, or a comparison of two operands (the time window is the
// general path's: it reads the clock). An operand that is a number must fit 16 bits.
bool Decoder::Condition(uint32_t& pos, DecodedStatement& decoded) const {
  uint8_t test = kAlways;
  switch (At(pos)) {
    case '=':
    case '!':
      test = At(pos) == '=' ? kEqual : kNotEqual;
      ++pos;
      if (At(pos) == 'T') return false;
      break;
    case '<':
    case '>': {
      const bool less = At(pos) == '<';
      ++pos;
      const bool orEqual = At(pos) == '=';
      if (orEqual) ++pos;
      test = less ? (orEqual ? kLessOrEqual : kLess) : (orEqual ? kGreaterOrEqual : kGreater);
      break;
    }
    default:
      decoded.form = kAlways;
      return true;
  }
  const std::optional<DecodedOperand> a = Operand(pos);
  if (!a || (!a->variable && static_cast<int16_t>(a->value) != a->value)) return false;
  if (pos < length_) ++pos;  // one separator byte, whatever it is
  const std::optional<DecodedOperand> b = Operand(pos);
  if (!b || (!b->variable && static_cast<int16_t>(b->value) != b->value)) return false;
  decoded.form = test | (a->variable ? kFirstVariable : 0) | (b->variable ? kSecondVariable : 0);
  decoded.operand = static_cast<uint16_t>(a->value);
  decoded.value = static_cast<int16_t>(b->value);
  return true;
}

// Jump and Call: the condition, any spaces, and a label that is a number the text holds.
std::optional<DecodedStatement> Decoder::LabelStatement(const Recognition& found) const {
  DecodedStatement decoded;
  uint32_t pos = found.at;
  if (!Condition(pos, decoded)) return std::nullopt;
  while (At(pos) == ' ') ++pos;
  if (!IsDigit(At(pos)) && At(pos) != '-') return std::nullopt;
  const int32_t label = ReadNumber(text_, length_, pos).value;
  const std::optional<uint32_t> target = cache_.Label(label);
  if (!target) return std::nullopt;
  if (found.statement == Statement::kCall) {
    decoded.kind = DecodedKind::kCall;
  } else if (decoded.form == kAlways) {
    return Pass(*target);
  } else {
    decoded.kind = DecodedKind::kBranch;
  }
  // Not taken (or, for a call, where it returns to): right after the label.
  return Otherwise(Ending(decoded, *target), pos);
}

// LoopStart: a counted loop, or a conditional one with its partner "]".
std::optional<DecodedStatement> Decoder::LoopStart(uint32_t open) const {
  DecodedStatement decoded;
  if (At(open + 1) == 'l') {
    uint32_t pos = open + 2;
    const std::optional<DecodedOperand> count = Operand(pos);
    if (!count) return std::nullopt;
    decoded.kind = DecodedKind::kLoopStart;
    decoded.form = count->variable ? kFirstVariable : 0;
    decoded.operand = static_cast<uint16_t>(count->value);  // a number's low 16 bits
    decoded.value = static_cast<int16_t>(static_cast<uint16_t>(open));
    return Ending(decoded, pos);
  }
  uint32_t pos = open + 1;
  if (!Condition(pos, decoded)) return std::nullopt;
  if (decoded.form == kAlways) return Pass(pos);
  const std::optional<uint32_t> close = cache_.CloseBracket(pos);
  if (!close) return std::nullopt;
  decoded.kind = DecodedKind::kBranch;
  return Otherwise(Ending(decoded, pos), *close + 1);
}

// LoopEnd of a counted loop (a conditional loop's end ends the call: the general path's).
std::optional<DecodedStatement> Decoder::LoopEnd(uint32_t close) const {
  const std::optional<uint32_t> open = cache_.OpenBracket(close);
  if (!open || At(*open + 1) != 'l') return std::nullopt;
  // The count is read again on each pass only to move past it.
  uint32_t pass = *open + 2;
  if (!Operand(pass)) return std::nullopt;
  DecodedStatement decoded;
  decoded.kind = DecodedKind::kLoopEnd;
  return Otherwise(Ending(decoded, close + 1), pass);
}

// BlockStart: the condition; when it does not hold, on past the partner "}" and, after an
// "else", to its "{".
std::optional<DecodedStatement> Decoder::BlockStart(uint32_t open) const {
  DecodedStatement decoded;
  uint32_t pos = open + 1;
  if (!Condition(pos, decoded)) return std::nullopt;
  if (decoded.form == kAlways) return Pass(pos);
  const std::optional<uint32_t> close = cache_.CloseBrace(pos);
  if (!close) return std::nullopt;
  uint32_t skipped = Next(*close + 1);
  if (statement_recognition::Matches(text_, length_, skipped, "else")) {
    skipped = Next(skipped + 4);
    if (At(skipped) != '{') return std::nullopt;
  }
  decoded.kind = DecodedKind::kBranch;
  return Otherwise(Ending(decoded, pos), skipped);
}

// BlockEnd: past the blanks, and past one "else {...}".
std::optional<DecodedStatement> Decoder::BlockEnd(uint32_t end) const {
  uint32_t pos = Next(end + 1);
  if (statement_recognition::Matches(text_, length_, pos, "else")) {
    pos = Next(pos + 4);
    if (At(pos) != '{') return std::nullopt;
    const std::optional<uint32_t> close = cache_.CloseBrace(pos + 1);
    if (!close) return std::nullopt;
    pos = *close + 1;
  }
  return Pass(pos);
}

DecodedStatement Decoder::Decode(uint32_t pos) const {
  DecodedStatement general;
  general.kind = DecodedKind::kGeneral;
  if (pos >= length_) return DecodedStatement{.kind = DecodedKind::kEndOfText};
  if (!cache_.decodeStatements || IsDigit(text_[pos])) return general;
  const Recognition found = Recognise(text_, length_, pos);
  std::optional<DecodedStatement> decoded;
  switch (found.statement) {
    case Statement::kVariable: {
      const LiteralVariableRead read = ReadLiteralVariableStatement(text_, length_, found.at);
      if (read.form == LiteralVariableRead::kNone) return general;
      // A quotient or remainder depends on the whole divisor; every other operation keeps only
      // the low 16 bits of the operand's.
      const uint8_t code = kVariableOperatorCodes[text_[found.at]];
      if ((code == kDivide || code == kRemainder) &&
          static_cast<int16_t>(read.value) != read.value) {
        return general;
      }
      DecodedStatement variable;
      variable.kind = VariableStatementKind(code, read.form == LiteralVariableRead::kVariable);
      variable.operand = read.index;
      variable.value = static_cast<int16_t>(static_cast<uint16_t>(read.value));
      decoded = Ending(variable, read.end);
      break;
    }
    case Statement::kJump:
    case Statement::kCall:
      decoded = LabelStatement(found);
      break;
    case Statement::kReturn:
      decoded = DecodedStatement{.kind = DecodedKind::kReturn};
      break;
    case Statement::kLoopStart:
      decoded = LoopStart(found.at);
      break;
    case Statement::kLoopEnd:
      decoded = LoopEnd(found.at);
      break;
    case Statement::kBlockStart:
      decoded = BlockStart(found.at);
      break;
    case Statement::kBlockEnd:
      decoded = BlockEnd(found.at);
      break;
    case Statement::kLetterAlone:
    case Statement::kPassedByte:
    case Statement::kIgnoredNumber:
      decoded = Pass(found.at);
      break;
    case Statement::kWord:
      // A word that reaches the end of the text ends the run there: the general path's.
      if (found.at < length_) decoded = Pass(found.at);
      break;
    default:
      break;
  }
  return decoded.value_or(general);
}

}  // namespace

DecodedStatement DecodeStatement(ScanCache& cache, uint32_t pos) {
  return Decoder(cache).Decode(pos);
}

}  // namespace rkora
