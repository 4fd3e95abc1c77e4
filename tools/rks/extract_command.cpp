// rks extract: a scenario's script, palettes, pictures and sounds as ordinary files.
#include <cstdio>
#include <memory>

#include "tools/pack/extract.h"
#include "tools/rks/commands.h"

namespace rks {

namespace {

// What the command line fills in. A palette of -1 means the option was not given; the range check
// on --palette admits only 0 to 255, so the user cannot type that value.
struct ExtractArguments {
  std::string file;
  std::string folder;
  int palette = -1;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
};

}  // namespace

void AddExtractCommand(CLI::App& app, int& status) {
  // The options write into this object during the parse and the callback reads it then, both after
  // this function has returned; the callback's copy of the pointer keeps it alive.
  auto args = std::make_shared<ExtractArguments>();
  CLI::App* cmd = app.add_subcommand("extract", kExtractSummary);
  cmd->add_option("FILE", args->file, "the scenario (.rks)")->required();
  cmd->add_option("-o,--output", args->folder, "the folder to write into (created when missing)")
      ->required();
  cmd->add_option("--palette", args->palette,
                  "colour the pictures with this palette alone (default: every palette applied "
                  "in file order)")
      ->check(CLI::Range(0, 255));
  cmd->add_flag("--force", args->force,
                "Write into a folder that holds files: what an earlier extract wrote there (by "
                "its manifest.json) is removed first, nothing else");
  cmd->add_flag("-q,--quiet", args->quiet, "No notes, only errors");
  cmd->add_flag("-v,--verbose", args->verbose, "Also say what was written");
  cmd->footer(
      "Writes script.txt, palette_NNN.gpl and .png, picture_NNNN.png (indexed, cropped, unwritten\n"
      "pixels transparent), sound_NNN.wav (8-bit mono, 16540 Hz), records.bin (the records as\n"
      "stored) and manifest.json, from which `rks pack` builds the scenario again: unchanged\n"
      "files get their stored records back, edited ones are encoded afresh.");
  cmd->callback([args, &status] {
    ExtractOptions options;
    // Without --palette the field keeps the default of ExtractOptions, which stands for applying
    // every palette in file order.
    if (args->palette >= 0) options.palette = args->palette;
    options.force = args->force;
    ExtractReport report;
    std::string error;
    // Success returns from inside its case; the failures set a status and break to the shared
    // error line below, which --quiet does not silence. A new result needs its own case, or the
    // error would be printed with `status` left as it was.
    switch (ExtractScenario(args->file, args->folder, options, report, error)) {
      case ExtractResult::kDone:
        if (!args->quiet) {
          for (const std::string& note : report.notes)
            std::fprintf(stderr, "rks extract: %s\n", note.c_str());
        }
        // Independent of --quiet: with both flags the notes are dropped and this summary still
        // appears.
        if (args->verbose) {
          std::fprintf(stderr, "rks extract: %s: %zu palettes, %zu pictures, %zu sounds\n",
                       args->folder.c_str(), report.palettes, report.pictures, report.sounds);
        }
        status = 0;
        return;
      case ExtractResult::kBadArguments:
        status = 2;
        break;
      // An unreadable scenario and a failed write share status 1; only bad arguments give 2.
      case ExtractResult::kBadFile:
      case ExtractResult::kWriteFailed:
        status = 1;
        break;
    }
    std::fprintf(stderr, "rks extract: %s\n", error.c_str());
  });
}

}  // namespace rks
