#include "tools/check/script_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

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

class ScriptChecker {
 public:
  explicit ScriptChecker(Player& player)
      : player_(player), text_(player.text()), length_(player.scriptLength) {}

  std::vector<CheckFinding> Run() {
    CheckLabels();
    Walk();
    std::stable_sort(
        findings_.begin(), findings_.end(),
        [](const CheckFinding& a, const CheckFinding& b) { return a.position < b.position; });
    return findings_;
  }

 private:
  void Add(uint32_t position, std::string message) {
    if (!reachable_) return;  // text no run reaches is reported once, as such
    AddAlways(position, std::move(message));
  }
  void AddAlways(uint32_t position, std::string message) {
    CheckFinding finding;
    finding.position = position;
    const rkora::LineColumn at = rkora::ScriptLineColumn(text_, length_, position);
    finding.line = at.line;
    finding.column = at.column;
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
      AddAlways(label.hash, "label #" + std::to_string(label.value) +
                                " is defined again; the first one, at " +
                                Where(first->second.hash) + ", wins");
    }
    std::sort(targets_.begin(), targets_.end());
  }

  // The expression at the cursor, read as the interpreter reads it; its value when it is a
  // literal number (which takes no operators).
  std::optional<int32_t> Expression() {
    const int c = rkora::At(player_);
    const bool literal = rkora::IsDigit(c) || c == '-';
    const int32_t value = rkora::EvaluateExpression(player_);
    if (literal) return value;
    return std::nullopt;
  }
  void Arguments(int count) {
    Expression();
    for (int i = 1; i < count; ++i) {
      rkora::PassOne(player_);
      Expression();
    }
  }
  void OptionalArgument() {
    if (rkora::At(player_) == ',') {
      ++player_.cursor;
      Expression();
    }
  }

  void CheckNumber(uint32_t at, std::optional<int32_t> number, const char* what, int count) {
    if (!number || (*number >= 0 && *number < count)) return;
    Add(at, std::string(what) + " " + std::to_string(*number) + " does not exist (the banks hold " +
                std::to_string(count) + ")");
  }

  void CheckLabel(uint32_t at, std::optional<int32_t> label, const char* what) {
    if (!label || labels_.count(*label) != 0) return;
    Add(at, std::string(what) + " to label #" + std::to_string(*label) + ", which does not exist");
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

  // The expressions of ArgumentForm::kExpressions, with the letters the shape allows; a literal
  // bank number is checked.
  void Expressions(const ArgumentShape& shape) {
    Player& p = player_;
    if (shape.flag != 0 && rkora::At(p) == shape.flag) {
      ++p.cursor;
      if (shape.flagEnds) return;
    }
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
    for (int i = 1; i < shape.count; ++i) {
      rkora::PassOne(p);
      Expression();
    }
    for (int i = 0; i < shape.optional; ++i) OptionalArgument();
    if (shape.suffix != 0 && rkora::At(p) == shape.suffix) ++p.cursor;
  }

  // Reads one statement's arguments by its shape, from the end of its keyword on.
  void ReadArguments(uint32_t start, const Recognition& r) {
    Player& p = player_;
    p.cursor = r.end;
    const ArgumentShape& shape = rkora::SpecOf(r.statement).arguments;
    switch (shape.form) {
      case ArgumentForm::kExpressions:
        Expressions(shape);
        break;
      case ArgumentForm::kVariable:
        if (rkora::At(p) != '@') return;
        ++p.cursor;
        Arguments(shape.count);
        break;
      case ArgumentForm::kLabel:
        rkora::EvaluateCondition(p);
        while (rkora::At(p) == ' ') ++p.cursor;
        CheckLabel(start, Expression(), r.statement == Statement::kJump ? "jump" : "call");
        break;
      case ArgumentForm::kNone:
        break;
      case ArgumentForm::kLoopStart:
        if (rkora::At(p) == 'l') {
          ++p.cursor;
          Expression();
        } else {
          rkora::EvaluateCondition(p);
        }
        if (!rkora::ScanForward(text_, length_, p.cursor, '[', ']')) {
          Add(start, "'[' has no partner ']'");
        }
        break;
      case ArgumentForm::kLoopEnd: {
        const std::optional<uint32_t> open = rkora::ScanBackToOpenBracket(text_, length_, r.letter);
        // Read on from the byte after the statement's start: after letters passed over ("g]")
        // that is the "]" itself, which is then read again as a statement of its own.
        p.cursor = start + 1;
        if (!open) {
          Add(start, "']' has no partner '['");
        } else if (*open + 1 < length_ && text_[*open + 1] != 'l') {
          rkora::EvaluateCondition(p);
        }
        break;
      }
      case ArgumentForm::kBlockStart:
        rkora::EvaluateCondition(p);
        if (!rkora::ScanForward(text_, length_, p.cursor, '{', '}')) {
          Add(start, "'{' has no partner '}'");
        }
        break;
      case ArgumentForm::kBlockEnd:
        if (!HasOpenBrace(r.letter)) Add(start, "'}' has no partner '{'");
        rkora::SkipBlanks(p);
        if (rkora::MatchRest(p, "else")) rkora::SkipBlanks(p);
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
    Add(start, "\"" + Text(start, std::max(wordEnd, keywordEnd)) + "\" runs as the statement \"" +
                   std::string(spec.keyword) + "\"");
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
        AddAlways(start, "statements behind the end mark that no label leads to");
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
        p.cursor = r.end;
      }
      if (p.cursor <= start) p.cursor = start + 1;
      // An end mark that a statement or a word reads over does not end the run.
      const uint32_t end = std::min<uint32_t>(p.cursor, length_);
      for (uint32_t i = start; i < end; ++i) {
        if (text_[i] != '\\') continue;
        uint32_t wordEnd = i + 1;
        while (wordEnd < end && !rkora::IsWordEnd(text_[wordEnd])) ++wordEnd;
        Add(start,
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
  bool reachable_ = true;
  std::vector<CheckFinding> findings_;
};

}  // namespace

std::vector<CheckFinding> CheckScript(rkora::Player& player) {
  if (!player.HasScript()) return {};
  return ScriptChecker(player).Run();
}

}  // namespace rks
