// `rks check FILE.rks...`: loads each scenario on the virtual platform, reads its script, runs it
// headless and prints what the load repaired, what the reading found and what the run forgave,
// one finding a line ("LINE:COLUMN: severity: message [code]"), or all of it as one JSON
// document with --json.
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "headless/virtual_run.h"
#include "tools/check/scenario_check.h"
#include "tools/rks/commands.h"
#include "tools/rks/scenario_input.h"
#include "tools/rks/standard_output.h"

namespace rks {

namespace {

// Exit statuses: nothing found, a file does not load, something found. Of several files the
// worst counts: one that does not load, then one with findings.
constexpr int kClean = 0;
constexpr int kNotLoaded = 1;
constexpr int kFound = 3;

// The numbers do not rank the statuses: 1 (not loaded) outranks 3 (found), so a plain maximum
// would be wrong. Worse(3, 1) is 1, and Worse(0, 3) is 3. Status 2 for a bad key specification
// does not pass through here; Check returns it before the first file.
int Worse(int a, int b) {
  if (a == kNotLoaded || b == kNotLoaded) return kNotLoaded;
  if (a == kFound || b == kFound) return kFound;
  return kClean;
}

struct CheckArguments {
  std::vector<std::string> files;
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  bool noRun = false;
  std::string keys;
  uint32_t maxMs = 60000;
  uint32_t seed = 1;
};

std::string FindingLine(const CheckFinding& f) {
  std::string line =
      f.line == 0 ? std::string("load") : std::to_string(f.line) + ":" + std::to_string(f.column);
  return line + ": " + SeverityName(f.severity) + ": " + f.message + " [" + f.code + "]";
}

nlohmann::json FindingJson(const CheckFinding& f) {
  nlohmann::json j = {
      {"severity", SeverityName(f.severity)}, {"code", f.code}, {"message", f.message}};
  // A finding of the load has neither key, so a reader of the JSON has to test for "line" before
  // using it.
  if (f.line != 0) {
    j["line"] = f.line;
    j["column"] = f.column;
  }
  return j;
}

// Checks one file and appends exactly one entry to `files` on each way out, so the JSON also lists
// the files that did not load, with either "error" or "messages" to say why. Returns kClean,
// kNotLoaded or kFound.
int CheckOne(const CheckArguments& args, const std::string& path,
             const rkora::headless::VirtualRunOptions& options, nlohmann::json& files) {
  const bool prefix = args.files.size() > 1;
  ScenarioInput input;
  std::string error;
  if (!input.Prepare(path, error)) {
    std::fprintf(stderr, "rks check: %s\n", error.c_str());
    files.push_back({{"file", path}, {"loaded", false}, {"error", error}});
    return kNotLoaded;
  }
  // The scenario is handed over as a function that opens it, not as an open reader. The lambda
  // holds `input` by reference, so `input` has to outlive this call.
  const ScenarioCheck check = CheckScenario(
      path, [&input] { return input.Open(); }, options, !args.noRun);
  if (!check.loaded) {
    std::fprintf(stderr, "rks check: %s: the scenario did not load\n", path.c_str());
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& [text, caption] : check.loadMessages) {
      std::fprintf(stderr, "  %s: %s\n", caption.c_str(), text.c_str());
      messages.push_back({{"text", text}, {"caption", caption}});
    }
    files.push_back({{"file", path}, {"loaded", false}, {"messages", messages}});
    return kNotLoaded;
  }
  nlohmann::json findings = nlohmann::json::array();
  // Indexed by the numeric value of the severity and printed below as errors, warnings, notes. The
  // enumerators must therefore be 0, 1 and 2 in that order; a fourth severity needs a larger
  // array.
  int counts[3] = {};
  for (const CheckFinding& f : check.findings) {
    ++counts[static_cast<int>(f.severity)];
    // Text findings are printed at once, while JSON ones are collected, because the document can
    // only be written after the last file.
    if (args.json) {
      findings.push_back(FindingJson(f));
    } else if (!args.quiet) {
      const std::string line = (prefix ? path + ":" : std::string()) + FindingLine(f);
      std::printf("%s\n", line.c_str());
    }
  }
  nlohmann::json file = {{"file", path}, {"loaded", true}, {"findings", findings}};
  // With --no-run there is no end to report, so the "run" key is left out rather than filled with
  // defaults.
  if (!args.noRun) {
    file["run"] = {{"end", rkora::headless::RunEndName(check.runEnd)}, {"ms", check.runEndMs}};
  }
  files.push_back(std::move(file));
  if (args.verbose) {
    std::fprintf(stderr, "rks check: %s: %zu findings (%d errors, %d warnings, %d notes)",
                 path.c_str(), check.findings.size(), counts[0], counts[1], counts[2]);
    if (!args.noRun) {
      std::fprintf(stderr, "; the run ended (%s) at %u ms",
                   rkora::headless::RunEndName(check.runEnd), check.runEndMs);
    }
    std::fprintf(stderr, "\n");
  }
  // The severity does not matter here: a single note is enough for status 3.
  return check.findings.empty() ? kClean : kFound;
}

// The key events are parsed before the first file is opened, so a bad --keys ends with status 2
// and no partial output. All files then share the same options, and one that fails does not stop
// the rest.
int Check(const CheckArguments& args) {
  rkora::headless::VirtualRunOptions options;
  options.maxMs = args.maxMs;
  options.seed = args.seed;
  // The output holds findings and the end of the run but no picture, so the surface need not be
  // drawn.
  options.drawSurface = false;
  std::string error;
  if (!rkora::headless::ParseKeySpec(args.keys, options.keys, error)) {
    std::fprintf(stderr, "rks check: --keys: %s\n", error.c_str());
    return 2;
  }
  int status = kClean;
  nlohmann::json files = nlohmann::json::array();
  for (const std::string& path : args.files) {
    status = Worse(status, CheckOne(args, path, options, files));
  }
  if (args.json && !args.quiet)
    std::printf("%s\n", nlohmann::json{{"files", files}}.dump(2).c_str());
  return FinishStandardOutput("check", status);
}

}  // namespace

void AddCheckCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand(
      "check",
      "Check scenarios for authors: what the load repairs, what the script gets wrong and what "
      "a headless run forgives, as LINE:COLUMN: severity: message [code] (exit 0 clean, 3 "
      "findings, 1 not loadable)");
  // Shared with the callback, which runs during the parse, after this function has returned. The
  // options below are bound to the fields of this object, so it has to live until then.
  auto args = std::make_shared<CheckArguments>();
  cmd->add_option("files", args->files, "The scenario files (.rks); - reads standard input")
      ->required();
  cmd->add_flag("--json", args->json, "Print the findings as one JSON document");
  cmd->add_flag("-q,--quiet", args->quiet, "Print no findings: the exit status tells");
  cmd->add_flag("-v,--verbose", args->verbose,
                "Also say on stderr how many findings each file has and how its run ended");
  cmd->add_flag("--no-run", args->noRun, "Only read the script: do not run the scenario");
  cmd->add_option("--keys", args->keys,
                  "Key events for the run: MS+KEY,MS-KEY,... (esc space enter tab backspace "
                  "f1..f12 kp0..kp9 a..z)");
  cmd->add_option("--max-ms", args->maxMs, "End the run this long after its start")
      ->default_val(60000);
  cmd->add_option("--seed", args->seed, "State of the random generator before the load")
      ->default_val(1);
  cmd->callback([&status, args] { status = Check(*args); });
}

}  // namespace rks
