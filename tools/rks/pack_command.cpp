// rks pack: a scenario from a manifest.
#include <cstdio>
#include <memory>

#include "tools/pack/pack.h"
#include "tools/rks/commands.h"

namespace rks {

namespace {

// What the command line fills in. adpcmSearch goes to the encoder as its search width; the option
// admits 1 to 64, and a larger value costs more work.
struct PackArguments {
  std::string manifest;
  std::string output;
  bool stats = false;
  bool quiet = false;
  bool verbose = false;
  int adpcmSearch = kDefaultAdpcmSearchWidth;
};

void PrintStats(const PackReport& report, const std::string& output) {
  // Totals of the pictures encoded in this run. Reused records are skipped before the sums, since
  // they are printed without a zlib size to compare with.
  size_t encoded = 0, zlib = 0;
  for (size_t i = 0; i < report.pictures.size(); ++i) {
    const PackedPicture& p = report.pictures[i];
    if (p.reused) {
      std::printf("picture %3zu  stored record        %7zu bytes  %s\n", i, p.bytes,
                  p.file.c_str());
      continue;
    }
    // The ratio is the packed size over the zlib size, so below 1 means smaller than zlib: 800
    // bytes against 1000 print as 0.80x. A zlib size of 0 prints 0.00x instead of dividing by
    // zero.
    std::printf("picture %3zu  %4d x %-4d %7zu bytes  zlib -9 %7zu  %5.2fx  %s\n", i, p.width,
                p.height, p.bytes, p.zlibBytes,
                p.zlibBytes ? double(p.bytes) / double(p.zlibBytes) : 0.0, p.file.c_str());
    encoded += p.bytes;
    zlib += p.zlibBytes;
  }
  if (!report.pictures.empty()) {
    std::printf("pictures     %zu  %7zu bytes  zlib -9 %7zu  %5.2fx\n", report.pictures.size(),
                encoded, zlib, zlib ? double(encoded) / double(zlib) : 0.0);
  }
  for (size_t i = 0; i < report.sounds.size(); ++i) {
    const PackedSound& s = report.sounds[i];
    // A stored record is copied rather than encoded, so its line gives no duration or
    // signal-to-noise ratio.
    if (s.reused) {
      std::printf("sound   %3zu  stored record  %-5s %7zu bytes  %s\n", i,
                  s.encoding == SoundEncoding::kAdpcm ? "ADPCM" : "PCM", s.bytes, s.file.c_str());
      continue;
    }
    // The cast comes before the division, so fractions of a second survive: 24810 samples at 16540
    // Hz print as 1.50 s. The last two strings are empty unless the sound was converted.
    std::printf("sound   %3zu  %6.2f s at %d Hz  %-5s %7zu bytes  SNR %5.1f dB  %s%s%s\n", i,
                double(s.samples) / s.rate, s.rate,
                s.encoding == SoundEncoding::kAdpcm ? "ADPCM" : "PCM", s.bytes, s.snrDb,
                s.file.c_str(), s.converted.empty() ? "" : ", converted from ",
                s.converted.c_str());
  }
  std::printf("%s: %zu bytes, %zu pictures, %zu palettes, %zu sounds\n", output.c_str(),
              report.fileBytes, report.pictures.size(), report.paletteCount, report.sounds.size());
}

}  // namespace

void AddPackCommand(CLI::App& app, int& status) {
  // The parse writes into this object and then runs the callback, both after this function has
  // returned, so the callback shares its ownership.
  auto args = std::make_shared<PackArguments>();
  CLI::App* cmd = app.add_subcommand("pack", kPackSummary);
  cmd->add_option("MANIFEST", args->manifest, "the manifest (JSON); its paths are relative to it")
      ->required();
  cmd->add_option("-o,--output", args->output, "the scenario file to write")->required();
  cmd->add_flag("-q,--quiet", args->quiet, "No warnings, only errors");
  cmd->add_flag("-v,--verbose", args->verbose, "Also say how large the scenario came out");
  cmd->add_flag("--stats", args->stats,
                "print each picture's size against zlib -9 and each sound's signal-to-noise ratio");
  // The lower bound is 1 because the search has to keep at least one sequence to go on from.
  cmd->add_option("--adpcm-search", args->adpcmSearch,
                  "code sequences the ADPCM encoder keeps while it searches (1 = greedy)")
      ->check(CLI::Range(1, 64));
  cmd->footer(
      "Manifest: {\"script\": \"s.txt\", \"palettes\": [{\"file\": \"p.gpl\", \"first\": 16}],\n"
      "           \"pictures\": [\"a.png\", {\"file\": \"b.png\", \"palette\": 0}],\n"
      "           \"sounds\": [{\"file\": \"c.wav\", \"encoding\": \"adpcm\"}]}\n"
      "The full format is described in tools/pack/MANIFEST.md.");
  // Failure ends here with status 1, whatever its cause, and prints no statistics, since the
  // report describes a finished scenario.
  cmd->callback([args, &status] {
    PackOptions options;
    options.adpcmSearchWidth = args->adpcmSearch;
    PackReport report;
    std::string error;
    if (!PackScenario(args->manifest, args->output, options, report, error)) {
      std::fprintf(stderr, "rks pack: %s\n", error.c_str());
      status = 1;
      return;
    }
    if (!args->quiet) {
      for (const std::string& warning : report.warnings) {
        std::fprintf(stderr, "rks pack: warning: %s: %s\n", args->manifest.c_str(),
                     warning.c_str());
      }
    }
    // The statistics go to stdout, while warnings and the --verbose line go to stderr, so they can
    // be redirected apart. --quiet does not suppress them.
    if (args->stats) PrintStats(report, args->output);
    if (args->verbose) {
      std::fprintf(stderr, "rks pack: %s: %zu bytes\n", args->output.c_str(), report.fileBytes);
    }
    status = 0;
  });
}

}  // namespace rks
