#include "tools/check/script_check.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "codecs/presentation.h"
#include "player/script/cursor.h"
#include "player/script/diagnostics.h"
#include "player/script/expression.h"
#include "player/script/scan_cache.h"
#include "player/script/scanner.h"
#include "player/script/statement_table.h"

namespace rks {

namespace {

using rkora::ArgumentForm;
using rkora::ArgumentShape;
using rkora::Player;
using rkora::Recognition;
using rkora::Statement;

// "gmode" takes the modes 0 to 3; any other beeps and leaves the mode.
constexpr int32_t kScreenModes = 4;

class ScriptChecker {
 public:
  explicit ScriptChecker(Player& player)
      : player_(player), text_(player.text()), length_(player.scriptLength) {}

  std::vector<CheckFinding> Run() {
    CheckLabels();
    Walk();
    CheckReturns();
    std::stable_sort(
        findings_.begin(), findings_.end(),
        [](const CheckFinding& a, const CheckFinding& b) { return a.position < b.position; });
    return findings_;
  }

 private:
  void Add(uint32_t position, Severity severity, const char* code, std::string message) {
    if (!reachable_) return;  // text no run reaches is reported once, as such
    AddAlways(position, severity, code, std::move(message));
  }
  void AddAlways(uint32_t position, Severity severity, const char* code, std::string message) {
    CheckFinding finding;
    finding.position = position;
    const rkora::LineColumn at = rkora::ScriptLineColumn(text_, length_, position);
    finding.line = at.line;
    finding.column = at.column;
    finding.severity = severity;
    finding.code = code;
    finding.message = std::move(message);
    findings_.push_back(std::move(finding));
  }

  // The script's bytes from `from` to `to` as a finding quotes them: printable ASCII as it is,
  // any other byte as \xNN, and a long stretch cut short.
  std::string Text(uint32_t from, uint32_t to) const {
    constexpr uint32_t kLongest = 40;
    static const char kHex[] = "0123456789ABCDEF";
    std::string quoted;
    for (uint32_t i = from; i < to && i < length_; ++i) {
      if (i - from == kLongest) {
        quoted += "...";
        break;
      }
      const uint8_t c = text_[i];
      if (c >= 0x20 && c < 0x7F) {
        quoted += static_cast<char>(c);
      } else {
        quoted += "\\x";
        quoted += kHex[c >> 4];
        quoted += kHex[c & 15];
      }
    }
    return quoted;
  }
  std::string Where(uint32_t position) const {
    uint32_t line = 1, lineStart = 0;
    for (uint32_t i = 0; i < position && i < length_; ++i) {
      if (text_[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    return std::to_string(line) + ":" + std::to_string(position - lineStart + 1);
  }

  // Labels: the first of each value wins; every later one is reported.
  void CheckLabels() {
    for (const rkora::LabelMark& label : rkora::ListLabels(text_, length_)) {
      const auto [first, isFirst] = labels_.try_emplace(label.value, label);
      if (isFirst) {
        targets_.push_back(label.end);
        continue;
      }
      AddAlways(label.hash, Severity::kWarning, "duplicate-label",
                "label #" + std::to_string(label.value) + " is defined again; the first one, at " +
                    Where(first->second.hash) + ", wins");
    }
    std::sort(targets_.begin(), targets_.end());
  }

  // The expression at the cursor, read as the interpreter reads it; its value when it is a
  // literal number (which takes no operators). A division by a literal 0 inside it is reported.
  std::optional<int32_t> Expression() {
    const uint32_t from = player_.cursor;
    const int c = rkora::At(player_);
    const bool literal = rkora::IsDigit(c) || c == '-';
    const int32_t value = rkora::EvaluateExpression(player_);
    CheckDivisions(from, player_.cursor);
    if (literal) return value;
    return std::nullopt;
  }
  // The right operand of every operator is a literal number, read as ParseNumber reads it.
  void CheckDivisions(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
      if (text_[i] != '/') continue;
      uint32_t at = i + 1;
      while (at < to && text_[at] != '-' && !rkora::IsDigit(text_[at])) ++at;
      if (at >= to) continue;
      uint32_t end = at;
      const rkora::NumberRead divisor = rkora::ReadNumber(text_, to, end);
      if (divisor.found && divisor.value == 0 && rkora::IsDigit(text_[end - 1])) {
        Add(i, Severity::kWarning, "division-by-zero",
            "\"" + Text(i, end) + "\" divides by 0: the value stays as it was");
      }
    }
  }
  void Arguments(int count) {
    Expression();
    for (int i = 1; i < count; ++i) {
      rkora::PassOne(player_);
      Expression();
    }
  }
  // An optional ",<e>": where its expression begins, and its value when it is a literal.
  std::optional<int32_t> OptionalArgument(uint32_t* at = nullptr) {
    if (rkora::At(player_) != ',') return std::nullopt;
    ++player_.cursor;
    if (at != nullptr) *at = player_.cursor;
    return Expression();
  }

  void CheckNumber(uint32_t at, std::optional<int32_t> number, const char* what, int count) {
    if (!number || (*number >= 0 && *number < count)) return;
    Add(at, Severity::kWarning, (std::string("missing-") + what).c_str(),
        std::string(what) + " " + std::to_string(*number) + " does not exist (the banks hold " +
            std::to_string(count) + ")");
  }

  // A literal that must lie in [0, count) and names something the language has a fixed number
  // of: views, screen modes, variables.
  void CheckRange(uint32_t at, std::optional<int32_t> number, int32_t count, const char* code,
                  const char* what, const char* forgiven) {
    if (!number || (*number >= 0 && *number < count)) return;
    Add(at, Severity::kWarning, code,
        std::string(what) + " " + std::to_string(*number) + " does not exist (0 to " +
            std::to_string(count - 1) + "): " + forgiven);
  }

  void CheckLabel(uint32_t at, std::optional<int32_t> label, const char* what) {
    if (!label || labels_.count(*label) != 0) return;
    Add(at, Severity::kError, "missing-label",
        std::string(what) + " to label #" + std::to_string(*label) + ", which does not exist");
  }

  // Backward count of braces, as the bracket scan counts brackets.
  bool HasOpenBrace(uint32_t close) const {
    int64_t depth = 0;
    for (uint32_t pos = close; pos-- > 0;) {
      if (text_[pos] == '{') {
        if (depth == 0) return true;
        --depth;
      } else if (text_[pos] == '}') {
        ++depth;
      }
    }
    return false;
  }

  // The statements that wait for a tick or a rate read their argument right after the keyword:
  // a blank there ends it as 0, and the number after the blank is no argument ("t 120" is "t0"
  // and a number no statement reads).
  static bool TakesTiming(Statement s) {
    return s == Statement::kWait || s == Statement::kDisplay || s == Statement::kDisplayOnTime ||
           s == Statement::kWaitForSound || s == Statement::kTickRate;
  }
  void CheckBlankAfterTiming(uint32_t start) {
    const uint32_t blank = player_.cursor;
    if (blank >= length_ || (text_[blank] != ' ' && text_[blank] != '\t')) return;
    uint32_t number = blank;
    while (number < length_ && (text_[number] == ' ' || text_[number] == '\t')) ++number;
    if (number >= length_ || !(rkora::IsDigit(text_[number]) || text_[number] == '-')) return;
    uint32_t end = number;
    rkora::ReadNumber(text_, length_, end);
    const std::string keyword = Text(start, blank);
    Add(start, Severity::kWarning, "blank-after-timing",
        "\"" + Text(start, end) + "\": the blank ends \"" + keyword +
            "\" before its number, which is then skipped (write \"" + keyword + Text(number, end) +
            "\")");
    skippedNumber_ = number;
  }

  // After "tc": a number right after it is a time mark, the tick to wait for ("tc300"); after a
  // blank it is a number no statement reads.
  void TimeMark(uint32_t start) {
    if (!rkora::IsDigit(rkora::At(player_))) {
      CheckBlankAfterTiming(start);
      return;
    }
    uint32_t end = player_.cursor;
    rkora::ReadNumber(text_, length_, end);
    player_.cursor = end;
  }

  // The expressions of ArgumentForm::kExpressions, with the letters the shape allows; a literal
  // bank number, screen mode or view is checked.
  void Expressions(uint32_t start, const Recognition& r, const ArgumentShape& shape) {
    Player& p = player_;
    if (shape.flag != 0 && rkora::At(p) == shape.flag) {
      ++p.cursor;
      if (shape.flagEnds) {
        if (r.statement == Statement::kWait) TimeMark(start);
        return;
      }
    }
    if (TakesTiming(r.statement)) CheckBlankAfterTiming(start);
    const uint32_t at = p.cursor;
    const std::optional<int32_t> first = Expression();
    switch (shape.bank) {
      case rkora::Bank::kNone:
        break;
      case rkora::Bank::kPictures:
        CheckNumber(at, first, "picture", p.pictureCount);
        break;
      case rkora::Bank::kPalettes:
        CheckNumber(at, first, "palette", p.paletteCount);
        break;
      case rkora::Bank::kSounds:
        CheckNumber(at, first, "clip", p.soundCount);
        break;
    }
    if (r.statement == Statement::kScreenMode) {
      CheckRange(at, first, kScreenModes, "screen-mode", "screen mode",
                 "the run beeps and the mode stays");
    }
    for (int i = 1; i < shape.count; ++i) {
      rkora::PassOne(p);
      Expression();
    }
    for (int i = 0; i < shape.optional; ++i) {
      uint32_t optionalAt = p.cursor;
      const std::optional<int32_t> value = OptionalArgument(&optionalAt);
      if (r.statement == Statement::kViewSize || r.statement == Statement::kViewMove) {
        CheckRange(optionalAt, value, rkora::kViewCount, "missing-view", "view",
                   "the statement changes nothing");
      }
    }
    if (shape.suffix != 0 && rkora::At(p) == shape.suffix) ++p.cursor;
  }

  // "=@i,v" and the other operators: a literal index out of range, a division by a literal 0.
  void VariableArguments(uint32_t start, const Recognition& r) {
    Player& p = player_;
    if (rkora::At(p) != '@') return;
    ++p.cursor;
    const uint32_t indexAt = p.cursor;
    const std::optional<int32_t> index = Expression();
    CheckRange(indexAt, index, rkora::kVariableCount, "variable-index", "variable",
               "it reads 0 and a write goes nowhere");
    rkora::PassOne(p);
    const std::optional<int32_t> value = Expression();
    const uint8_t op = text_[r.letter];
    if (value && *value == 0 && (op == '/' || op == '%')) {
      Add(start, Severity::kWarning, "division-by-zero",
          "\"" + Text(start, p.cursor) + "\" divides by 0: the variable stays as it was");
    }
  }

  // Reads one statement's arguments by its shape, from the end of its keyword on.
  void ReadArguments(uint32_t start, const Recognition& r) {
    Player& p = player_;
    p.cursor = r.end;
    const ArgumentShape& shape = rkora::SpecOf(r.statement).arguments;
    switch (shape.form) {
      case ArgumentForm::kExpressions:
        Expressions(start, r, shape);
        break;
      case ArgumentForm::kVariable:
        VariableArguments(start, r);
        break;
      case ArgumentForm::kLabel: {
        rkora::EvaluateCondition(p);
        while (rkora::At(p) == ' ') ++p.cursor;
        const std::optional<int32_t> label = Expression();
        if (r.statement == Statement::kCall) {
          if (!label) {
            anyCall_ = true;  // a computed call may go anywhere
          } else if (const auto it = labels_.find(*label); it != labels_.end()) {
            callTargets_.push_back(it->second.end);
          }
        }
        CheckLabel(start, label, r.statement == Statement::kJump ? "jump" : "call");
        break;
      }
      case ArgumentForm::kNone:
        if (r.statement == Statement::kReturn && reachable_) returns_.push_back(start);
        break;
      case ArgumentForm::kLoopStart:
        if (rkora::At(p) == 'l') {
          ++p.cursor;
          Expression();
        } else {
          if (rkora::IsDigit(rkora::At(p))) {
            uint32_t end = p.cursor;
            rkora::ReadNumber(text_, length_, end);
            Add(start, Severity::kWarning, "loop-without-count",
                "\"" + Text(start, end) +
                    "\" is a conditional loop, not a counted one (write \"[l" +
                    Text(p.cursor, end) + "\")");
            skippedNumber_ = p.cursor;
          }
          rkora::EvaluateCondition(p);
        }
        if (!rkora::ScanForward(text_, length_, p.cursor, '[', ']')) {
          Add(start, Severity::kError, "no-partner", "'[' has no partner ']'");
        }
        break;
      case ArgumentForm::kLoopEnd: {
        const std::optional<uint32_t> open = rkora::ScanBackToOpenBracket(text_, length_, r.letter);
        // Read on from the byte after the statement's start: after letters passed over ("g]")
        // that is the "]" itself, which is then read again as a statement of its own.
        p.cursor = start + 1;
        if (!open) {
          Add(start, Severity::kError, "no-partner", "']' has no partner '['");
        } else if (*open + 1 < length_ && text_[*open + 1] != 'l') {
          rkora::EvaluateCondition(p);
        }
        break;
      }
      case ArgumentForm::kBlockStart:
        rkora::EvaluateCondition(p);
        if (!rkora::ScanForward(text_, length_, p.cursor, '{', '}')) {
          Add(start, Severity::kError, "no-partner", "'{' has no partner '}'");
        }
        break;
      case ArgumentForm::kBlockEnd:
        if (!HasOpenBrace(r.letter)) {
          Add(start, Severity::kError, "no-partner", "'}' has no partner '{'");
        }
        rkora::SkipBlanks(p);
        if (const uint32_t word = p.cursor; rkora::MatchRest(p, "else")) {
          rkora::SkipBlanks(p);
          if (rkora::At(p) != '{') {
            Add(word, Severity::kError, "else-without-block",
                "\"else\" is not followed by a block '{': the run beeps and ends here");
          }
        }
        break;
    }
  }

  // A statement's keyword that is not what the word spells: letters of other keywords passed
  // over before it, or letters after it that no argument takes.
  void CheckWord(uint32_t start, const Recognition& r) {
    const rkora::StatementSpec& spec = rkora::SpecOf(r.statement);
    if (!rkora::IsLowerLetter(spec.keyword[0])) return;  // brackets, braces, variable operators
    const uint32_t keywordEnd = r.end;
    uint32_t wordEnd = start;
    while (wordEnd < length_ && rkora::IsLowerLetter(text_[wordEnd])) ++wordEnd;
    while (wordEnd < length_ && rkora::IsDigit(text_[wordEnd])) ++wordEnd;
    const std::string spelled = Text(start, keywordEnd);
    bool misread = spelled != spec.keyword;
    if (!misread && keywordEnd < length_ && rkora::IsLowerLetter(text_[keywordEnd])) {
      // Letters an argument takes: "pcml" loops, "tc" restarts the clock.
      misread = text_[keywordEnd] != spec.arguments.flag;
    }
    if (!misread) return;
    reportedUntil_ = std::max(wordEnd, keywordEnd);
    Add(start, Severity::kWarning, "misread-word",
        "\"" + Text(start, std::max(wordEnd, keywordEnd)) + "\" runs as the statement \"" +
            std::string(spec.keyword) + "\"");
  }

  // Text that is no statement, which the run passes over: a word, a number no statement reads,
  // a "j" without "mp", a stray byte. Labels are words the jumps look for, and an "else" right
  // after a block's "}" is read by the block end.
  void CheckNoStatement(uint32_t start, const Recognition& r) {
    if (text_[start] == '#' || start < reportedUntil_) return;
    if (r.statement == Statement::kIgnoredNumber && start == skippedNumber_) return;
    const uint32_t end = std::max(r.end, start + 1);
    const std::string quoted = Text(start, end);
    // A word with the end mark in it is reported as such.
    if (std::find(text_ + start, text_ + end, '\\') != text_ + end) return;
    if (r.statement == Statement::kWord && r.letter == start && quoted == "else") {
      Add(start, Severity::kWarning, "else-without-block",
          "\"else\" follows no block's '}': it is skipped, and the block after it always runs");
      return;
    }
    if (r.statement == Statement::kIgnoredNumber) {
      Add(start, Severity::kWarning, "no-statement",
          quoted + " is a number that no statement reads: it is skipped");
      return;
    }
    bool upper = false;
    for (uint32_t i = start; i < end; ++i) upper = upper || rkora::IsUpperLetter(text_[i]);
    Add(start, Severity::kWarning, "no-statement",
        "\"" + quoted + "\" is no statement: it is skipped" +
            (upper ? " (statements are written in lower case)" : ""));
  }

  // A "ret" that no call reaches: no literal call goes to a label before it and no call is
  // computed. (A call's subroutine runs from its label on, so a return before every call's
  // label can only be met with no call open.)
  void CheckReturns() {
    if (anyCall_) return;
    const uint32_t firstTarget = callTargets_.empty()
                                     ? UINT32_MAX
                                     : *std::min_element(callTargets_.begin(), callTargets_.end());
    for (const uint32_t ret : returns_) {
      if (ret >= firstTarget) continue;
      AddAlways(ret, Severity::kError, "return-without-call",
                callTargets_.empty()
                    ? "\"ret\" with no call in the script: the run beeps and ends here"
                    : "\"ret\" before the label of every call: no call reaches it, and the run "
                      "beeps and ends here");
    }
  }

  void Walk() {
    Player& p = player_;
    p.cursor = p.scriptBody;
    size_t nextTarget = 0;
    bool noted = false;  // the text behind the end mark has been reported
    for (;;) {
      rkora::SkipBlanks(p);
      const uint32_t start = p.cursor;
      if (start >= length_) break;
      // A label that a jump can reach makes what follows it reachable again.
      while (nextTarget < targets_.size() && targets_[nextTarget] <= start) {
        if (targets_[nextTarget] >= p.scriptBody) reachable_ = true;
        ++nextTarget;
      }
      if (reachable_) noted = false;
      if (!reachable_ && !noted && text_[start] != '#') {
        AddAlways(start, Severity::kNote, "unreachable",
                  "statements behind the end mark that no label leads to");
        noted = true;
      }
      const Recognition r = rkora::Recognise(text_, length_, start);
      if (r.statement == Statement::kEndMark) {
        reachable_ = false;
        p.cursor = start + 1;
        continue;
      }
      if (rkora::IsStatement(r.statement)) {
        CheckWord(start, r);
        ReadArguments(start, r);
      } else {
        CheckNoStatement(start, r);
        p.cursor = r.end;
      }
      if (p.cursor <= start) p.cursor = start + 1;
      // An end mark that a statement or a word reads over does not end the run.
      const uint32_t end = std::min<uint32_t>(p.cursor, length_);
      for (uint32_t i = start; i < end; ++i) {
        if (text_[i] != '\\') continue;
        uint32_t wordEnd = i + 1;
        while (wordEnd < end && !rkora::IsWordEnd(text_[wordEnd])) ++wordEnd;
        Add(start, Severity::kError, "end-mark-read-over",
            "\"" + Text(start, wordEnd) + "\" runs into the end mark, so the run goes on past it");
        break;
      }
    }
  }

  Player& player_;
  const uint8_t* text_;
  uint32_t length_;
  std::map<int32_t, rkora::LabelMark> labels_;  // the first label of each value
  std::vector<uint32_t> targets_;               // where jumps to those labels go on, sorted
  std::vector<uint32_t> callTargets_;           // where literal calls go on
  bool anyCall_ = false;                        // a call whose label is computed
  std::vector<uint32_t> returns_;               // the "ret" statements a run may reach
  uint32_t reportedUntil_ = 0;                  // the end of the last word reported as misread
  uint32_t skippedNumber_ = UINT32_MAX;         // the number after "t 120", reported with its "t"
  bool reachable_ = true;
  std::vector<CheckFinding> findings_;
};

struct DiagnosticFinding {
  const char* code;
  Severity severity;
};

// Indexed by rkora::Diagnostic.
constexpr DiagnosticFinding kDiagnosticFindings[] = {
    {"variable-index", Severity::kWarning},
    {"division-by-zero", Severity::kWarning},
    {"random-bound-zero", Severity::kWarning},
    {"missing-picture", Severity::kWarning},
    {"missing-palette", Severity::kWarning},
    {"missing-clip", Severity::kWarning},
    {"missing-view", Severity::kWarning},
    {"screen-mode", Severity::kWarning},
    {"argument-cut-off", Severity::kWarning},
    {"draw-outside", Severity::kNote},
    {"rectangle-outside", Severity::kNote},
    {"call-too-deep", Severity::kError},
    {"loop-too-deep", Severity::kError},
    {"missing-label", Severity::kError},
    {"no-partner", Severity::kError},
    {"return-without-call", Severity::kError},
    {"loop-end-without-loop", Severity::kError},
    {"else-without-block", Severity::kError},
};
static_assert(std::size(kDiagnosticFindings) == rkora::kDiagnosticKinds);

}  // namespace

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return "error";
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
  }
  return "";
}

const char* DiagnosticCode(rkora::Diagnostic diagnostic) {
  return kDiagnosticFindings[static_cast<size_t>(diagnostic)].code;
}

Severity DiagnosticSeverity(rkora::Diagnostic diagnostic) {
  return kDiagnosticFindings[static_cast<size_t>(diagnostic)].severity;
}

std::vector<CheckFinding> CheckScript(rkora::Player& player) {
  if (!player.HasScript()) return {};
  return ScriptChecker(player).Run();
}

}  // namespace rks
