// `rks trace FILE.rks... [options] [-- ARG...]`: the command-line face of the trace writer.
// Several files are traced one after the other; "-" reads standard input.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless/trace_writer.h"
#include "headless/virtual_run.h"
#include "tools/rks/commands.h"
#include "tools/rks/run_arguments.h"
#include "tools/rks/scenario_input.h"
#include "tools/rks/standard_output.h"

namespace rks {

using rkora::headless::PrintFindings;
using rkora::headless::TraceBounds;
using rkora::headless::TraceFindings;
using rkora::headless::VirtualRunOptions;
using rkora::headless::WriteTraceFrom;

namespace {

struct TraceArguments {
  std::vector<std::string> files;
  RunArguments run;
  bool diagnostics = false;
  uint64_t maxBytes = 0;
  bool quiet = false;
  bool verbose = false;
};

int TraceOne(const TraceArguments& args, const std::string& file,
             const VirtualRunOptions& options) {
  // A file that cannot be read still gets its load line (with the player's message box); stderr
  // says why in the system's words.
  ScenarioInput input;
  std::string unreadable;
  const bool readable = input.Prepare(file, unreadable);
  const std::unique_ptr<rkora::ByteReader> reader = readable ? input.Open() : nullptr;
  std::vector<std::pair<std::string, std::string>> messages;
  TraceFindings findings;
  const int status = WriteTraceFrom(file, reader.get(), options, stdout,
                                    TraceBounds{.maxBytes = args.maxBytes}, &messages, &findings);
  if (args.diagnostics) PrintFindings(stderr, file, findings);  // stdout stays the trace
  if (status != 0 && !args.quiet) {
    // The load line carries the message boxes; say on stderr too which file failed, and why.
    if (!readable) {
      std::fprintf(stderr, "rks trace: %s\n", unreadable.c_str());
    } else if (messages.empty()) {
      std::fprintf(stderr, "rks trace: %s: the scenario could not be loaded\n", file.c_str());
    }
    for (const auto& [text, caption] : messages) {
      if (!readable) break;
      std::fprintf(stderr, "rks trace: %s: %s (%s)\n", file.c_str(), text.c_str(), caption.c_str());
    }
  }
  if (args.verbose) {
    std::fprintf(stderr, "rks trace: %s: %s\n", file.c_str(),
                 status == 0 ? "traced" : "did not load");
  }
  return status;
}

int Trace(const TraceArguments& args) {
  VirtualRunOptions options;
  if (!ToVirtualRunOptions(args.run, "trace", options)) return 2;
  int status = 0;
  for (const std::string& file : args.files) {
    if (TraceOne(args, file, options) != 0) status = 1;
  }
  return FinishStandardOutput("trace", status);
}

}  // namespace

void AddTraceCommand(CLI::App& app, int& status) {
  auto args = std::make_shared<TraceArguments>();
  CLI::App* cmd = app.add_subcommand(
      "trace", "Run a scenario on a virtual clock and print what happens as JSON Lines");
  cmd->add_option("files", args->files, "The scenario files (.rks); - reads standard input")
      ->required();
  AddRunOptions(*cmd, args->run, "trace");
  cmd->add_flag("--diagnostics", args->diagnostics,
                "When the run ends, print on stderr what the load repaired and what the run "
                "forgave (FILE:LINE:COLUMN: what, and how often)");
  cmd->add_option("--max-bytes", args->maxBytes,
                  "Stop the run once the trace has this many bytes; the lines already made and the "
                  "end line follow (0: no bound)")
      ->default_val(0);
  cmd->add_flag("-q,--quiet", args->quiet, "Say nothing on stderr about files that do not load");
  cmd->add_flag("-v,--verbose", args->verbose, "Say on stderr which files were traced");
  cmd->callback([args, &status] { status = Trace(*args); });
}

}  // namespace rks
