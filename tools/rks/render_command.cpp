// rks render: a scenario's virtual run as PNG frames, an animated GIF or an MP4.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "tools/render/render.h"
#include "tools/rks/commands.h"
#include "tools/rks/run_arguments.h"

namespace rks {

namespace {

// Holds what the command line gave: CLI11 writes straight into these fields, and Render reads them
// once the parse is over. run is the part shared with the trace command and goes through
// ToVirtualRunOptions.
struct RenderArguments {
  std::string file;
  std::string output;
  RunArguments run;
  int scale = 1;
  int crf = kDefaultCrf;
  // 0 stands for no --fps: the range check on the option starts at 1, so a user cannot type it.
  int fps = 0;
  uint32_t fromMs = 0;
  // Optional, so that "--to 0" stays distinct from no --to at all.
  std::optional<uint32_t> toMs;
  bool quiet = false;
  bool verbose = false;
};

// Carries the arguments into RenderOptions, runs the scenario and reports on stderr. The result is
// the exit status: 2 when the arguments cannot be used, 1 when the scenario, the writing or the
// replay failed, 0 otherwise.
int Render(const RenderArguments& args) {
  RenderOptions options;
  std::string error;
  // Checked first, so that a mistyped output name ends the command before a --replay file is read
  // or the scenario runs.
  if (!RenderTargetFor(args.output, options.target)) {
    std::fprintf(stderr,
                 "rks render: %s: unknown kind of output (a folder, a .gif or a .mp4 file)\n",
                 args.output.c_str());
    return 2;
  }
  // No message is needed here, as ToVirtualRunOptions has already named the option at fault on
  // stderr.
  if (!ToVirtualRunOptions(args.run, "render", options.run)) return 2;
  options.scale = args.scale;
  options.crf = args.crf;
  options.fps = args.fps;
  options.fromMs = args.fromMs;
  options.toMs = args.toMs;
  // The bar is for a person at a terminal; with stderr redirected to a file or pipe it stays off
  // even without --quiet.
  options.progress = !args.quiet && isatty(STDERR_FILENO);
  RenderReport report;
  switch (RenderScenario(args.file, args.output, options, report, error)) {
    case RenderResult::kDone:
      break;
    case RenderResult::kBadOptions:
      std::fprintf(stderr, "rks render: %s\n", error.c_str());
      return 2;
    case RenderResult::kBadFile:
    case RenderResult::kWriteFailed:
      // A refused replay explains itself in these lines, so they come before the general error.
      for (const std::string& refusal : report.replayRefusals) {
        std::fprintf(stderr, "rks render: %s: %s\n", args.file.c_str(), refusal.c_str());
      }
      std::fprintf(stderr, "rks render: %s\n", error.c_str());
      return 1;
  }
  // Reached only after kDone. A replay that parted from its recording still fails the command, so
  // a script can rely on the exit status.
  if (options.run.replay != nullptr &&
      !ReportReplay("render", args.file, report.replayRefusals, report.replayMismatch)) {
    return 1;
  }
  // A stall is reported even with --quiet, while a run cut at its time limit is not. Neither
  // changes the exit status, and when both are set only the stall is told.
  if (report.stalled) {
    std::fprintf(stderr,
                 "rks render: %s: the run worked for %d s without waiting once (a loop with no "
                 "wait?): stopped at %.2f s, and what it showed until then is written\n",
                 args.file.c_str(), kStallSeconds, double(report.endMs) / 1000.0);
  } else if (report.cut && !args.quiet) {
    // The limit is shown in whole seconds, rounded down: 600000 ms prints 600, 1500 ms prints 1.
    // It can be read from args even in a replay, because a recording does not replace maxMs.
    std::fprintf(stderr,
                 "rks render: %s: the run did not end within %u s: give --keys or --max-ms\n",
                 args.file.c_str(), args.run.maxMs / 1000);
  }
  if (args.verbose) {
    std::fprintf(stderr, "rks render: %s: %zu presentations; the run ended after %.2f s\n",
                 args.file.c_str(), report.presentations, double(report.endMs) / 1000.0);
  }
  if (!args.quiet) {
    // A folder of PNG files gets the shorter summary, without the frame size and the duration.
    if (options.target == RenderTarget::kPngFolder) {
      std::fprintf(stderr, "rks render: %s: %zu frames of %zu presentations\n", args.output.c_str(),
                   report.frames, report.presentations);
    } else {
      std::fprintf(stderr, "rks render: %s: %zu frames of %d x %d, %.2f s, of %zu presentations\n",
                   args.output.c_str(), report.frames, report.width, report.height,
                   double(report.durationMs) / 1000.0, report.presentations);
    }
  }
  return 0;
}

}  // namespace

// Registers the subcommand; nothing runs until the parse reaches it and calls the callback. status
// is held by reference, so it must outlive the parse.
void AddRenderCommand(CLI::App& app, int& status) {
  // CLI11 keeps references to these fields and fills them after this function has returned. The
  // callback's copy of the shared pointer keeps them alive until then.
  auto args = std::make_shared<RenderArguments>();
  CLI::App* cmd = app.add_subcommand("render", kRenderSummary);
  cmd->add_option("file", args->file, "The scenario file (.rks)")->required();
  cmd->add_option("-o,--output", args->output,
                  "A folder of PNG frames (no extension or a trailing /), a .gif or an .mp4")
      ->required();
  cmd->add_option("--scale", args->scale, "Enlarge every frame this many times (nearest pixel)")
      ->check(CLI::Range(1, 8))
      ->default_val(1);
  cmd->add_option("--crf", args->crf, "MP4: the H.264 quality, 0 (lossless) to 51 (smallest)")
      ->check(CLI::Range(0, 51))
      ->default_val(kDefaultCrf);
  cmd->add_option("--fps", args->fps,
                  "GIF, MP4: a constant frame rate, each frame the window at its moment (for "
                  "editors that take no variable rate; a GIF's divides 100)")
      ->check(CLI::Range(1, 240));
  cmd->add_option("--from", args->fromMs,
                  "Write the run from this time on (ms from its start; the run still starts "
                  "at 0)");
  cmd->add_option("--to", args->toMs, "Write the run until this time (ms from its start)");
  cmd->add_flag("-q,--quiet", args->quiet, "No progress bar and no summary");
  cmd->add_flag("-v,--verbose", args->verbose,
                "Also say how the run ended and how many presentations it made");
  AddRunOptions(*cmd, args->run, "render");
  // Replaces the footer that AddRunOptions has just set, so it must come after that call, and it
  // has to repeat the sentence about arguments after --.
  cmd->footer(
      "GIF and MP4 frames have the size of the largest window of the run, smaller windows\n"
      "centred on black; each frame is held until the next presentation. The MP4 carries the\n"
      "sound the run plays (AAC, 48000 Hz). With --fps every frame lasts as long, and shows the\n"
      "window as it was at that moment. Arguments after -- are the script's.");
  cmd->callback([args, &status] { status = Render(*args); });
}

}  // namespace rks
