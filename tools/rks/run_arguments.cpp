#include "tools/rks/run_arguments.h"

#include <cstdio>

#include "tools/rks/command_line.h"

namespace rks {

using rkora::headless::ParseKeySpec;
using rkora::headless::ParseOptionList;
using rkora::headless::VirtualRunOptions;

void AddRunOptions(CLI::App& cmd, RunArguments& args, const std::string& command) {
  cmd.add_option("--seed", args.seed, "State of the random generator before the load")
      ->default_val(1);
  cmd.add_option("--start-ms", args.startMs, "Clock at the load and the start of the run")
      ->default_val(1000);
  cmd.add_option("--max-ms", args.maxMs, "End after the first call this long after the start")
      ->default_val(600000);
  cmd.add_option("--max-statements", args.maxStatements,
                 "Statements one timer call may run before the " + command + " ends the run")
      ->default_val(200000000);
  cmd.add_option("--keys", args.keys,
                 "Key events: MS+KEY,MS-KEY,... (esc space enter tab "
                 "backspace f1..f12 kp0..kp9 a..z)");
  cmd.add_option("--options", args.options, "Comma-separated subset of stretch, skip, debug");
  cmd.footer("Arguments after -- are the script's: it sees them as its arguments 2 and on.");
}

bool ToVirtualRunOptions(const RunArguments& args, const std::string& command,
                         VirtualRunOptions& options) {
  options.seed = args.seed;
  options.startMs = args.startMs;
  options.maxMs = args.maxMs;
  options.maxStatements = args.maxStatements;
  options.scriptArgs = ScriptArguments();
  std::string error;
  if (!ParseKeySpec(args.keys, options.keys, error)) {
    std::fprintf(stderr, "rks %s: --keys: %s\n", command.c_str(), error.c_str());
    return false;
  }
  if (!ParseOptionList(args.options, options.options, error)) {
    std::fprintf(stderr, "rks %s: --options: %s\n", command.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace rks
