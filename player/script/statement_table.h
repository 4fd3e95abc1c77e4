// The statements of the scenario language, written once: the keyword of each, how the statement
// loop recognises it by its first bytes, and the shape of its arguments. RunTick dispatches on
// what Recognise finds; `rks check` walks the same recognition and the same shapes.
//
// Recognition compares the byte at a statement's start with the lead bytes of kKeywordTests, in
// their fixed order. A test whose lead matches consumes it, then tries the rest of each of its
// candidates' keywords in turn: a rest is consumed whole or not at all, except for the first
// `keptOnMiss` bytes of a rest, which stay consumed when they match and the rest does not. When
// no candidate matches, the test's OnMiss says what the consumed letters were: the lead alone,
// passed over ("j"), or letters before a statement that only the LATER tests may find, at the new
// position ("pwal3" is "pal3", "crate8000" is "rate8000", but after "c" the "p" of "pcm" is not
// looked for). Which bytes each partial match consumes is part of the language.
//
// When no test matches, the text is no statement: the end mark "\", the single bytes "@" "." "'"
// ":", an ignored number, or a word (labels among them).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "player/script/scanner.h"

namespace rkora {

enum class Statement : uint8_t {
  // Timing.
  kWait,      // "t", "tc", "t<e>c"
  kTickRate,  // "count<e>"
  // Variables.
  kVariable,  // "=@i,v" and the eight other operators
  // Drawing and display.
  kPictureDraw,    // "d<n>[,<x>[,<y>]]"
  kDisplay,        // "disp<tick>"
  kDisplayOnTime,  // "cdisp<tick>"
  kRectangleCopy,  // "m<sx>,<sy>,<dx>,<dy>,<w>,<h>"
  kRectangleOr,    // "orm" the same, and a seventh argument read for nothing
  kRectangleFill,  // "box<x>,<y>,<w>,<h>,<colour>"
  // Sound.
  kPlaySound,     // "pcm<n>", "pcml<n>"
  kStopSound,     // "pst<e>"
  kWaitForSound,  // "pwt<e>"
  kSampleRate,    // "rate<e>"
  // Palette, screen mode and views.
  kPalette,     // "pal<n>", "pal_"
  kScreenMode,  // "gmode<e>"
  kViewSize,    // "wsize<x>,<y>,<w>,<h>[,<k>]"
  kViewMove,    // "wmove<x>,<y>[,<k>]"
  // Control flow.
  kJump,        // "jmp<c> <label>"
  kCall,        // "call<c> <label>"
  kReturn,      // "ret"
  kLoopStart,   // "[l<e>" counted, "[<c>" conditional
  kLoopEnd,     // "]", and "]<c>" after a conditional loop
  kBlockStart,  // "{<c>"
  kBlockEnd,    // "}", and the "else {...}" it passes over
  // What Recognise finds that is no statement.
  kLetterAlone,    // a "j" without "mp": the letter is passed over
  kEndMark,        // "\": the run ends here; nothing is consumed
  kPassedByte,     // "@" "." "'" ":": the byte is passed over
  kIgnoredNumber,  // a number that no statement reads
  kWord,           // a word, up to the next blank or ";" (none when the byte at the start ends one)
};

inline constexpr int kStatementCount = static_cast<int>(Statement::kBlockEnd) + 1;

// A statement, not text that is no statement.
constexpr bool IsStatement(Statement statement) {
  return static_cast<int>(statement) < kStatementCount;
}

// How a statement's arguments read, as far as a reader that walks over them needs to know.
enum class ArgumentForm : uint8_t {
  kExpressions,  // `count` expressions, one separator byte between two, then up to `optional`
                 // ",<e>"; with the letters below
  kVariable,     // "@", then the index and the value with one separator byte between; without
                 // the "@" nothing
  kLabel,        // a condition, any spaces, then the label expression
  kNone,         // nothing ("ret")
  kLoopStart,    // "l<e>" counted, else a condition; the partner "]" lies ahead
  kLoopEnd,      // the partner "[" lies behind; after a conditional loop, a condition
  kBlockStart,   // a condition; the partner "}" lies ahead
  kBlockEnd,     // the partner "{" lies behind; then an "else" with the blanks around it
};

// What the first expression of kExpressions numbers.
enum class Bank : uint8_t { kNone, kPictures, kPalettes, kSounds };

struct ArgumentShape {
  ArgumentForm form = ArgumentForm::kNone;
  uint8_t count = 0;     // kExpressions: the expressions that are always read
  uint8_t optional = 0;  // kExpressions: the ",<e>" that may follow them
  Bank bank = Bank::kNone;
  // A byte right after the keyword that the statement takes when it is there ("pcml" loops,
  // "pal_" reapplies, "tc" restarts the clock), and whether nothing follows it.
  char flag = 0;
  bool flagEnds = false;
  // A byte after the expressions that the statement takes when it is there ("t<e>c").
  char suffix = 0;
};

struct StatementSpec {
  Statement statement;
  // The keyword as the loop knows it; its first byte is its test's lead ("=" stands for the nine
  // variable operators).
  std::string_view keyword;
  // Entered with the cursor on the keyword's last byte; otherwise right after the keyword.
  bool onLastByte = false;
  // The bytes after the lead that stay consumed when they match and the rest of the keyword does
  // not ("pw" followed by no "t" keeps its "w", so "pwal3" is "pal3").
  uint8_t keptOnMiss = 0;
  ArgumentShape arguments;
};

namespace statement_shapes {
constexpr ArgumentShape Expressions(uint8_t count, uint8_t optional = 0, Bank bank = Bank::kNone) {
  return {.form = ArgumentForm::kExpressions, .count = count, .optional = optional, .bank = bank};
}
constexpr ArgumentShape Form(ArgumentForm form) {
  return {.form = form};
}
}  // namespace statement_shapes

// Indexed by Statement.
inline constexpr std::array<StatementSpec, kStatementCount> kStatementSpecs = [] {
  using namespace statement_shapes;
  using enum Statement;
  using Args = ArgumentForm;
  constexpr bool kOnLastByte = true;
  constexpr bool kAfter = false;
  return std::array<StatementSpec, kStatementCount>{{
      {kWait,
       "t",
       kOnLastByte,
       0,
       {.form = Args::kExpressions, .count = 1, .flag = 'c', .flagEnds = true, .suffix = 'c'}},
      {kTickRate, "count", kAfter, 0, Expressions(1)},
      {kVariable, "=", kOnLastByte, 0, {.form = Args::kVariable, .count = 2}},
      {kPictureDraw, "d", kAfter, 0, Expressions(1, 2, Bank::kPictures)},
      {kDisplay, "disp", kAfter, 0, Expressions(1)},
      {kDisplayOnTime, "cdisp", kAfter, 0, Expressions(1)},
      {kRectangleCopy, "m", kAfter, 0, Expressions(6)},
      {kRectangleOr, "orm", kAfter, 0, Expressions(6, 1)},
      {kRectangleFill, "box", kAfter, 0, Expressions(5)},
      {kPlaySound,
       "pcm",
       kAfter,
       0,
       {.form = Args::kExpressions, .count = 1, .bank = Bank::kSounds, .flag = 'l'}},
      {kStopSound, "pst", kAfter, 0, Expressions(1)},
      {kWaitForSound, "pwt", kOnLastByte, 1, Expressions(1)},
      {kSampleRate, "rate", kAfter, 0, Expressions(1)},
      {kPalette,
       "pal",
       kAfter,
       0,
       {.form = Args::kExpressions,
        .count = 1,
        .bank = Bank::kPalettes,
        .flag = '_',
        .flagEnds = true}},
      {kScreenMode, "gmode", kAfter, 0, Expressions(1)},
      {kViewSize, "wsize", kAfter, 0, Expressions(4, 1)},
      {kViewMove, "wmove", kAfter, 0, Expressions(2, 1)},
      {kJump, "jmp", kAfter, 0, Form(Args::kLabel)},
      {kCall, "call", kAfter, 0, Form(Args::kLabel)},
      {kReturn, "ret", kAfter, 0, Form(Args::kNone)},
      {kLoopStart, "[", kOnLastByte, 0, Form(Args::kLoopStart)},
      {kLoopEnd, "]", kOnLastByte, 0, Form(Args::kLoopEnd)},
      {kBlockStart, "{", kOnLastByte, 0, Form(Args::kBlockStart)},
      {kBlockEnd, "}", kOnLastByte, 0, Form(Args::kBlockEnd)},
  }};
}();

constexpr const StatementSpec& SpecOf(Statement statement) {
  return kStatementSpecs[static_cast<size_t>(statement)];
}

// What a test's consumed letters are when none of its candidates matches.
enum class OnMiss : uint8_t {
  kLaterTests,   // letters passed over; the later tests go on at the next byte
  kLetterAlone,  // the lead alone, passed over (Statement::kLetterAlone)
};

inline constexpr size_t kMostCandidates = 4;

// The nine operators of the variable statements, in the order of their codes
// (VariableOperatorCode).
inline constexpr std::string_view kVariableOperators = "=+-&|^*/%";

struct KeywordTest {
  std::string_view leads;  // the bytes the test matches
  std::array<Statement, kMostCandidates> candidates;
  uint8_t candidateCount;
  OnMiss onMiss = OnMiss::kLaterTests;
};

// The tests in the order recognition tries them. A candidate whose keyword is its lead alone
// always matches, so it ends its list.
inline constexpr auto kKeywordTests = [] {
  using enum Statement;
  using Candidates = std::array<Statement, kMostCandidates>;
  return std::array<KeywordTest, 16>{{
      {"t", Candidates{kWait}, 1},
      {kVariableOperators, Candidates{kVariable}, 1},
      {"d", Candidates{kDisplay, kPictureDraw}, 2},
      {"g", Candidates{kScreenMode}, 1},
      {"p", Candidates{kStopSound, kWaitForSound, kPalette, kPlaySound}, 4},
      {"j", Candidates{kJump}, 1, OnMiss::kLetterAlone},
      {"c", Candidates{kDisplayOnTime, kCall, kTickRate}, 3},
      {"r", Candidates{kSampleRate, kReturn}, 2},
      {"[", Candidates{kLoopStart}, 1},
      {"]", Candidates{kLoopEnd}, 1},
      {"m", Candidates{kRectangleCopy}, 1},
      {"b", Candidates{kRectangleFill}, 1},
      {"{", Candidates{kBlockStart}, 1},
      {"}", Candidates{kBlockEnd}, 1},
      {"o", Candidates{kRectangleOr}, 1},
      {"w", Candidates{kViewSize, kViewMove}, 2},
  }};
}();

inline constexpr uint8_t kNoTest = 0xFF;

// The test whose lead is the byte, or kNoTest: every byte leads one test at most, so "the later
// tests" at a byte are its own test when that comes later.
inline constexpr auto kTestOfByte = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kNoTest);
  for (size_t test = 0; test < kKeywordTests.size(); ++test) {
    for (char lead : kKeywordTests[test].leads) table[static_cast<uint8_t>(lead)] = uint8_t(test);
  }
  return table;
}();

// The tables fit together: the specs stand in Statement order, every byte leads one test at
// most, every candidate's keyword begins with its test's lead, a candidate that always matches
// comes last, and the bytes a miss keeps are fewer than the rest of the keyword.
static_assert([] {
  for (int i = 0; i < kStatementCount; ++i) {
    if (static_cast<int>(kStatementSpecs[i].statement) != i) return false;
  }
  int leads = 0;
  for (const KeywordTest& test : kKeywordTests) {
    leads += static_cast<int>(test.leads.size());
    for (size_t i = 0; i < test.candidateCount; ++i) {
      const StatementSpec& spec = SpecOf(test.candidates[i]);
      if (spec.keyword.empty() || spec.keyword[0] != test.leads[0]) return false;
      if (spec.keyword.size() == 1 && i + 1 != test.candidateCount) return false;
      if (spec.keptOnMiss != 0 && spec.keptOnMiss + 1u >= spec.keyword.size()) return false;
    }
  }
  int tested = 0;
  for (uint8_t test : kTestOfByte) tested += test != kNoTest;
  return leads == tested;
}());

// The bytes that end a word passed over as no statement (the end mark "\" is not one of them).
constexpr bool IsWordEnd(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
}

struct Recognition {
  Statement statement;
  // The lead byte of the test that found it: the statement's first byte, unless failed partial
  // matches passed over letters before it. For what is no statement, where that text begins.
  uint32_t letter;
  // Where the statement is entered (see StatementSpec::onLastByte); the same as `end` for what
  // is no statement.
  uint32_t at;
  // The first byte after the keyword, or after what is no statement.
  uint32_t end;
};

namespace statement_recognition {

// text[pos, length) begins with `rest`.
inline bool Matches(const uint8_t* text, uint32_t length, uint32_t pos, std::string_view rest) {
  if (uint64_t{pos} + rest.size() > length) return false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (text[pos + i] != static_cast<uint8_t>(rest[i])) return false;
  }
  return true;
}

// Text that is no statement, at pos. Rare between statements, so out of line.
[[gnu::noinline]] inline Recognition NoStatement(const uint8_t* text, uint32_t length,
                                                 uint32_t pos) {
  if (pos >= length) return {Statement::kWord, pos, pos, pos};
  const uint8_t c = text[pos];
  if (c == '\\') return {Statement::kEndMark, pos, pos, pos};
  if (c == '@' || c == '.' || c == '\'' || c == ':') {
    return {Statement::kPassedByte, pos, pos + 1, pos + 1};
  }
  uint32_t end = pos;
  if (IsDigit(c)) {
    ReadNumber(text, length, end);
    return {Statement::kIgnoredNumber, pos, end, end};
  }
  while (end < length && !IsWordEnd(text[end])) ++end;
  return {Statement::kWord, pos, end, end};
}

Recognition FromTest(const uint8_t* text, uint32_t length, uint32_t pos, uint8_t test);

// After a miss of test `passed`, with pos after the letters it kept: the later tests, or text
// that is no statement. Rare, so out of line.
[[gnu::noinline]] inline Recognition AfterMiss(const uint8_t* text, uint32_t length, uint32_t pos,
                                               uint8_t passed) {
  const uint8_t next = pos < length ? kTestOfByte[text[pos]] : kNoTest;
  if (next == kNoTest || next <= passed) return NoStatement(text, length, pos);
  return FromTest(text, length, pos, next);
}

// The candidates of test kTest from kCandidate on, with pos after the letters consumed so far.
// Unrolled at compile time: every rest is a constant, compared byte by byte.
template <size_t kTest, size_t kCandidate = 0>
[[gnu::always_inline]] inline Recognition Candidates(const uint8_t* text, uint32_t length,
                                                     uint32_t letter, uint32_t pos) {
  constexpr const KeywordTest& test = kKeywordTests[kTest];
  if constexpr (kCandidate == test.candidateCount) {
    if constexpr (test.onMiss == OnMiss::kLetterAlone) {
      return {Statement::kLetterAlone, letter, pos, pos};
    } else {
      return AfterMiss(text, length, pos, kTest);
    }
  } else {
    constexpr const StatementSpec& spec = SpecOf(test.candidates[kCandidate]);
    constexpr std::string_view rest = spec.keyword.substr(1);
    if (Matches(text, length, pos, rest)) {
      const uint32_t end = pos + static_cast<uint32_t>(rest.size());
      return {spec.statement, letter, spec.onLastByte ? end - 1 : end, end};
    }
    if constexpr (spec.keptOnMiss != 0) {
      if (Matches(text, length, pos, rest.substr(0, spec.keptOnMiss))) pos += spec.keptOnMiss;
    }
    return Candidates<kTest, kCandidate + 1>(text, length, letter, pos);
  }
}

// Test `test`, whose lead is the byte at pos: the tests compared in turn, each with its own
// candidates.
template <size_t... kTests>
[[gnu::always_inline]] inline Recognition FromTestOf(const uint8_t* text, uint32_t length,
                                                     uint32_t pos, uint8_t test,
                                                     std::index_sequence<kTests...>) {
  Recognition found{};
  const bool tested =
      ((test == kTests && (found = Candidates<kTests>(text, length, pos, pos + 1), true)) || ...);
  return tested ? found : NoStatement(text, length, pos);
}

[[gnu::always_inline]] inline Recognition FromTest(const uint8_t* text, uint32_t length,
                                                   uint32_t pos, uint8_t test) {
  return FromTestOf(text, length, pos, test, std::make_index_sequence<kKeywordTests.size()>());
}

}  // namespace statement_recognition

// Recognises what begins at pos, inside text[0, length): a statement, or text that is no
// statement. Reads only the text. A switch on the test of the first byte, each test's candidates
// compiled out of the tables.
[[gnu::always_inline]] inline Recognition Recognise(const uint8_t* text, uint32_t length,
                                                    uint32_t pos) {
  return statement_recognition::FromTest(text, length, pos,
                                         pos < length ? kTestOfByte[text[pos]] : kNoTest);
}

}  // namespace rkora
