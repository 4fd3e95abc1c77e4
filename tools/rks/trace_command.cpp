// `rks trace FILE.rks [options] [-- ARG...]`: the command-line face of the trace writer.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless/trace_writer.h"
#include "headless/virtual_run.h"
#include "tools/rks/commands.h"
#include "tools/rks/run_arguments.h"

namespace rks {

using rkora::headless::PrintFindings;
using rkora::headless::TraceFindings;
using rkora::headless::VirtualRunOptions;
using rkora::headless::WriteTrace;

namespace {

struct TraceArguments {
  std::string file;
  RunArguments run;
  bool diagnostics = false;
};

int Trace(const TraceArguments& args) {
  VirtualRunOptions options;
  if (!ToVirtualRunOptions(args.run, "trace", options)) return 2;

  std::vector<std::pair<std::string, std::string>> messages;
  TraceFindings findings;
  const int status = WriteTrace(args.file, options, stdout, &messages, &findings);
  if (args.diagnostics) PrintFindings(stderr, args.file, findings);  // stdout stays the trace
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
  AddRunOptions(*cmd, args->run, "trace");
  cmd->add_flag("--diagnostics", args->diagnostics,
                "When the run ends, print on stderr what the load repaired and what the run "
                "forgave (FILE:LINE:COLUMN: what, and how often)");
  cmd->callback([args, &status] { status = Trace(*args); });
}

}  // namespace rks
