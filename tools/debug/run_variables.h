// The state of a stopped run as the protocol's scopes and variables: the script variables
// @0-@1023 (paged), the open counted loops, the clock, the sound and the views.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tools/debug/debug_run.h"
#include "tools/debug/script_lines.h"

namespace rks::debug {

// The scopes' variable references; a view's fields are kViewFields + its number.
enum VariablesReference : int {
  kScriptVariables = 1,
  kLoops = 2,
  kClock = 3,
  kSound = 4,
  kViews = 5,
  kViewFields = 100,
};

// The scopes of every frame (the run has no variables of its own per call).
nlohmann::json ScopesJson();
// The variables of a reference, `count` of them from `start` (count 0: all); an unknown
// reference has none.
nlohmann::json VariablesJson(DebugRun& run, const ScriptLines& lines, uint32_t lineBase,
                             int reference, uint32_t start, uint32_t count);
struct SetOutcome {
  std::string value;  // the variable as it now reads
  std::string error;  // not empty: nothing was set, and this says why
};
// Sets a script variable ("@3") or a view's field to the value of an expression of the language.
SetOutcome SetVariableValue(DebugRun& run, int reference, const std::string& name,
                            const std::string& value);

// "@N" with N 0-1023: N.
std::optional<uint16_t> VariableNumber(std::string_view name);

}  // namespace rks::debug
