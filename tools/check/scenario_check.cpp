/*
 * Checks one scenario in two passes that share no player. The first loads it, turns the load notes
 * into findings and has CheckScript read the script; the second, when asked for, opens it again
 * and runs it headless, with RunObserver collecting what the run counted. Findings with a place in
 * the script are merged and sorted by position, behind those without one. A failed load ends the
 * check early with the messages it showed.
 */
#include "tools/check/scenario_check.h"

#include <algorithm>

#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"

namespace rks {

namespace {

using rkora::Diagnostic;

CheckFinding At(const rkora::Player& player, uint32_t position, Severity severity, std::string code,
                std::string message) {
  CheckFinding f;
  f.position = position;
  const rkora::LineColumn at =
      rkora::ScriptLineColumn(player.text(), player.scriptLength, position);
  f.line = at.line;
  f.column = at.column;
  f.severity = severity;
  f.code = std::move(code);
  f.message = std::move(message);
  return f;
}

// A load note as a finding: the missing end mark where the end mark should be, the others
// (which are about the banks) with no place in the script.
CheckFinding LoadFinding(const rkora::Player& player, const rkora::LoadNote& note) {
  if (note.repair == rkora::LoadRepair::kNoEndMark) {
    return At(player, player.scriptLength, Severity::kWarning, "no-end-mark",
              "the script has no end mark '\\': the run ends at the end of the text");
  }
  CheckFinding f;
  f.severity = Severity::kWarning;
  f.code = "load-repair";
  f.message = rkora::DescribeLoadNote(note);
  return f;
}

// What the run counted, one finding per kind at the place it first happened.
class RunObserver final : public rkora::headless::VirtualRunObserver {
 public:
  explicit RunObserver(ScenarioCheck& check) : check_(check) {}
  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player& player,
             const rkora::VirtualWaveDevice&) override {
    check_.runEnd = reason;
    check_.runEndMs = t;
    // The index into the counts is also the Diagnostic value. A kind met three times gives one
    // finding that ends in "(3 times)", placed at the first.
    for (size_t i = 0; i < rkora::kDiagnosticKinds; ++i) {
      const rkora::DiagnosticCount& c = player.diagnostics.counts[i];
      if (c.count == 0) continue;
      const auto d = static_cast<Diagnostic>(i);
      std::string message =
          rkora::IsScriptError(d) ? "the run ended in a script error: " : "the run forgave ";
      message += rkora::DiagnosticText(d);
      if (c.count > 1) message += " (" + std::to_string(c.count) + " times)";
      found.push_back(At(player, c.first, DiagnosticSeverity(d), DiagnosticCode(d), message));
    }
  }
  std::vector<CheckFinding> found;

 private:
  ScenarioCheck& check_;
};

}  // namespace

ScenarioCheck CheckScenario(const std::string& name, const OpenScenario& open,
                            const rkora::headless::VirtualRunOptions& options, bool run) {
  ScenarioCheck check;
  // Declared before the player, which gets pointers to them through the host, so that they outlive
  // it.
  rkora::VirtualClock clock;
  rkora::VirtualWaveDevice wave(clock);
  rkora::RecordingMessages messages;
  rkora::Host host;
  host.clock = &clock;
  host.messages = &messages;
  host.wave = &wave;
  rkora::Player player(host, 0);
  {
    // The inner scope releases this reader as soon as the load is done.
    const std::unique_ptr<rkora::ByteReader> reader = open();
    check.loaded = rkora::LoadScenarioFrom(player, reader.get());
  }
  if (!check.loaded) {
    check.loadMessages = messages.shown;
    return check;
  }
  std::vector<CheckFinding> placed;
  for (const rkora::LoadNote& note : player.loadReport.notes) {
    // Findings without a place go straight into the result, which puts them ahead of everything
    // sorted below.
    CheckFinding f = LoadFinding(player, note);
    (f.line == 0 ? check.findings : placed).push_back(std::move(f));
  }
  for (CheckFinding& f : CheckScript(player)) placed.push_back(std::move(f));

  if (run) {
    RunObserver observer(check);
    const std::unique_ptr<rkora::ByteReader> reader = open();
    rkora::headless::RunVirtualFrom(name, reader.get(), options, observer);
    // A mistake the reading found is not reported again by the run that met it.
    for (CheckFinding& f : observer.found) {
      const bool known = std::any_of(placed.begin(), placed.end(), [&](const CheckFinding& s) {
        return s.code == f.code && s.line == f.line;
      });
      if (!known) placed.push_back(std::move(f));
    }
  }
  // Stable, so findings at one position keep the order load, script, run.
  std::stable_sort(placed.begin(), placed.end(), [](const CheckFinding& a, const CheckFinding& b) {
    return a.position < b.position;
  });
  for (CheckFinding& f : placed) check.findings.push_back(std::move(f));
  return check;
}

}  // namespace rks
