// The subcommands of `rks`. Each Add...Command registers its subcommand on the app; when the
// subcommand runs, its callback stores the process exit status in `status`: 0 success, 1 a bad
// or unloadable file, 2 bad arguments (and for check, 3: it found something).
#pragma once

#include <CLI/CLI.hpp>

namespace rks {

void AddInfoCommand(CLI::App& app, int& status);
void AddCheckCommand(CLI::App& app, int& status);
void AddTraceCommand(CLI::App& app, int& status);
void AddRenderCommand(CLI::App& app, int& status);
void AddExtractCommand(CLI::App& app, int& status);
void AddPackCommand(CLI::App& app, int& status);

}  // namespace rks
