// rks render: a scenario's virtual run as PNG frames, an animated GIF or an MP4.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "tools/authoring/render.h"
#include "tools/rks/commands.h"

namespace rks {

namespace {

struct RenderArguments {
  std::string file;
  std::string output;
  uint32_t seed = 1;
  uint32_t startMs = 1000;
  uint32_t maxMs = 600000;
  uint64_t maxStatements = 200000000;
  std::string keys;
  std::string options;
  std::vector<std::string> scriptArgs;
  int scale = 1;
  bool quiet = false;
};

int Render(const RenderArguments& args) {
  RenderOptions options;
  std::string error;
  if (!RenderTargetFor(args.output, options.target)) {
    std::fprintf(stderr,
                 "rks render: %s: unknown kind of output (a folder, a .gif or a .mp4 file)\n",
                 args.output.c_str());
    return 2;
  }
  options.run.seed = args.seed;
  options.run.startMs = args.startMs;
  options.run.maxMs = args.maxMs;
  options.run.maxStatements = args.maxStatements;
  options.run.scriptArgs = args.scriptArgs;
  if (!ParseKeySpec(args.keys, options.run.keys, error) ||
      !ParseOptionList(args.options, options.run.options, error)) {
    std::fprintf(stderr, "rks render: %s\n", error.c_str());
    return 2;
  }
  options.scale = args.scale;
  options.progress = !args.quiet && isatty(STDERR_FILENO);
  RenderReport report;
  switch (RenderScenario(args.file, args.output, options, report, error)) {
    case RenderResult::kDone:
      break;
    case RenderResult::kBadFile:
    case RenderResult::kWriteFailed:
      std::fprintf(stderr, "rks render: %s\n", error.c_str());
      return 1;
  }
  if (!args.quiet) {
    if (options.target == RenderTarget::kPngFolder) {
      std::fprintf(stderr, "rks render: %s: %zu frames\n", args.output.c_str(), report.frames);
    } else {
      std::fprintf(stderr, "rks render: %s: %zu frames of %d x %d, %.2f s\n", args.output.c_str(),
                   report.frames, report.width, report.height, double(report.durationMs) / 1000.0);
    }
  }
  return 0;
}

}  // namespace

void AddRenderCommand(CLI::App& app, int& status) {
  auto args = std::make_shared<RenderArguments>();
  CLI::App* cmd = app.add_subcommand(
      "render", "Run a scenario on a virtual clock and write what it shows as PNGs, GIF or MP4");
  cmd->add_option("file", args->file, "The scenario file (.rks)")->required();
  cmd->add_option("-o,--output", args->output,
                  "A folder of PNG frames (no extension or a trailing /), a .gif or an .mp4")
      ->required();
  cmd->add_option("--seed", args->seed, "State of the random generator before the load")
      ->default_val(1);
  cmd->add_option("--start-ms", args->startMs, "Clock at the load and the start of the run")
      ->default_val(1000);
  cmd->add_option("--max-ms", args->maxMs, "End after the first call this long after the start")
      ->default_val(600000);
  cmd->add_option("--max-statements", args->maxStatements,
                  "Statements one timer call may run before the render ends the run")
      ->default_val(200000000);
  cmd->add_option("--keys", args->keys,
                  "Key events: MS+KEY,MS-KEY,... (esc space enter tab "
                  "backspace f1..f12 kp0..kp9 a..z)");
  cmd->add_option("--options", args->options, "Comma-separated subset of stretch, skip, debug");
  cmd->add_option("--scale", args->scale, "Enlarge every frame this many times (nearest pixel)")
      ->check(CLI::Range(1, 8))
      ->default_val(1);
  cmd->add_flag("-q,--quiet", args->quiet, "No progress bar and no summary");
  cmd->add_option("args", args->scriptArgs, "Arguments after -- that the script sees");
  cmd->footer(
      "GIF and MP4 frames have the size of the largest window of the run, smaller windows\n"
      "centred on black; each frame is held until the next presentation. The MP4 carries the\n"
      "sound the run plays (AAC, 48000 Hz).");
  cmd->callback([args, &status] { status = Render(*args); });
}

}  // namespace rks
