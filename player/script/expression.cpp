#include "player/script/expression.h"

#include <array>
#include <climits>
#include <vector>

#include "codecs/sound_clip.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/random.h"
#include "player/script/scanner.h"
#include "player/script/tick_clock.h"
#include "player/sound_playback.h"

namespace rkora {

namespace {

// An index outside 0-1023 reads 0: there is no such variable, and 0 is what an untouched
// variable holds. (The variable statements ignore a write there.)
int32_t ReadVariable(Player& player, int32_t index) {
  if (index >= 0 && index < kVariableCount) return player.variables[index];
  NoteDiagnostic(player, Diagnostic::kVariableIndex, player.cursor);
  return 0;
}

// r % bound with the sign of r. A bound of 0 gives 0, as a bound of 1 does: the draw has no
// range to fall into, and a script that computes its bound gets a harmless value.
int32_t RandomRemainder(Player& player, int32_t draw, int32_t bound) {
  if (bound != 0) return draw % bound;
  NoteDiagnostic(player, Diagnostic::kRandomBoundZero, player.cursor);
  return 0;
}

// Signed quotient truncated toward zero. A divisor of 0 leaves the value as it was, and
// -2147483648 / -1 wraps to -2147483648 like every other overflow of the evaluator.
int32_t Quotient(int32_t value, int32_t divisor) {
  if (divisor == 0) return value;
  if (value == INT32_MIN && divisor == -1) return INT32_MIN;
  return value / divisor;
}

bool IsOperator(int c) {
  return c == '+' || c == '-' || c == '*' || c == '/';
}

[[gnu::noinline]] int32_t ApplyOperatorsLoop(Player& player, int32_t value) {
  for (;;) {
    const int op = At(player);
    if (!IsOperator(op)) return value;
    ++player.cursor;
    const uint32_t operand = static_cast<uint32_t>(ParseNumber(player));
    const uint32_t u = static_cast<uint32_t>(value);
    switch (op) {
      case '+':
        value = static_cast<int32_t>(u + operand);
        break;
      case '-':
        value = static_cast<int32_t>(u - operand);
        break;
      case '*':
        value = static_cast<int32_t>(u * operand);
        break;
      default:
        if (operand == 0) NoteDiagnostic(player, Diagnostic::kDivisionByZero, player.cursor);
        value = Quotient(value, static_cast<int32_t>(operand));
        break;
    }
  }
}

// Most terms are followed by a separator, not an operator: test that inline.
inline int32_t ApplyOperators(Player& player, int32_t value) {
  return IsOperator(At(player)) ? ApplyOperatorsLoop(player, value) : value;
}

bool KeyDown(const Player& player, int64_t code) {
  return player.host.keys != nullptr && code >= 0 && code < 256 &&
         player.host.keys->IsDown(static_cast<int>(code));
}

// The key list after its "K": one item per byte (an "F" item also takes its number), item k
// weighing 2^k. The list ends at "," or a space; the end of the text ends it as well.
int32_t KeyList(Player& player) {
  uint32_t result = 0;
  uint32_t weight = 1;  // wraps to 0 after 32 items: later items add nothing
  for (;;) {
    const int item = At(player);
    if (item == kEndOfText || item == ',' || item == ' ') return static_cast<int32_t>(result);
    ++player.cursor;
    int64_t code = -1;
    switch (item) {
      case 'A':
        if (KeyDown(player, vk::kEnter)) result += weight;
        code = vk::kSpace;
        break;
      case 'S':
        code = vk::kSpace;
        break;
      case 'R':
        code = vk::kEnter;
        break;
      case 'T':
        code = vk::kTab;
        break;
      case 'B':
        code = vk::kBackspace;
        break;
      case 'F':
        code = int64_t{vk::kF1} - 1 + ParseNumber(player);
        break;
      default:
        if (IsDigit(item)) {
          code = vk::kNumpad0 + (item - '0');
        } else if (IsLowerLetter(item)) {
          code = vk::kLetterA + (item - 'a');
        }
        break;
    }
    if (KeyDown(player, code)) result += weight;
    weight <<= 1;
  }
}

int32_t Playing(Player& player) {
  if (player.currentSound == -1) return 0;  // nothing started: the device is not asked
  return CurrentSoundPlaying(player) ? 1 : 0;
}

// The "O" terms after their "O". Sets `operators` when operators may follow. A form that needs
// more bytes than the text has left gives 0 with the cursor at the end.
int32_t SwitchTerm(Player& player, bool& operators) {
  const int x = At(player);
  const int y = Ahead(player, 1);
  if (x == '2' && y != kEndOfText) {
    player.cursor += 2;
    return SwitchNumber(player, y);
  }
  if (IsLowerLetter(x) && !IsLowerLetter(y)) {
    player.cursor += 1;
    return HasSwitch(player, x);
  }
  if (x == kEndOfText || y == kEndOfText) {
    NoteDiagnostic(player, Diagnostic::kArgumentCutOff, player.cursor);
    player.cursor = player.scriptLength;
    return 0;
  }
  player.cursor += 2;
  operators = true;
  return HasSwitchPair(player, x, y);
}

// A term that is neither "R" nor "@". Sets `operators` when operators may follow it.
inline int32_t BaseTerm(Player& player, bool& operators) {
  const int c = At(player);
  operators = false;
  if (IsDigit(c) || c == '-') return ParseNumberAtCursor(player);
  switch (c) {
    case 'K':
      ++player.cursor;
      return KeyList(player);
    case 'O':
      ++player.cursor;
      return SwitchTerm(player, operators);
    case 'T':
      ++player.cursor;
      operators = true;
      return static_cast<int32_t>(TicksAt(player, NowMs(player)));
    case 'P':
      ++player.cursor;
      operators = true;
      return Playing(player);
    default:
      // A byte that begins no term reads 0; past the end of the text the argument is missing.
      if (c == kEndOfText) NoteDiagnostic(player, Diagnostic::kArgumentCutOff, player.cursor);
      operators = true;
      return 0;
  }
}

// "R" and "@" take an expression as their operand (the bound, the index), so a text such as
// "@@@@5" nests them. The chain is walked in a loop rather than by recursion, so that no text can
// exhaust the stack: each level is recorded (its random draw, taken before the bound is read, or
// kVariableLevel), the innermost term is evaluated, and the levels are applied from the inside
// out, each followed by the operators written after it.
constexpr int16_t kVariableLevel = -1;

// Its inline entries are left unset: only those below size_ are read, and an expression's start
// stays free of a 32-byte clear.
class LevelStack {  // NOLINT(cppcoreguidelines-pro-type-member-init)
 public:
  void Push(int16_t level) {
    if (size_ < inline_.size()) {
      inline_[size_] = level;
    } else {
      overflow_.push_back(level);
    }
    ++size_;
  }
  bool Empty() const { return size_ == 0; }
  int16_t Pop() {
    --size_;
    if (size_ < inline_.size()) return inline_[size_];
    const int16_t level = overflow_.back();
    overflow_.pop_back();
    return level;
  }

 private:
  std::array<int16_t, 16> inline_;  // only the first size_ entries are ever read
  std::vector<int16_t> overflow_;
  size_t size_ = 0;
};

// A term with operators after it where they are allowed.
inline int32_t TermWithOperators(Player& player) {
  bool operators = false;
  const int32_t value = BaseTerm(player, operators);
  return operators ? ApplyOperators(player, value) : value;
}

[[gnu::noinline]] int32_t EvaluateChain(Player& player) {
  LevelStack levels;
  for (;;) {
    const int c = At(player);
    if (c == 'R') {
      ++player.cursor;
      levels.Push(static_cast<int16_t>(player.random.Next()));
    } else if (c == '@') {
      ++player.cursor;
      levels.Push(kVariableLevel);
    } else {
      break;
    }
  }
  int32_t value = TermWithOperators(player);
  while (!levels.Empty()) {
    const int16_t level = levels.Pop();
    value = level == kVariableLevel ? ReadVariable(player, value)
                                    : RandomRemainder(player, level, value);
    value = ApplyOperators(player, value);
  }
  return value;
}

}  // namespace

int32_t EvaluateTerm(Player& player) {
  const int c = At(player);
  if (c == '@') {
    // One variable whose index is a plain term, the common case, without the chain's stack.
    const int next = Ahead(player, 1);
    if (next != '@' && next != 'R') {
      ++player.cursor;
      return ApplyOperators(player, ReadVariable(player, TermWithOperators(player)));
    }
    return EvaluateChain(player);
  }
  if (c == 'R') return EvaluateChain(player);
  return TermWithOperators(player);
}

int EvaluateCondition(Player& player) {
  const int op = At(player);
  bool timeWindow = false;
  bool orEqual = false;
  switch (op) {
    case '=':
    case '!':
      ++player.cursor;
      timeWindow = At(player) == 'T';
      break;
    case '<':
    case '>':
      ++player.cursor;
      if (At(player) == '=') {
        ++player.cursor;
        orEqual = true;
      }
      break;
    default:
      return 1;
  }
  const int32_t a = EvaluateExpression(player);
  PassOne(player);
  const int32_t b = EvaluateExpression(player);
  if (timeWindow) {
    // Tick b lies between the count at the start of this RunTick and the count now.
    const bool inside = b <= a && player.elapsedTicks <= static_cast<uint32_t>(b);
    return (op == '=') == inside ? 1 : 0;
  }
  switch (op) {
    case '=':
      return a == b ? 1 : 0;
    case '!':
      return a != b ? 1 : 0;
    case '<':
      return (orEqual ? a <= b : a < b) ? 1 : 0;
    default:
      return (orEqual ? a >= b : a > b) ? 1 : 0;
  }
}

}  // namespace rkora
