// `rks trace FILE.rks [options] [-- ARG...]`: the command-line face of the trace writer.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/rks/commands.h"
#include "tools/run/trace_writer.h"
#include "tools/run/virtual_run.h"

namespace rks {

namespace {

struct TraceArguments {
  std::string file;
  std::vector<std::string> scriptArgs;
  uint32_t seed = 1;
  uint32_t startMs = 1000;
  uint32_t maxMs = 600000;
  uint64_t maxStatements = 200000000;
  std::string keys;
  std::string options;
};

int Trace(const TraceArguments& args) {
  VirtualRunOptions options;
  options.seed = args.seed;
  options.startMs = args.startMs;
  options.maxMs = args.maxMs;
  options.maxStatements = args.maxStatements;
  options.scriptArgs = args.scriptArgs;
  std::string error;
  if (!ParseKeySpec(args.keys, options.keys, error)) {
    std::fprintf(stderr, "rks trace: --keys: %s\n", error.c_str());
    return 2;
  }
  if (!ParseOptionList(args.options, options.options, error)) {
    std::fprintf(stderr, "rks trace: --options: %s\n", error.c_str());
    return 2;
  }

  std::vector<std::pair<std::string, std::string>> messages;
  const int status = WriteTrace(args.file, options, stdout, &messages);
  if (status != 0) {
    // The load line carries the message boxes; say on stderr too which file failed, and why.
    if (messages.empty()) {
      std::fprintf(stderr, "rks trace: %s: the scenario could not be loaded\n", args.file.c_str());
    }
    for (const auto& [text, caption] : messages) {
      std::fprintf(stderr, "rks trace: %s: %s (%s)\n", args.file.c_str(), text.c_str(),
                   caption.c_str());
    }
  }
  return status;
}

}  // namespace

void AddTraceCommand(CLI::App& app, int& status) {
  auto args = std::make_shared<TraceArguments>();
  CLI::App* cmd = app.add_subcommand(
      "trace", "Run a scenario on a virtual clock and print what happens as JSON Lines");
  cmd->add_option("file", args->file, "The scenario file (.rks)")->required();
  cmd->add_option("--seed", args->seed, "State of the random generator before the load")
      ->default_val(1);
  cmd->add_option("--start-ms", args->startMs, "Clock at the load and the start of the run")
      ->default_val(1000);
  cmd->add_option("--max-ms", args->maxMs, "End after the first call this long after the start")
      ->default_val(600000);
  cmd->add_option("--max-statements", args->maxStatements,
                  "Statements one timer call may run before the trace ends it")
      ->default_val(200000000);
  cmd->add_option("--keys", args->keys,
                  "Key events: MS+KEY,MS-KEY,... (esc space enter tab "
                  "backspace f1..f12 kp0..kp9 a..z)");
  cmd->add_option("--options", args->options, "Comma-separated subset of stretch, skip, debug");
  cmd->add_option("args", args->scriptArgs, "Arguments after -- that the script sees");
  cmd->callback([args, &status] { status = Trace(*args); });
}

}  // namespace rks
