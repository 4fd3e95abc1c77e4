// `rks trace FILE.rks... [options] [-- ARG...]`: the command-line face of the trace writer.
// Several files are traced one after the other; "-" reads standard input.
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
#include "tools/rks/scenario_input.h"
#include "tools/rks/standard_output.h"

namespace rks {

using rkora::headless::PrintFindings;
using rkora::headless::TraceBounds;
using rkora::headless::TraceFindings;
using rkora::headless::VirtualRunOptions;
using rkora::headless::WriteTraceFrom;

namespace {

// Filled by the parse, then read by Trace. Everything in it applies alike to each of the files.
struct TraceArguments {
  std::vector<std::string> files;
  RunArguments run;
  bool diagnostics = false;
  bool checkSnapshots = false;
  std::string record;  // where to write the run's recording
  uint64_t maxBytes = 0;
  bool quiet = false;
  bool verbose = false;
};

// --check-snapshots: the disagreements on stdout, a summary on stderr.
int ReportSnapshotCheck(const std::string& file, const VirtualRunOptions& options) {
  // CheckSnapshots makes the runs and the comparison itself; this function only prints what it
  // found. The disagreements go to stdout as the command's result, and the count to stderr.
  const rkora::headless::SnapshotCheck check = rkora::headless::CheckSnapshots(file, options);
  if (!check.loaded) {
    std::fprintf(stderr, "rks trace: %s: the scenario could not be loaded\n", file.c_str());
    return 1;
  }
  for (const rkora::headless::SnapshotDisagreement& d : check.disagreements) {
    std::printf("snapshot at %u ms: line %zu differs\n  original: %s\n  restored: %s\n",
                d.snapshotMs, d.line,
                d.expected.empty() ? "(the trace has ended)" : d.expected.c_str(),
                d.restored.empty() ? "(the run has ended)" : d.restored.c_str());
  }
  std::fprintf(stderr, "rks trace: %s: %zu snapshots, %zu restored runs disagree\n", file.c_str(),
               check.snapshots, check.disagreements.size());
  // Exit status 1 covers both a scenario that did not load and one disagreement or more; the
  // messages tell them apart.
  return check.disagreements.empty() ? 0 : 1;
}

// Takes the recording by value, so that stamping the version into its header leaves the caller's
// copy as it was.
bool WriteRecording(const std::string& path, rkora::RunRecording recording) {
  recording.header.playerVersion = std::string("rks ") + RKORA_VERSION;
  const std::vector<uint8_t> bytes = rkora::EncodeRecording(recording);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing writes out what the stream still buffers, so the test below also sees a disk that
  // filled up at the last moment. A failed open or write shows there too, as the stream keeps its
  // failed state.
  out.close();
  if (out) return true;
  std::fprintf(stderr, "rks trace: --record: %s: cannot be written\n", path.c_str());
  return false;
}

// Traces one file to stdout, then deals with the outcome in a fixed order: diagnostics, replay,
// recording, and last the reasons for a failed load. It gives 0 when all of that went well. The
// options are shared between files and are not changed here.
int TraceOne(const TraceArguments& args, const std::string& file,
             const VirtualRunOptions& options) {
  // A file that cannot be read still gets its load line (with the player's message box); stderr
  // says why in the system's words.
  ScenarioInput input;
  std::string unreadable;
  const bool readable = input.Prepare(file, unreadable);
  // Null when Prepare failed, and also when the file vanished after it. WriteTraceFrom is called
  // in both cases, because the trace must have a load line for this file too.
  const std::unique_ptr<rkora::ByteReader> reader = readable ? input.Open() : nullptr;
  std::vector<std::pair<std::string, std::string>> messages;
  TraceFindings findings;
  rkora::headless::TraceOutcome outcome;
  const int status =
      WriteTraceFrom(file, reader.get(), options, stdout, TraceBounds{.maxBytes = args.maxBytes},
                     &messages, &findings, &outcome);
  if (args.diagnostics) PrintFindings(stderr, file, findings);  // stdout stays the trace
  // A load that failed without refusals skips this block and is explained further down like any
  // other failed load. With refusals the reason is printed here, and the function returns 1 at
  // once so that no second explanation follows.
  if (options.replay != nullptr && (status == 0 || !outcome.refusals.empty())) {
    const bool agreed = ReportReplay("trace", file, outcome.refusals, outcome.mismatch);
    if (status != 0 || !agreed) return 1;
  }
  // Reached with status 0 only if the replay, when there is one, agreed; a run that parted from
  // its recording is therefore not recorded anew.
  if (status == 0 && !args.record.empty() && !WriteRecording(args.record, outcome.recording)) {
    return 1;
  }
  if (status != 0 && !args.quiet) {
    // The load line carries the message boxes; say on stderr too which file failed, and why.
    if (!readable) {
      std::fprintf(stderr, "rks trace: %s\n", unreadable.c_str());
    } else if (messages.empty()) {
      std::fprintf(stderr, "rks trace: %s: the scenario could not be loaded\n", file.c_str());
    }
    for (const auto& [text, caption] : messages) {
      // For an unreadable file the system's reason has been printed above, and the player's
      // message boxes would only say it again.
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

// Gives the command's exit status: 2 for arguments that cannot be used, 1 when a file failed or
// the output could not be written, 0 otherwise.
int Trace(const TraceArguments& args) {
  VirtualRunOptions options;
  // Done once, before the first file, so bad options end the command with nothing yet on stdout.
  if (!ToVirtualRunOptions(args.run, "trace", options)) return 2;
  // A recording, a replay and the snapshot check are each of one run.
  if ((args.checkSnapshots || !args.record.empty() || options.replay != nullptr) &&
      args.files.size() != 1) {
    std::fprintf(stderr, "rks trace: --check-snapshots, --record and --replay take one file\n");
    return 2;
  }
  if (args.checkSnapshots) return ReportSnapshotCheck(args.files.front(), options);
  int status = 0;
  for (const std::string& file : args.files) {
    // A failing file does not stop the ones after it. If the second of three fails, the third is
    // still traced and the result is 1.
    if (TraceOne(args, file, options) != 0) status = 1;
  }
  // Called after the last file, so one check covers the lines of all of them.
  return FinishStandardOutput("trace", status);
}

}  // namespace

// Like the other commands' set-up, this only declares options; the trace runs from the callback
// during the parse. The arguments are shared with that callback because CLI11 writes into them
// after this function has returned, and status must live as long.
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
  cmd->add_flag("--check-snapshots", args->checkSnapshots,
                "Instead of the trace: at every second of the run take a snapshot, restore it into "
                "a fresh run and check that its lines are the rest of the trace; print each "
                "disagreement, exit 1 if there is one");
  cmd->add_option("--record", args->record,
                  "Write the run's recording (.rkrec) to this file, for --replay");
  cmd->add_option("--max-bytes", args->maxBytes,
                  "Stop the run once the trace has this many bytes; the lines already made and the "
                  "end line follow (0: no bound)")
      ->default_val(0);
  cmd->add_flag("-q,--quiet", args->quiet, "Say nothing on stderr about files that do not load");
  cmd->add_flag("-v,--verbose", args->verbose, "Say on stderr which files were traced");
  cmd->callback([args, &status] { status = Trace(*args); });
}

}  // namespace rks
