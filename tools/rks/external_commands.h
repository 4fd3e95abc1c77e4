// The commands `rks` hands to programs of their own, as git does: render (FFmpeg), extract and
// pack (libpng, libsndfile, ...). Keeping their libraries out of rks keeps info, check and trace
// quick to start.
#pragma once

#include <CLI/CLI.hpp>

namespace rks {

// Registers render, extract and pack for `rks --help`; they never run inside rks itself.
void AddExternalCommands(CLI::App& app, int& status);

// When argv[1] names an external command, runs its program in place of this process with the
// same arguments (it returns only when that fails, with the exit status to use); otherwise
// returns -1.
int RunExternalCommand(int argc, char** argv);

}  // namespace rks
