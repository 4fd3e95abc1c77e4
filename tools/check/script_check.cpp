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
#include "player/script/variable_statement.h"

namespace rks {

namespace {

using rkora::Player;

// The bytes that end a word the statement loop passes over (the end mark '\' is not one of them).
bool IsWordEnd(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
}

// What recognition made of the bytes at a statement's start.
enum class Kind : uint8_t {
  kStatement,  // a statement, named by `keyword`
  kLetter,     // a "j" without "mp": the letter alone is passed over
  kMark,       // the end mark
  kOther,      // a single byte, an ignored number or a word passed over
};

struct Recognised {
  Kind kind = Kind::kOther;
  std::string_view keyword;  // the statement's keyword as the loop knows it ("pal", "d", ...)
  uint32_t argumentsAt = 0;  // where the statement's own reading begins
  uint32_t keywordEnd = 0;   // the byte after the keyword's last letter
};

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

  // The statement loop's recognition (run_tick.cpp's Recognise), consuming the same bytes.
  Recognised Recognise() {
    using rkora::MatchRest;
    Player& p = player_;
    const uint32_t start = p.cursor;
    const auto statement = [&p](std::string_view keyword) {
      return Recognised{Kind::kStatement, keyword, p.cursor, p.cursor};
    };
    int c = rkora::At(p);
    if (c == 't') return Recognised{Kind::kStatement, "t", start, start + 1};
    if (rkora::IsVariableOperator(c)) return Recognised{Kind::kStatement, "=", start, start};
    if (c == 'd') {
      ++p.cursor;
      if (MatchRest(p, "isp")) return statement("disp");
      return statement("d");
    }
    if (c == 'g') {
      ++p.cursor;
      if (MatchRest(p, "mode")) return statement("gmode");
      c = rkora::At(p);
    }
    if (c == 'p') {
      ++p.cursor;
      if (MatchRest(p, "st")) return statement("pst");
      if (rkora::At(p) == 'w') {
        ++p.cursor;
        if (rkora::At(p) == 't') return Recognised{Kind::kStatement, "pwt", p.cursor, p.cursor + 1};
      }
      if (MatchRest(p, "al")) return statement("pal");
      if (MatchRest(p, "cm")) return statement("pcm");
      c = rkora::At(p);
    }
    if (c == 'j') {
      ++p.cursor;
      if (MatchRest(p, "mp")) return statement("jmp");
      return Recognised{Kind::kLetter, "", p.cursor, p.cursor};
    }
    if (c == 'c') {
      ++p.cursor;
      if (MatchRest(p, "disp")) return statement("cdisp");
      if (MatchRest(p, "all")) return statement("call");
      if (MatchRest(p, "ount")) return statement("count");
      c = rkora::At(p);
    }
    if (c == 'r') {
      ++p.cursor;
      if (MatchRest(p, "ate")) return statement("rate");
      if (MatchRest(p, "et")) return statement("ret");
      c = rkora::At(p);
    }
    if (c == '[') return statement("[");
    if (c == ']') return statement("]");
    if (c == 'm') {
      ++p.cursor;
      return statement("m");
    }
    if (c == 'b') {
      ++p.cursor;
      if (MatchRest(p, "ox")) return statement("box");
      c = rkora::At(p);
    }
    if (c == '{') return statement("{");
    if (c == '}') return statement("}");
    if (c == 'o') {
      ++p.cursor;
      if (MatchRest(p, "rm")) return statement("orm");
      c = rkora::At(p);
    }
    if (c == 'w') {
      ++p.cursor;
      if (MatchRest(p, "size")) return statement("wsize");
      if (MatchRest(p, "move")) return statement("wmove");
    }
    return NoStatement();
  }

  // Text that is no statement (run_tick.cpp's NoStatement).
  Recognised NoStatement() {
    Player& p = player_;
    const int c = rkora::At(p);
    if (c == '\\') return Recognised{Kind::kMark, "", p.cursor, p.cursor};
    if (c == '@' || c == '.' || c == '\'' || c == ':') {
      ++p.cursor;
    } else if (rkora::IsDigit(c)) {
      rkora::ParseNumber(p);
    } else if (c != rkora::kEndOfText && !IsWordEnd(c)) {
      ++p.cursor;
      while (p.cursor < length_ && !IsWordEnd(text_[p.cursor])) ++p.cursor;
    }
    return Recognised{Kind::kOther, "", p.cursor, p.cursor};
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

  // Reads one statement's arguments, with the cursor at `r.argumentsAt`.
  void Statement(uint32_t start, const Recognised& r) {
    Player& p = player_;
    p.cursor = r.argumentsAt;
    const std::string_view k = r.keyword;
    if (k == "t") {
      ++p.cursor;
      if (rkora::At(p) == 'c') {
        ++p.cursor;
        return;
      }
      Expression();
      if (rkora::At(p) == 'c') ++p.cursor;
    } else if (k == "=") {
      ++p.cursor;
      if (rkora::At(p) != '@') return;
      ++p.cursor;
      Arguments(2);
    } else if (k == "d") {
      const uint32_t at = p.cursor;
      CheckNumber(at, Expression(), "picture", p.pictureCount);
      OptionalArgument();
      OptionalArgument();
    } else if (k == "pal") {
      if (rkora::At(p) == '_') {
        ++p.cursor;
        return;
      }
      const uint32_t at = p.cursor;
      CheckNumber(at, Expression(), "palette", p.paletteCount);
    } else if (k == "pcm") {
      if (rkora::At(p) == 'l') ++p.cursor;
      const uint32_t at = p.cursor;
      CheckNumber(at, Expression(), "clip", p.soundCount);
    } else if (k == "pwt") {
      ++p.cursor;
      Expression();
    } else if (k == "jmp" || k == "call") {
      rkora::EvaluateCondition(p);
      while (rkora::At(p) == ' ') ++p.cursor;
      CheckLabel(start, Expression(), k == "jmp" ? "jump" : "call");
    } else if (k == "ret") {
      return;
    } else if (k == "[") {
      if (rkora::Ahead(p, 1) == 'l') {
        p.cursor += 2;
        Expression();
      } else {
        ++p.cursor;
        rkora::EvaluateCondition(p);
      }
      if (!rkora::ScanForward(text_, length_, p.cursor, '[', ']')) {
        Add(start, "'[' has no partner ']'");
      }
    } else if (k == "]") {
      const std::optional<uint32_t> open = rkora::ScanBackToOpenBracket(text_, length_, start);
      p.cursor = start + 1;
      if (!open) {
        Add(start, "']' has no partner '['");
      } else if (*open + 1 < length_ && text_[*open + 1] != 'l') {
        rkora::EvaluateCondition(p);
      }
    } else if (k == "{") {
      ++p.cursor;
      rkora::EvaluateCondition(p);
      if (!rkora::ScanForward(text_, length_, p.cursor, '{', '}')) {
        Add(start, "'{' has no partner '}'");
      }
    } else if (k == "}") {
      if (!HasOpenBrace(start)) Add(start, "'}' has no partner '{'");
      ++p.cursor;
      rkora::SkipBlanks(p);
      if (rkora::MatchRest(p, "else")) rkora::SkipBlanks(p);
    } else if (k == "m") {
      Arguments(6);
    } else if (k == "orm") {
      Arguments(6);
      OptionalArgument();
    } else if (k == "box") {
      Arguments(5);
    } else if (k == "wsize") {
      Arguments(4);
      OptionalArgument();
    } else if (k == "wmove") {
      Arguments(2);
      OptionalArgument();
    } else {
      // disp, cdisp, gmode, pst, count, rate: one expression.
      Expression();
    }
  }

  // A statement's keyword that is not what the word spells: letters of other keywords passed
  // over before it, or letters after it that no argument takes.
  void CheckWord(uint32_t start, const Recognised& r) {
    if (!rkora::IsLowerLetter(r.keyword[0])) return;  // brackets, braces, variable operators
    const uint32_t keywordEnd = r.keywordEnd;
    uint32_t wordEnd = start;
    while (wordEnd < length_ && rkora::IsLowerLetter(text_[wordEnd])) ++wordEnd;
    while (wordEnd < length_ && rkora::IsDigit(text_[wordEnd])) ++wordEnd;
    const std::string spelled = Text(start, keywordEnd);
    bool misread = spelled != r.keyword;
    if (!misread && keywordEnd < length_ && rkora::IsLowerLetter(text_[keywordEnd])) {
      // Letters an argument takes: "pcml" loops, "tc" restarts the clock.
      const int next = text_[keywordEnd];
      misread = !((r.keyword == "pcm" && next == 'l') || (r.keyword == "t" && next == 'c'));
    }
    if (!misread) return;
    Add(start, "\"" + Text(start, std::max(wordEnd, keywordEnd)) + "\" runs as the statement \"" +
                   std::string(r.keyword) + "\"");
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
      const Recognised r = Recognise();
      if (r.kind == Kind::kMark) {
        reachable_ = false;
        p.cursor = start + 1;
        continue;
      }
      if (r.kind == Kind::kStatement) {
        CheckWord(start, r);
        Statement(start, r);
      }
      if (p.cursor <= start) p.cursor = start + 1;
      // An end mark that a statement or a word reads over does not end the run.
      const uint32_t end = std::min<uint32_t>(p.cursor, length_);
      for (uint32_t i = start; i < end; ++i) {
        if (text_[i] != '\\') continue;
        uint32_t wordEnd = i + 1;
        while (wordEnd < end && !IsWordEnd(text_[wordEnd])) ++wordEnd;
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
