// The subcommands of `rks`. Each Add...Command registers its subcommand on the app; when the
// subcommand runs, its callback stores the process exit status in `status`: 0 success, 1 a bad
// or unloadable file, 2 bad arguments (and for check, 3: it found something).
#pragma once

#include <CLI/CLI.hpp>

namespace rks {

using AddCommand = void (*)(CLI::App& app, int& status);

void AddInfoCommand(CLI::App& app, int& status);
void AddCheckCommand(CLI::App& app, int& status);
void AddTraceCommand(CLI::App& app, int& status);
void AddDebugCommand(CLI::App& app, int& status);
void AddRenderCommand(CLI::App& app, int& status);
void AddExtractCommand(CLI::App& app, int& status);
void AddPackCommand(CLI::App& app, int& status);
void AddGalleryCommand(CLI::App& app, int& status);

// What `rks --help` says of the commands that run in programs of their own (external_commands.h);
// the commands use the same words.
inline constexpr const char* kRenderSummary =
    "Run a scenario on a virtual clock and write what it shows as PNGs, GIF or MP4";
inline constexpr const char* kExtractSummary =
    "Write a scenario's script, palettes, pictures (PNG) and sounds (WAV) to a folder";
inline constexpr const char* kPackSummary =
    "Build a scenario from a JSON manifest: script text, PNG pictures, palettes, sounds";
inline constexpr const char* kGallerySummary =
    "Write a static web site of a folder's scenarios: thumbnails, search, a player for each";

}  // namespace rks
