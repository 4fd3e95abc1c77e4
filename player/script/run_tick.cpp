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

// Without a text the loop ends before it looks at a statement.
DecodedStatement* DecodedStatementsOf(Player& player) {
  return player.HasScript() ? ScanCacheFor(player).DecodedStatements() : nullptr;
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
  // The text does not change while it runs. The cursor and the budget are kept in locals while
  // the loop runs, handed to the general statements through player.cursor, and stored back on
  // the way out.
  const uint8_t* const text = player.scriptText.get();
  const uint32_t length = player.scriptLength;
  DecodedStatement* const decoded = DecodedStatementsOf(player);
  uint64_t budget = player.statementBudget;
  // Where the last statement left the cursor (where ESC leaves it), and where the next statement
  // begins, past the blanks and comments from there.
  uint32_t pos = player.cursor;
  uint32_t at = BlanksAndCommentsEnd(text, length, pos);
  // How the loop ended: a statement's own result, or one of the loop's own reasons (ESC, the end
  // of the text, the budget) in `end`. A statement that ends the run sets player.runEnd itself.
  Flow flow;
  RunEnd end = RunEnd::kNone;
  for (;;) {
    // ESC is tested before every statement, so it ends even a run that never waits.
    if (escape != nullptr ? *escape : keys->IsDown(vk::kEscape)) [[unlikely]] {
      end = RunEnd::kEsc;
      flow = Flow::kStop;
      break;
    }
    if (at >= length) [[unlikely]] {
      pos = at;
      end = RunEnd::kEnd;
      flow = Flow::kStop;
      break;
    }
    if (budget == 0) [[unlikely]] {
      pos = at;
      end = RunEnd::kLimit;
      flow = Flow::kYield;
      break;
    }
    --budget;
    DecodedStatement& statement = decoded[at];
    if (statement.kind == DecodedKind::kUnread) [[unlikely]] {
      statement = DecodeStatement(*player.scanCache, at);
    }
    // The decoded statement; where it meets a full or empty stack, the general one, which reads
    // the text and meets the same.
    switch (statement.kind) {
      case DecodedKind::kPass:
        pos = statement.end;
        at = statement.next;
        continue;
      case DecodedKind::kVariableNumber:
        ApplyVariableCode(player, statement.form, statement.operand, statement.value);
        pos = statement.end;
        at = statement.next;
        continue;
      case DecodedKind::kVariableVariable:
        ApplyVariableCode(player, statement.form, statement.operand,
                          player.variables[statement.value]);
        pos = statement.end;
        at = statement.next;
        continue;
      case DecodedKind::kBranch:
        if (ConditionHolds(player, statement)) {
          pos = statement.end;
          at = statement.next;
        } else {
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
        pos = statement.end;
        at = statement.next;
        continue;
      case DecodedKind::kReturn:
        if (player.callDepth <= 0 || player.callDepth > kStackDepth) break;
        pos = player.callStack[--player.callDepth];
        at = BlanksAndCommentsEnd(text, length, pos);
        continue;
      case DecodedKind::kLoopStart:
        if (player.loopDepth < 0 || player.loopDepth >= kStackDepth) break;
        player.loopStarts[player.loopDepth] = static_cast<uint32_t>(statement.value);
        player.loopCounters[player.loopDepth++] = (statement.form & kFirstVariable) != 0
                                                      ? player.variables[statement.operand]
                                                      : static_cast<int16_t>(statement.operand);
        pos = statement.end;
        at = statement.next;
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
          pos = statement.end;
          at = statement.next;
        }
        continue;
      }
      case DecodedKind::kUnread:
      case DecodedKind::kGeneral:
        break;
    }
    // The general statement, recognised from the text.
    player.cursor = at;
    flow =
        player.waitPending != 0 && IsDigit(text[at]) ? TimeMark(player, at) : RunStatement(player);
    pos = player.cursor;
    if (flow != Flow::kNext) break;
    at = BlanksAndCommentsEnd(text, length, pos);
  }
  // The one way out.
  player.cursor = pos;
  player.statementBudget = budget;
  if (end == RunEnd::kEsc) {
    StopSound(player);
    if (player.host.observer != nullptr) player.host.observer->SoundReset();
  }
  if (end != RunEnd::kNone) player.runEnd = end;
  return flow == Flow::kYield;
}

}  // namespace rkora
