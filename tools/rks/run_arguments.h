// The options `rks trace` and `rks render` share: how the virtual run is set up.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "headless/virtual_run.h"

namespace rks {

struct RunArguments {
  uint32_t seed = 1;
  uint32_t startMs = 1000;
  uint32_t maxMs = 600000;
  uint64_t maxStatements = 200000000;
  std::string keys;
  std::string options;
};

// Adds --seed, --start-ms, --max-ms, --max-statements, --keys and --options; the arguments after
// `--` that the script sees are the command line's (ScriptArguments). `command` names the command
// in the help texts ("trace", "render").
void AddRunOptions(CLI::App& cmd, RunArguments& args, const std::string& command);

// The run the arguments describe. Bad --keys or --options: a message on stderr naming the command
// and the option, and false.
bool ToVirtualRunOptions(const RunArguments& args, const std::string& command,
                         rkora::headless::VirtualRunOptions& options);

}  // namespace rks
