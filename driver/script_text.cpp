#include "driver/script_text.h"

#include <cstring>
#include <memory>
#include <utility>

#include "player/script/expression.h"

namespace rkora {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Runs `evaluate` on `text` as if it stood at the script's cursor, and puts the run back as it
// was. The text is followed by a blank, which ends a key list or a number as the script's own
// blanks do.
template <typename Evaluate>
TextValue EvaluateText(Player& player, std::string_view text, Evaluate evaluate) {
  text = Trimmed(text).substr(0, kMaxScriptTextLength);
  const uint32_t length = static_cast<uint32_t>(text.size());
  auto buffer = std::make_unique<uint8_t[]>(length + 1);
  std::memcpy(buffer.get(), text.data(), length);
  buffer[length] = ' ';

  const uint32_t cursor = player.cursor;
  const uint16_t scriptLength = player.scriptLength;
  const RandomGenerator random = player.random;
  const RunDiagnostics diagnostics = player.diagnostics;
  std::swap(player.scriptText, buffer);
  player.scriptLength = static_cast<uint16_t>(length + 1);
  player.cursor = 0;

  TextValue result;
  result.value = evaluate(player);
  result.readTo = player.cursor;
  result.complete = length > 0 && player.cursor >= length;

  std::swap(player.scriptText, buffer);
  player.scriptLength = scriptLength;
  player.cursor = cursor;
  player.random = random;
  player.diagnostics = diagnostics;
  return result;
}

bool StartsCondition(char c) {
  return c == '=' || c == '!' || c == '<' || c == '>';
}

// "a OP b" as the script writes it, "OP a,b"; the text as it is when it holds no comparison
// between two operands. `shift` is how many bytes the rewritten text's positions lie after the
// original's (for where reading stopped).
std::string OperatorFirst(std::string_view text, int& shift) {
  shift = 0;
  const size_t at = text.find_first_of("=!<>");
  if (at == 0 || at == std::string_view::npos) return std::string(text);
  std::string_view op = text.substr(at, 1);
  size_t width = 1;
  if (at + 1 < text.size() && text[at + 1] == '=') {
    width = 2;
    // "==" and "!=" are "=" and "!"; "<=" and ">=" are written so.
    if (op == "<" || op == ">") op = text.substr(at, 2);
  }
  const std::string_view left = Trimmed(text.substr(0, at));
  const std::string_view right = Trimmed(text.substr(at + width));
  shift = static_cast<int>(op.size()) + 1 - static_cast<int>(width);
  return std::string(op) + std::string(left) + "," + std::string(right);
}

}  // namespace

TextValue EvaluateExpressionText(Player& player, std::string_view text) {
  return EvaluateText(player, text, [](Player& p) { return EvaluateExpression(p); });
}

TextValue EvaluateConditionText(Player& player, std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && StartsCondition(text.front())) {
    return EvaluateText(player, text, [](Player& p) { return EvaluateCondition(p); });
  }
  int shift = 0;
  const std::string written = OperatorFirst(text, shift);
  if (written.empty() || !StartsCondition(written.front())) {
    TextValue value = EvaluateExpressionText(player, text);
    value.value = value.value != 0 ? 1 : 0;
    return value;
  }
  TextValue value = EvaluateText(player, written, [](Player& p) { return EvaluateCondition(p); });
  value.readTo = static_cast<uint32_t>(std::max(0, static_cast<int>(value.readTo) - shift));
  return value;
}

std::string FormatMessage(Player& player, std::string_view message) {
  std::string out;
  size_t pos = 0;
  while (pos < message.size()) {
    const size_t open = message.find('{', pos);
    const size_t close = open == std::string_view::npos ? open : message.find('}', open);
    if (close == std::string_view::npos) {
      out.append(message.substr(pos));
      break;
    }
    out.append(message.substr(pos, open - pos));
    const TextValue value =
        EvaluateExpressionText(player, message.substr(open + 1, close - open - 1));
    out += value.complete ? std::to_string(value.value) : std::string("{?}");
    pos = close + 1;
  }
  return out;
}

std::string ScriptTextError(Player& player, std::string_view text, bool condition) {
  const std::string_view trimmed = Trimmed(text);
  if (trimmed.empty()) return condition ? std::string() : std::string("nothing to evaluate");
  if (trimmed.size() > kMaxScriptTextLength) return "longer than the evaluator reads";
  const TextValue value =
      condition ? EvaluateConditionText(player, trimmed) : EvaluateExpressionText(player, trimmed);
  if (value.complete) return std::string();
  return "not understood from column " + std::to_string(value.readTo + 1) + " (\"" +
         std::string(trimmed.substr(std::min<size_t>(value.readTo, trimmed.size()))) + "\")";
}

}  // namespace rkora
