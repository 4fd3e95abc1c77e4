// Texts of the scenario language evaluated outside the script: the conditions of breakpoints,
// the places of log messages and the expressions of a watch list.
//
// They are read by the interpreter's own expression and condition evaluator, exactly as a
// statement would read them now, and leave the run as it was: the cursor, the random generator
// and the diagnostics are put back afterwards (a random term in a watch must not change what the
// script draws next).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/player.h"

namespace rkora {

// The longest text evaluated; a longer one is cut there (and so reads as incomplete).
inline constexpr size_t kMaxScriptTextLength = 1024;

struct TextValue {
  int32_t value = 0;
  // The evaluator read the whole text (blanks after it aside); otherwise it stopped at `readTo`,
  // counted in bytes from the start of the text.
  bool complete = false;
  uint32_t readTo = 0;
};

// An expression ("@3", "T/60", "KSR", "@@5+1").
TextValue EvaluateExpressionText(Player& player, std::string_view text);

// A condition: written operator first as the script writes it (">@3,100", "=T,60", "!@1,0"), or
// the comparison between its operands ("@3>100", "@1!=0", "@2<=T"), or an expression alone, true
// when it is not 0 ("KS", "@7", "P"). The value is 1 or 0.
TextValue EvaluateConditionText(Player& player, std::string_view text);

// A message with places in braces, each holding an expression: "x is {@3}, tick {T}". A place
// that does not read whole shows "{?}"; a brace without its partner is kept as it stands.
std::string FormatMessage(Player& player, std::string_view message);

// Why `text` cannot be used as a condition (or, with `condition` false, an expression), in a few
// words for the user; empty when it can.
std::string ScriptTextError(Player& player, std::string_view text, bool condition);

}  // namespace rkora
