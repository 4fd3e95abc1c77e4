// The statement loop: entry, the checks before every statement, the decoded statements
// (decoded_statement.h), the general statements dispatched on what recognition finds
// (statement_table.h), and the one way out.
#include "player/script/run_tick.h"

#include <iterator>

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

// The statements from the cursor on until one of them, ESC, the end of the text or the budget
// ends the loop; the loop's own reason in `end`. kKeyTable: ESC is read from the host's key table
// (escape), else asked of the keys. Two loops, so that neither tests which way ESC is read.
template <bool kKeyTable>
Flow RunStatements(Player& player, const volatile bool* escape, RunEnd& end) {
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
  // Where the last statement left the cursor (where ESC leaves it), and where the next statement
  // begins, past the blanks and comments from there: as the offset of its entry in the table
  // (nextEntry), which only the positions inside the text and the one right after it have.
  uint32_t pos = player.cursor;
  const uint32_t start = BlanksAndCommentsEnd(text, length, pos);
  constexpr uint32_t kEntry = DecodedStatement::kEntryBytes;
  uint32_t entry = 0;
  const auto escapeDown = [&] {
    if constexpr (kKeyTable) {
      return *escape;
    } else {
      return keys->IsDown(vk::kEscape);
    }
  };
  const auto stopAt = [&](RunEnd reason, Flow flow) {
    player.cursor = pos;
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
  if (start > length) [[unlikely]]
    return outsideTheText(start);
  entry = start * kEntry;
  // Each kind's handler, in the order of DecodedKind. The loop jumps to the handler through this
  // table of label addresses (an extension GCC and Clang share, which Lua's own loop uses where it
  // can), one indirect jump per statement; a switch costs a range check and another jump.
  static const void* const kHandlers[] = {&&unread,
                                          &&endOfText,
                                          &&general,
                                          &&pass,
                                          &&assignNumber,
                                          &&addNumber,
                                          &&subtractNumber,
                                          &&andNumber,
                                          &&orNumber,
                                          &&xorNumber,
                                          &&multiplyNumber,
                                          &&divideNumber,
                                          &&remainderNumber,
                                          &&assignVariable,
                                          &&addVariable,
                                          &&subtractVariable,
                                          &&andVariable,
                                          &&orVariable,
                                          &&xorVariable,
                                          &&multiplyVariable,
                                          &&divideVariable,
                                          &&remainderVariable,
                                          &&branch,
                                          &&call,
                                          &&ret,
                                          &&loopStart,
                                          &&loopEnd,
                                          &&stop};
  // The last entry: where the loop stops.
  static_assert(std::size(kHandlers) == kDecodedKindCount + 1);
  const DecodedStatement* statement = nullptr;
  const auto here = [&] { return static_cast<uint32_t>(statement - decoded); };
  bool escapeIsDown = false;
  // On to the next statement: where its handler is, or where the loop stops. ESC is tested before
  // every statement, so it ends even a run that never waits; then the budget (one test for both,
  // both being rare). Inlined into every handler, so that each handler has a jump of its own, which
  // the processor predicts from that handler on.
  const auto advance = [&]() __attribute__((always_inline))->const void* {
    escapeIsDown = escapeDown();
    if (escapeIsDown | (budget == 0)) [[unlikely]]
      return kHandlers[kDecodedKindCount];
    --budget;
    statement =
        reinterpret_cast<const DecodedStatement*>(reinterpret_cast<const char*>(decoded) + entry);
    pos = statement->end;
    entry = statement->nextEntry;
    return kHandlers[static_cast<uint8_t>(statement->kind)];
  };
  goto* advance();
stop:
  if (escapeIsDown) return stopAt(RunEnd::kEsc, Flow::kStop);
  // The end of the text comes first.
  pos = entry / kEntry;
  return stopAt(pos >= length ? RunEnd::kEnd : RunEnd::kLimit,
                pos >= length ? Flow::kStop : Flow::kYield);
unread:
  decoded[here()] = DecodeStatement(*player.scanCache, here());
  pos = statement->end;
  entry = statement->nextEntry;
  goto* kHandlers[static_cast<uint8_t>(statement->kind)];
endOfText:
  ++budget;  // no statement
  pos = here();
  entry = pos * kEntry;
  return stopAt(RunEnd::kEnd, Flow::kStop);
pass:
  goto* advance();
assignNumber:
  RunVariableStatement<DecodedKind::kAssignNumber>(player, *statement);
  goto* advance();
addNumber:
  RunVariableStatement<DecodedKind::kAddNumber>(player, *statement);
  goto* advance();
subtractNumber:
  RunVariableStatement<DecodedKind::kSubtractNumber>(player, *statement);
  goto* advance();
andNumber:
  RunVariableStatement<DecodedKind::kAndNumber>(player, *statement);
  goto* advance();
orNumber:
  RunVariableStatement<DecodedKind::kOrNumber>(player, *statement);
  goto* advance();
xorNumber:
  RunVariableStatement<DecodedKind::kXorNumber>(player, *statement);
  goto* advance();
multiplyNumber:
  RunVariableStatement<DecodedKind::kMultiplyNumber>(player, *statement);
  goto* advance();
divideNumber:
  RunVariableStatement<DecodedKind::kDivideNumber>(player, *statement);
  goto* advance();
remainderNumber:
  RunVariableStatement<DecodedKind::kRemainderNumber>(player, *statement);
  goto* advance();
assignVariable:
  RunVariableStatement<DecodedKind::kAssignVariable>(player, *statement);
  goto* advance();
addVariable:
  RunVariableStatement<DecodedKind::kAddVariable>(player, *statement);
  goto* advance();
subtractVariable:
  RunVariableStatement<DecodedKind::kSubtractVariable>(player, *statement);
  goto* advance();
andVariable:
  RunVariableStatement<DecodedKind::kAndVariable>(player, *statement);
  goto* advance();
orVariable:
  RunVariableStatement<DecodedKind::kOrVariable>(player, *statement);
  goto* advance();
xorVariable:
  RunVariableStatement<DecodedKind::kXorVariable>(player, *statement);
  goto* advance();
multiplyVariable:
  RunVariableStatement<DecodedKind::kMultiplyVariable>(player, *statement);
  goto* advance();
divideVariable:
  RunVariableStatement<DecodedKind::kDivideVariable>(player, *statement);
  goto* advance();
remainderVariable:
  RunVariableStatement<DecodedKind::kRemainderVariable>(player, *statement);
  goto* advance();
branch:
  if (!ConditionHolds(player, *statement)) {
    pos = statement->otherEnd;
    entry = statement->otherNext * kEntry;
  }
  goto* advance();
call:
  if (!ConditionHolds(player, *statement)) {
    pos = statement->otherEnd;
    entry = statement->otherNext * kEntry;
    goto* advance();
  }
  if (player.callDepth < 0 || player.callDepth >= kStackDepth) goto general;
  player.callStack[player.callDepth++] = statement->otherEnd;
  goto* advance();
ret:
  if (player.callDepth <= 0 || player.callDepth > kStackDepth) goto general;
  pos = player.callStack[--player.callDepth];
  if (const uint32_t at = BlanksAndCommentsEnd(text, length, pos); at <= length) [[likely]] {
    entry = at * kEntry;
  } else {
    return outsideTheText(at);
  }
  goto* advance();
loopStart:
  if (player.loopDepth < 0 || player.loopDepth >= kStackDepth) goto general;
  player.loopStarts[player.loopDepth] = static_cast<uint16_t>(statement->value);
  player.loopCounters[player.loopDepth++] = (statement->form & kFirstVariable) != 0
                                                ? player.variables[statement->operand]
                                                : static_cast<int16_t>(statement->operand);
  goto* advance();
loopEnd : {
  if (player.loopDepth <= 0 || player.loopDepth > kStackDepth) goto general;
  int16_t& counter = player.loopCounters[player.loopDepth - 1];
  counter = Low16(counter - 1);
  if (counter != 0) {
    pos = statement->otherEnd;
    entry = statement->otherNext * kEntry;
  } else {
    --player.loopDepth;
  }
  goto* advance();
}
general : {
  // The general statement, recognised from the text.
  const uint32_t at = here();
  player.cursor = at;
  const Flow flow =
      player.waitPending != 0 && IsDigit(text[at]) ? TimeMark(player, at) : RunStatement(player);
  pos = player.cursor;
  if (flow != Flow::kNext) return stopAt(RunEnd::kNone, flow);
  const uint32_t next = BlanksAndCommentsEnd(text, length, pos);
  if (next > length) [[unlikely]]
    return outsideTheText(next);
  entry = next * kEntry;
  goto* advance();
}
}

}  // namespace

bool RunTick(Player& player) {
  player.runEnd = RunEnd::kNone;
  player.clockWaitTick.reset();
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
  // How the loop ended: a statement's own result, or one of the loop's own reasons (ESC, the end
  // of the text, the budget) in `end`. A statement that ends the run sets player.runEnd itself.
  RunEnd end = RunEnd::kNone;
  const Flow flow = escape != nullptr ? RunStatements<true>(player, escape, end)
                                      : RunStatements<false>(player, escape, end);
  // The one way out.
  if (end == RunEnd::kEsc) {
    StopSound(player);
    if (player.host.observer != nullptr) player.host.observer->SoundReset();
  }
  if (end != RunEnd::kNone) player.runEnd = end;
  return flow == Flow::kYield;
}

}  // namespace rkora
