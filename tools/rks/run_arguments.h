// The options `rks trace` and `rks render` share: how the virtual run is set up.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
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
  std::string replay;  // a .rkrec file to replay
};

// Adds --seed, --start-ms, --max-ms, --max-statements, --keys, --options and --replay; the
// arguments after `--` that the script sees are the command line's (ScriptArguments). `command`
// names the command in the help texts ("trace", "render").
void AddRunOptions(CLI::App& cmd, RunArguments& args, const std::string& command);

// The run the arguments describe; with --replay, the recording's set-up in place of the other
// options. Bad --keys or --options, or a --replay file that is no recording: a message on stderr
// naming the command and the option, and false.
bool ToVirtualRunOptions(const RunArguments& args, const std::string& command,
                         rkora::headless::VirtualRunOptions& options);

// Tells on stderr what a replay of `file` met: the refusals (a recording of another scenario
// file) and where it first parted from the recording. True when it agreed throughout.
bool ReportReplay(const std::string& command, const std::string& file,
                  const std::vector<std::string>& refusals,
                  const std::optional<rkora::ReplayMismatch>& mismatch);

}  // namespace rks
