// The statement loop: entry, the checks before every statement, the kept readings of variable
// statements, recognition by first letters, text that is no statement, and the one way out.
#include "player/script/run_tick.h"

#include <array>

#include "codecs/sound_clip.h"
#include "player/player.h"
#include "player/script/cursor.h"
#include "player/script/scanner.h"
#include "player/script/statements.h"
#include "player/script/tick_clock.h"
#include "player/script/variable_statement.h"
#include "player/sound_playback.h"

namespace rkora {

namespace {

bool IsWordEnd(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
}

// No test matched: the end mark, single bytes passed over, an ignored number, or a word.
Flow NoStatement(Player& player) {
  const int c = At(player);
  if (c == '\\') {
    player.runEnd = RunEnd::kMark;  // the sound goes on playing
    return Flow::kStop;
  }
  if (c == '@' || c == '.' || c == '\'' || c == ':') {
    ++player.cursor;
    return Flow::kNext;
  }
  if (IsDigit(c)) {
    ParseNumberAtCursor(player);
    return Flow::kNext;
  }
  if (c != kEndOfText && !IsWordEnd(c)) {
    ++player.cursor;
    while (player.cursor < player.scriptLength && !IsWordEnd(player.scriptText[player.cursor])) {
      ++player.cursor;
    }
  }
  if (player.cursor >= player.scriptLength) {
    player.runEnd = RunEnd::kEnd;
    return Flow::kStop;
  }
  return Flow::kNext;
}

// Compares the byte at the cursor with the tests in their fixed order. A first letter that
// matches is consumed even when the rest of its keyword does not follow, and recognition then
// goes on with the later tests at the new position ("pwal3" is "pal3", "crate8000" is
// "rate8000"). Which bytes each partial match consumes is part of the language.
Flow Recognise(Player& player) {
  const uint32_t start = player.cursor;
  int c = At(player);
  if (c == 't') return WaitStatement(player, start);
  if (IsVariableOperator(c)) return VariableStatement(player);
  if (c == 'd') {
    ++player.cursor;
    if (MatchRest(player, "isp")) return DisplayStatement(player, start, false);
    return PictureDraw(player);
  }
  if (c == 'g') {
    ++player.cursor;
    if (MatchRest(player, "mode")) return ScreenMode(player);
    c = At(player);
  }
  if (c == 'p') {
    const uint32_t letter = player.cursor++;
    if (MatchRest(player, "st")) return StopSoundStatement(player);
    if (At(player) == 'w') {
      ++player.cursor;
      if (At(player) == 't') return WaitForSound(player, letter);
    }
    if (MatchRest(player, "al")) return PaletteStatement(player);
    if (MatchRest(player, "cm")) return PlaySound(player);
    c = At(player);
  }
  if (c == 'j') {
    const uint32_t letter = player.cursor++;
    if (MatchRest(player, "mp")) return Jump(player, letter);
    return Flow::kNext;
  }
  if (c == 'c') {
    const uint32_t letter = player.cursor++;
    if (MatchRest(player, "disp")) return DisplayStatement(player, letter, true);
    if (MatchRest(player, "all")) return Call(player, letter);
    if (MatchRest(player, "ount")) return TickRateStatement(player);
    c = At(player);
  }
  if (c == 'r') {
    const uint32_t letter = player.cursor++;
    if (MatchRest(player, "ate")) return SampleRate(player);
    if (MatchRest(player, "et")) return Return(player, letter);
    c = At(player);
  }
  if (c == '[') return LoopStart(player);
  if (c == ']') return LoopEnd(player);
  if (c == 'm') {
    ++player.cursor;
    return RectangleCopy(player);
  }
  if (c == 'b') {
    ++player.cursor;
    if (MatchRest(player, "ox")) return RectangleFill(player);
    c = At(player);
  }
  if (c == '{') return BlockStart(player);
  if (c == '}') return BlockEnd(player);
  if (c == 'o') {
    ++player.cursor;
    if (MatchRest(player, "rm")) return RectangleOr(player);
    c = At(player);
  }
  if (c == 'w') {
    ++player.cursor;
    if (MatchRest(player, "size")) return ViewSize(player);
    if (MatchRest(player, "move")) return ViewMove(player);
  }
  return NoStatement(player);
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

// What the loop makes of the byte at the cursor before a statement: the code of a variable
// operator (1-9), a blank that is passed over, the ";" of a comment, or anything else; and, past
// the last byte, the end of the text. The comment and the end, both rare, share one test.
constexpr uint8_t kOtherByte = kNotOperator;
constexpr uint8_t kBlankByte = 16;
constexpr uint8_t kCommentByte = 17;
constexpr uint8_t kEndOfTextByte = 18;

constexpr auto kLeadBytes = [] {
  std::array<uint8_t, 256> table = kVariableOperatorCodes;
  // The bytes IsBlank passes over.
  for (uint8_t c : {' ', '\t', ':', '\r', '\n'}) table[c] = kBlankByte;
  table[';'] = kCommentByte;
  return table;
}();

constexpr bool kNoKeyDown = false;

}  // namespace

bool RunTick(Player& player) {
  player.runEnd = RunEnd::kNone;
  const uint32_t now = NowMs(player);
  if (player.startTime == 0) player.startTime = now;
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
  // the loop runs, handed to the statements through player.cursor, and stored back on the way out.
  const uint8_t* const text = player.scriptText.get();
  const uint32_t length = player.scriptLength;
  uint32_t pos = player.cursor;
  uint64_t budget = player.statementBudget;
  const KeptVariableReadings keptReadings(player);
  // Where SkipBlanks goes on from: at or after pos, with only blanks other than ";" between.
  uint32_t from = pos;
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
    // SkipBlanks, with the blanks between two statements passed over here.
    uint8_t lead;
    for (pos = from;; ++pos) {
      if (pos >= length) [[unlikely]] {
        lead = kEndOfTextByte;
        break;
      }
      lead = kLeadBytes[text[pos]];
      if (lead != kBlankByte) break;
    }
    if (lead > kBlankByte) [[unlikely]] {
      if (lead == kCommentByte) {
        player.cursor = pos;
        SkipBlanksAndComments(player);
        pos = player.cursor;
      }
      if (pos >= length) {
        end = RunEnd::kEnd;
        flow = Flow::kStop;
        break;
      }
      // What follows the comments is no blank; a variable operator goes the general way.
      lead = kOtherByte;
    }
    if (budget == 0) [[unlikely]] {
      end = RunEnd::kLimit;
      flow = Flow::kYield;
      break;
    }
    --budget;
    // The kept reading of a variable statement; else the statement is recognised.
    if (lead != kOtherByte && keptReadings.Run(player, lead, pos, from)) continue;
    player.cursor = pos;
    flow =
        player.waitPending != 0 && IsDigit(text[pos]) ? TimeMark(player, pos) : Recognise(player);
    pos = player.cursor;
    from = pos;
    if (flow != Flow::kNext) break;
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
