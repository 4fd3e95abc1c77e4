// The command line every rks program shares: an app named "rks" with its version flag, the
// commands the program runs, and the exit status.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tools/rks/commands.h"

namespace rks {

// Registers `commands` on an app named "rks", parses argv and runs the command it names. Returns
// the process exit status: the command's own, 0 after --help or --version, 2 for bad arguments.
// Everything after the first "--" is kept apart for the script (ScriptArguments), so that a
// command may take several files before it.
int RunCommandLine(int argc, char** argv, std::initializer_list<AddCommand> commands);

// The arguments after the first "--" of the command line, which the script sees.
const std::vector<std::string>& ScriptArguments();

}  // namespace rks
