// rks gallery: a static site of every scenario under a folder, with thumbnails, search and a
// player page for each.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/gallery/gallery_site.h"
#include "tools/rks/commands.h"

namespace rks {

namespace {

// What the command line fills in. atMs is 64 bits wide so that it can hold both -1, for "not
// given", and the full range of a uint32_t time. Zero jobs stands for one per core.
struct GalleryArguments {
  std::string folder;
  std::string site;
  std::string player;
  int64_t atMs = -1;
  uint32_t maxMs = 600000;
  unsigned jobs = 0;
  bool quiet = false;
};

// The browser player's site: installed beside the programs, or the web build of this tree.
std::string FindPlayer() {
  // The error_code overloads report failure here instead of throwing, so an unreadable link or
  // folder just moves the search on.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // A folder counts only if it holds offline.json, and the first that does wins. Both are
    // relative to the running program, so an installation can be moved as a whole.
    for (const std::filesystem::path& candidate :
         {self.parent_path() / RKS_LIBEXEC_FROM_BIN / "../../share/rkora/web",
          self.parent_path() / "../share/rkora/web"}) {
      if (std::filesystem::exists(candidate / "offline.json", error)) return candidate.string();
    }
  }
  // The last resort is a path fixed when the program was built, returned without looking for
  // offline.json.
  return RKORA_WEB_SITE_DIR;
}

int Gallery(const GalleryArguments& args) {
  GalleryOptions options;
  options.folder = args.folder;
  options.site = args.site;
  options.playerFolder = args.player.empty() ? FindPlayer() : args.player;
  // One number becomes a flag and a time: -1 gives false and 0, while 0 gives true and 0, a
  // thumbnail at the very start. The clamp keeps -1 from turning into 4294967295 in the unsigned
  // cast.
  options.survey.frameAtGivenTime = args.atMs >= 0;
  options.survey.frameAtMs = uint32_t(std::max<int64_t>(args.atMs, 0));
  options.survey.maxMs = args.maxMs;
  options.jobs = args.jobs;
  // The bar is drawn only on a terminal, so a redirected stderr stays free of it.
  options.progress = !args.quiet && isatty(STDERR_FILENO);
  GalleryReport report;
  std::string error;
  // A steady clock, so that setting the system time during a long build does not distort the
  // duration.
  const auto started = std::chrono::steady_clock::now();
  // The line callback prints whatever --quiet says; that flag covers the progress bar and the
  // summary.
  const GalleryResult result = BuildGallery(
      options, report,
      [](const std::string& line) { std::fprintf(stderr, "rks gallery: %s\n", line.c_str()); },
      error);
  if (result != GalleryResult::kDone) {
    std::fprintf(stderr, "rks gallery: %s\n", error.c_str());
    // A failed write gives 1, every other failure 2.
    return result == GalleryResult::kWriteFailed ? 1 : 2;
  }
  if (!args.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "rks gallery: %s: %zu scenarios (%zu do not load), %.1f MB, in %.1f s\n",
                 args.site.c_str(), report.scenarios, report.notLoading,
                 double(report.siteBytes) / 1e6, seconds);
  }
  // Scenarios that do not load are counted in the summary but do not change the status.
  return 0;
}

}  // namespace

void AddGalleryCommand(CLI::App& app, int& status) {
  auto args = std::make_shared<GalleryArguments>();
  CLI::App* cmd = app.add_subcommand("gallery", kGallerySummary);
  cmd->add_option("folder", args->folder, "The folder of scenarios (searched recursively)")
      ->required();
  cmd->add_option("-o,--output", args->site, "The folder the site is written to")->required();
  // The check refuses negative times, which keeps -1 free to mean "not given", and times that
  // would not fit the 32 bits Gallery casts to.
  cmd->add_option("--at", args->atMs,
                  "Thumbnails show the window at this run time (ms); by default the frame with "
                  "the most colours in the first 60 s")
      ->check(CLI::Range(int64_t{0}, int64_t{UINT32_MAX}));
  cmd->add_option("--max-ms", args->maxMs, "Run lengths are measured up to this (ms)")
      ->default_val(600000);
  cmd->add_option("-j,--jobs", args->jobs, "Scenarios surveyed at once (default: one per core)");
  cmd->add_option(
      "--player", args->player,
      "The browser player's built site (default: the installed one, or build/web/site)");
  cmd->add_flag("-q,--quiet", args->quiet, "No progress bar and no summary");
  cmd->footer(
      "Beside each NAME.rks, a NAME.json may give its title, author, year, description, tags\n"
      "(a list) and language. A file that does not load is listed, with the loader's words, and\n"
      "named on stderr.");
  cmd->callback([args, &status] { status = Gallery(*args); });
}

}  // namespace rks
