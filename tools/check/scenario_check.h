// `rks check` on a whole scenario: what the load repaired, what a reading of the script finds
// (script_check.h), and what a headless run of it forgave (the run's own diagnostics), as one
// list of findings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless/virtual_run.h"
#include "platform/byte_reader.h"
#include "tools/check/script_check.h"

namespace rks {

struct ScenarioCheck {
  bool loaded = false;
  // The message boxes of a load that failed: (text, caption).
  std::vector<std::pair<std::string, std::string>> loadMessages;
  // Load repairs first (line 0 when they have no place in the script), then the script's
  // findings and the run's in text order.
  std::vector<CheckFinding> findings;
  rkora::RunEnd runEnd = rkora::RunEnd::kNone;  // how the headless run ended
  uint32_t runEndMs = 0;                        // and when, on its clock
};

// Opens the scenario afresh each time it is called (the check loads it twice: once to read the
// script, once to run it); nullptr when it cannot be opened.
using OpenScenario = std::function<std::unique_ptr<rkora::ByteReader>()>;

// `name` is the file as the script sees it (its first argument). With `run` false only the load
// and the script are looked at.
ScenarioCheck CheckScenario(const std::string& name, const OpenScenario& open,
                            const rkora::headless::VirtualRunOptions& options, bool run = true);

}  // namespace rks
