// `rks trace FILE.rks [options] [-- ARG...]`: the command-line face of the trace writer.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless/snapshot_check.h"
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
  bool checkSnapshots = false;
  std::string record;  // where to write the run's recording
};

// --check-snapshots: the disagreements on stdout, a summary on stderr.
int CheckSnapshots(const TraceArguments& args, const VirtualRunOptions& options) {
  const rkora::headless::SnapshotCheck check = rkora::headless::CheckSnapshots(args.file, options);
  if (!check.loaded) {
    std::fprintf(stderr, "rks trace: %s: the scenario could not be loaded\n", args.file.c_str());
    return 1;
  }
  for (const rkora::headless::SnapshotDisagreement& d : check.disagreements) {
    std::printf("snapshot at %u ms: line %zu differs\n  original: %s\n  restored: %s\n",
                d.snapshotMs, d.line,
                d.expected.empty() ? "(the trace has ended)" : d.expected.c_str(),
                d.restored.empty() ? "(the run has ended)" : d.restored.c_str());
  }
  std::fprintf(stderr, "rks trace: %s: %zu snapshots, %zu restored runs disagree\n",
               args.file.c_str(), check.snapshots, check.disagreements.size());
  return check.disagreements.empty() ? 0 : 1;
}

bool WriteRecording(const std::string& path, rkora::RunRecording recording) {
  recording.header.playerVersion = std::string("rks ") + RKORA_VERSION;
  const std::vector<uint8_t> bytes = rkora::EncodeRecording(recording);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  std::fprintf(stderr, "rks trace: --record: %s: cannot be written\n", path.c_str());
  return false;
}

int Trace(const TraceArguments& args) {
  VirtualRunOptions options;
  if (!ToVirtualRunOptions(args.run, "trace", options)) return 2;
  if (args.checkSnapshots) return CheckSnapshots(args, options);

  std::vector<std::pair<std::string, std::string>> messages;
  TraceFindings findings;
  rkora::headless::TraceOutcome outcome;
  const int status = WriteTrace(args.file, options, stdout, &messages, &findings, &outcome);
  if (args.diagnostics) PrintFindings(stderr, args.file, findings);  // stdout stays the trace
  if (options.replay != nullptr && (status == 0 || !outcome.refusals.empty())) {
    const bool agreed = ReportReplay("trace", args.file, outcome.refusals, outcome.mismatch);
    if (status != 0 || !agreed) return 1;
  }
  if (status == 0 && !args.record.empty() && !WriteRecording(args.record, outcome.recording)) {
    return 1;
  }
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
  cmd->add_flag("--check-snapshots", args->checkSnapshots,
                "Instead of the trace: at every second of the run take a snapshot, restore it into "
                "a fresh run and check that its lines are the rest of the trace; print each "
                "disagreement, exit 1 if there is one");
  cmd->add_option("--record", args->record,
                  "Write the run's recording (.rkrec) to this file, for --replay");
  cmd->callback([args, &status] { status = Trace(*args); });
}

}  // namespace rks
