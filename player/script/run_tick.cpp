// The statement loop: entry, the checks before every statement, the decoded statements
// (decoded_statement.h), the general statements dispatched on what recognition finds
// (statement_table.h), and the one way out.
#include "player/script/run_tick.h"

#include "codecs/sound_clip.h"
#include "player/player.h"
#include "player/script/decoded_statement.h"
#include "player/script/scan_cache.h"
#include "player/script/scanner.h"
#include "player/script/statement_table.h"
#include "player/script/statements.h"
#include "player/script/tick_clock.h"
#include "player/script/variable_statements.h"
#include "player/sound_playback.h"

namespace rkora {

namespace {

// Text that is no statement: the end mark, or bytes that were passed over.
Flow NoStatement(Player& player, const Recognition& found) {
  if (found.statement == Statement::kEndMark) {
    player.runEnd = RunEnd::kMark;  // the sound goes on playing
    return Flow::kStop;
  }
  // Only a word (or nothing) passed over ends the run at the end of the text here; after a
  // single byte or a number the loop finds the end itself, after its test of ESC.
  if (found.statement == Statement::kWord && player.cursor >= player.scriptLength) {
    player.runEnd = RunEnd::kEnd;
    return Flow::kStop;
  }
  return Flow::kNext;
}

// Runs what recognition found at the cursor (statement_table.h).
Flow RunStatement(Player& player) {
  const Recognition found = Recognise(player.text(), player.scriptLength, player.cursor);
  player.cursor = found.at;
  const uint32_t letter = found.letter;
  switch (found.statement) {
    case Statement::kWait:
      return WaitStatement(player, letter);
    case Statement::kTickRate:
      return TickRateStatement(player);
    case Statement::kVariable:
      return VariableStatement(player);
    case Statement::kPictureDraw:
      return PictureDraw(player);
    case Statement::kDisplay:
      return DisplayStatement(player, letter, false);
    case Statement::kDisplayOnTime:
      return DisplayStatement(player, letter, true);
    case Statement::kRectangleCopy:
      return RectangleCopy(player);
    case Statement::kRectangleOr:
      return RectangleOr(player);
    case Statement::kRectangleFill:
      return RectangleFill(player);
    case Statement::kPlaySound:
      return PlaySound(player);
    case Statement::kStopSound:
      return StopSoundStatement(player);
    case Statement::kWaitForSound:
      return WaitForSound(player, letter);
    case Statement::kSampleRate:
      return SampleRate(player);
    case Statement::kPalette:
      return PaletteStatement(player);
    case Statement::kScreenMode:
      return ScreenMode(player);
    case Statement::kViewSize:
      return ViewSize(player);
    case Statement::kViewMove:
      return ViewMove(player);
    case Statement::kJump:
      return Jump(player, letter);
    case Statement::kCall:
      return Call(player, letter);
    case Statement::kReturn:
      return Return(player, letter);
    case Statement::kLoopStart:
      return LoopStart(player);
    case Statement::kLoopEnd:
      return LoopEnd(player);
    case Statement::kBlockStart:
      return BlockStart(player);
    case Statement::kBlockEnd:
      return BlockEnd(player);
    case Statement::kLetterAlone:
      return Flow::kNext;
    case Statement::kEndMark:
    case Statement::kPassedByte:
    case Statement::kIgnoredNumber:
    case Statement::kWord:
      break;
  }
  return NoStatement(player, found);
}

}  // namespace

void Beep(Player& player) {
  if (player.host.beeper != nullptr) player.host.beeper->Beep();
}

Flow ScriptError(Player& player, uint32_t where, Diagnostic cause) {
  NoteDiagnostic(player, cause, where);
  Beep(player);
  player.cursor = where;
  player.runEnd = RunEnd::kError;
  return Flow::kStop;
}

Flow AfterBulkWork(Player& player) {
  if (player.bulkWork <= player.bulkWorkLimit) return Flow::kNext;
  // On the next statement, where the end of the budget leaves the cursor too.
  SkipBlanks(player);
  player.runEnd = RunEnd::kLimit;
  return Flow::kYield;
}

namespace {

constexpr bool kNoKeyDown = false;

// A variable statement of kind kKind (one operator, one form of operand).
template <DecodedKind kKind>
[[gnu::always_inline]] inline void RunVariableStatement(Player& player,
                                                        const DecodedStatement& statement) {
  const int32_t value =
      OperandIsVariable(kKind) ? player.variables[statement.value] : statement.value;
  int16_t& variable = player.variables[statement.operand];
  variable = VariableResult(OperatorCodeOf(kKind), variable, value);
}

// Where the statement loop stands: where the last statement left the cursor (where ESC leaves
// it), and where the next statement begins, past the blanks and comments from there.
struct LoopPosition {
  uint32_t pos;
  uint32_t at;
};

// The statements from the cursor on until one of them, ESC, the end of the text or the budget
// ends the loop; the loop's own reason in `end`. kKeyTable: ESC is read from the host's key table
// (escape), else asked of the keys. Two loops, so that neither tests which way ESC is read.
template <bool kKeyTable>
Flow RunStatements(Player& player, const volatile bool* escape, LoopPosition& where, RunEnd& end) {
  KeyState* const keys = player.host.keys;
  // The text does not change while it runs. The positions and the budget are kept in locals while
  // the loop runs, handed to the general statements through player.cursor, and stored back on
  // the way out.
  const uint8_t* const text = player.scriptText.get();
  const uint32_t length = player.scriptLength;
  // Without a text, the one entry of its end.
  DecodedStatement noText;
  noText.kind = DecodedKind::kEndOfText;
  DecodedStatement* const decoded =
      player.HasScript() ? ScanCacheFor(player).DecodedStatements() : &noText;
  uint64_t budget = player.statementBudget;
  uint32_t pos = where.pos;
  uint32_t at = where.at;
  const auto escapeDown = [&] {
    if constexpr (kKeyTable) {
      return *escape;
    } else {
      return keys->IsDown(vk::kEscape);
    }
  };
  const auto stopAt = [&](RunEnd reason, Flow flow) {
    where = {pos, at};
    end = reason;
    player.statementBudget = budget;
    return flow;
  };
  // A position past the end of the text (a cursor the host set there): the loop's next turn
  // without looking at the table, which has no entry there.
  const auto outsideTheText = [&](uint32_t beyond) {
    if (escapeDown()) return stopAt(RunEnd::kEsc, Flow::kStop);
    pos = beyond;
    return stopAt(RunEnd::kEnd, Flow::kStop);
  };
  if (at > length) [[unlikely]]
    return outsideTheText(at);
  for (;;) {
    // ESC is tested before every statement, so it ends even a run that never waits.
    if (escapeDown()) [[unlikely]]
      return stopAt(RunEnd::kEsc, Flow::kStop);
    if (budget == 0) [[unlikely]] {
      // The end of the text comes first.
      pos = at;
      return stopAt(at >= length ? RunEnd::kEnd : RunEnd::kLimit,
                    at >= length ? Flow::kStop : Flow::kYield);
    }
    --budget;
    DecodedStatement& statement = decoded[at];
  dispatch:
    // The decoded statement; where it meets a full or empty stack, the general one, which reads
    // the text and meets the same. Most go on at end and next.
    const uint32_t here = at;
    pos = statement.end;
    at = statement.next;
    switch (statement.kind) {
      case DecodedKind::kPass:
        continue;
      case DecodedKind::kAssignNumber:
        RunVariableStatement<DecodedKind::kAssignNumber>(player, statement);
        continue;
      case DecodedKind::kAddNumber:
        RunVariableStatement<DecodedKind::kAddNumber>(player, statement);
        continue;
      case DecodedKind::kSubtractNumber:
        RunVariableStatement<DecodedKind::kSubtractNumber>(player, statement);
        continue;
      case DecodedKind::kAndNumber:
        RunVariableStatement<DecodedKind::kAndNumber>(player, statement);
        continue;
      case DecodedKind::kOrNumber:
        RunVariableStatement<DecodedKind::kOrNumber>(player, statement);
        continue;
      case DecodedKind::kXorNumber:
        RunVariableStatement<DecodedKind::kXorNumber>(player, statement);
        continue;
      case DecodedKind::kMultiplyNumber:
        RunVariableStatement<DecodedKind::kMultiplyNumber>(player, statement);
        continue;
      case DecodedKind::kDivideNumber:
        RunVariableStatement<DecodedKind::kDivideNumber>(player, statement);
        continue;
      case DecodedKind::kRemainderNumber:
        RunVariableStatement<DecodedKind::kRemainderNumber>(player, statement);
        continue;
      case DecodedKind::kAssignVariable:
        RunVariableStatement<DecodedKind::kAssignVariable>(player, statement);
        continue;
      case DecodedKind::kAddVariable:
        RunVariableStatement<DecodedKind::kAddVariable>(player, statement);
        continue;
      case DecodedKind::kSubtractVariable:
        RunVariableStatement<DecodedKind::kSubtractVariable>(player, statement);
        continue;
      case DecodedKind::kAndVariable:
        RunVariableStatement<DecodedKind::kAndVariable>(player, statement);
        continue;
      case DecodedKind::kOrVariable:
        RunVariableStatement<DecodedKind::kOrVariable>(player, statement);
        continue;
      case DecodedKind::kXorVariable:
        RunVariableStatement<DecodedKind::kXorVariable>(player, statement);
        continue;
      case DecodedKind::kMultiplyVariable:
        RunVariableStatement<DecodedKind::kMultiplyVariable>(player, statement);
        continue;
      case DecodedKind::kDivideVariable:
        RunVariableStatement<DecodedKind::kDivideVariable>(player, statement);
        continue;
      case DecodedKind::kRemainderVariable:
        RunVariableStatement<DecodedKind::kRemainderVariable>(player, statement);
        continue;
      case DecodedKind::kBranch:
        if (!ConditionHolds(player, statement)) {
          pos = statement.otherEnd;
          at = statement.otherNext;
        }
        continue;
      case DecodedKind::kCall:
        if (!ConditionHolds(player, statement)) {
          pos = statement.otherEnd;
          at = statement.otherNext;
          continue;
        }
        if (player.callDepth < 0 || player.callDepth >= kStackDepth) break;
        player.callStack[player.callDepth++] = statement.otherEnd;
        continue;
      case DecodedKind::kReturn:
        if (player.callDepth <= 0 || player.callDepth > kStackDepth) break;
        pos = player.callStack[--player.callDepth];
        at = BlanksAndCommentsEnd(text, length, pos);
        if (at > length) [[unlikely]]
          return outsideTheText(at);
        continue;
      case DecodedKind::kLoopStart:
        if (player.loopDepth < 0 || player.loopDepth >= kStackDepth) break;
        player.loopStarts[player.loopDepth] = static_cast<uint32_t>(statement.value);
        player.loopCounters[player.loopDepth++] = (statement.form & kFirstVariable) != 0
                                                      ? player.variables[statement.operand]
                                                      : static_cast<int16_t>(statement.operand);
        continue;
      case DecodedKind::kLoopEnd: {
        if (player.loopDepth <= 0 || player.loopDepth > kStackDepth) break;
        int16_t& counter = player.loopCounters[player.loopDepth - 1];
        counter = Low16(counter - 1);
        if (counter != 0) {
          pos = statement.otherEnd;
          at = statement.otherNext;
        } else {
          --player.loopDepth;
        }
        continue;
      }
      case DecodedKind::kUnread:
        at = here;
        statement = DecodeStatement(*player.scanCache, at);
        goto dispatch;
      case DecodedKind::kEndOfText:
        ++budget;  // no statement
        pos = here;
        at = here;
        return stopAt(RunEnd::kEnd, Flow::kStop);
      case DecodedKind::kGeneral:
        break;
      default:
        __builtin_unreachable();
    }
    // The general statement, recognised from the text.
    player.cursor = here;
    const Flow flow = player.waitPending != 0 && IsDigit(text[here]) ? TimeMark(player, here)
                                                                     : RunStatement(player);
    pos = player.cursor;
    if (flow != Flow::kNext) return stopAt(RunEnd::kNone, flow);
    at = BlanksAndCommentsEnd(text, length, pos);
    if (at > length) [[unlikely]]
      return outsideTheText(at);
  }
}

}  // namespace

bool RunTick(Player& player) {
  player.runEnd = RunEnd::kNone;
  const uint32_t now = NowMs(player);
  if (!player.clockStarted) StartClock(player, now);
  // Computed once per call; the tick conditions compare against it.
  player.elapsedTicks = TicksAt(player, now);
  // ESC is read before every statement: from the host's key table when it has one (a volatile
  // read, so that each statement reads it anew), else by asking IsDown.
  KeyState* const keys = player.host.keys;
  const volatile bool* escape = &kNoKeyDown;
  if (keys != nullptr) {
    const bool* const table = keys->DownTable();
    escape = table != nullptr ? table + vk::kEscape : nullptr;
  }
  LoopPosition where{player.cursor,
                     BlanksAndCommentsEnd(player.text(), player.scriptLength, player.cursor)};
  // How the loop ended: a statement's own result, or one of the loop's own reasons (ESC, the end
  // of the text, the budget) in `end`. A statement that ends the run sets player.runEnd itself.
  RunEnd end = RunEnd::kNone;
  const Flow flow = escape != nullptr ? RunStatements<true>(player, escape, where, end)
                                      : RunStatements<false>(player, escape, where, end);
  // The one way out.
  player.cursor = where.pos;
  if (end == RunEnd::kEsc) {
    StopSound(player);
    if (player.host.observer != nullptr) player.host.observer->SoundReset();
  }
  if (end != RunEnd::kNone) player.runEnd = end;
  return flow == Flow::kYield;
}

}  // namespace rkora
