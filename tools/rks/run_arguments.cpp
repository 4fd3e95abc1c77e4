/*
 * Declares the options that set up a virtual run, turns their parsed values into VirtualRunOptions
 * and reports how a replay went. AddRunOptions binds the options to a RunArguments, which the
 * parse fills; ToVirtualRunOptions can be called only after that. A replay file overrides most of
 * what was typed. Once the run is over, ReportReplay prints the refusals and the mismatch it gave.
 * The command name passed to each function puts the right prefix or wording in the texts.
 */
#include "tools/rks/run_arguments.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "tools/rks/command_line.h"

namespace rks {

using rkora::headless::ParseKeySpec;
using rkora::headless::ParseOptionList;
using rkora::headless::VirtualRunOptions;

// The options are bound by reference, so args must live until the parse is done. A command that
// sets its own footer has to do so after this call.
void AddRunOptions(CLI::App& cmd, RunArguments& args, const std::string& command) {
  cmd.add_option("--seed", args.seed, "State of the random generator before the load")
      ->default_val(1);
  cmd.add_option("--start-ms", args.startMs, "Clock at the load and the start of the run")
      ->default_val(1000);
  cmd.add_option("--max-ms", args.maxMs, "End after the first call this long after the start")
      ->default_val(600000);
  cmd.add_option("--max-statements", args.maxStatements,
                 "Statements one timer call may run before the " + command + " ends the run")
      ->default_val(200000000);
  cmd.add_option("--keys", args.keys,
                 "Key events: MS+KEY,MS-KEY,... (esc space enter tab "
                 "backspace f1..f12 kp0..kp9 a..z)");
  cmd.add_option("--options", args.options, "Comma-separated subset of stretch, skip, debug");
  cmd.add_option("--replay", args.replay,
                 "Replay a recording (.rkrec) of a run of this file, checking its state hashes: "
                 "its options, switches, seed, start and keys replace the ones given");
  cmd.footer("Arguments after -- are the script's: it sees them as its arguments 2 and on.");
}

bool ToVirtualRunOptions(const RunArguments& args, const std::string& command,
                         VirtualRunOptions& options) {
  options.seed = args.seed;
  options.startMs = args.startMs;
  options.maxMs = args.maxMs;
  options.maxStatements = args.maxStatements;
  options.scriptArgs = ScriptArguments();
  std::string error;
  // The typed keys and options are parsed even when --replay will replace them, so a malformed
  // value is refused in both cases.
  if (!ParseKeySpec(args.keys, options.keys, error)) {
    std::fprintf(stderr, "rks %s: --keys: %s\n", command.c_str(), error.c_str());
    return false;
  }
  if (!ParseOptionList(args.options, options.options, error)) {
    std::fprintf(stderr, "rks %s: --options: %s\n", command.c_str(), error.c_str());
    return false;
  }
  // The steps below leave their reason in error, and one check at the end prints it with the
  // file's name. options is changed only after that check.
  if (!args.replay.empty()) {
    auto recording = std::make_shared<rkora::RunRecording>();
    std::ifstream in(args.replay, std::ios::binary);
    if (!in) {
      error = "cannot be opened";
    } else {
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
      if (in.bad()) {
        error = "cannot be read";
      } else {
        rkora::DecodeRecording(bytes, *recording, error);  // error stays empty on success
      }
    }
    // A virtual run begins at call 0, so a recording whose first call is, say, 500 has no matching
    // start here and is refused.
    if (error.empty() && recording->firstCall != 0) {
      error = "the recording starts at a saved state, not at the start of a run";
    }
    if (!error.empty()) {
      std::fprintf(stderr, "rks %s: --replay: %s: %s\n", command.c_str(), args.replay.c_str(),
                   error.c_str());
      return false;
    }
    // The run as it was recorded: the virtual run takes the set-up from the recording too.
    options.options = recording->header.options;
    // This also replaces the script arguments taken from the command line above. maxMs and
    // maxStatements are not touched: they still limit a replay as given.
    options.scriptArgs = recording->header.switches;
    options.seed = recording->header.randomState;
    options.startMs = recording->header.startMs;
    options.keys.clear();
    // Must stay last, because the move leaves recording null and the lines above read its header.
    options.replay = std::move(recording);
  }
  return true;
}

// The result depends on mismatch alone. Refusals are printed but do not make it false, so a caller
// has to look at the outcome of the run as well.
bool ReportReplay(const std::string& command, const std::string& file,
                  const std::vector<std::string>& refusals,
                  const std::optional<rkora::ReplayMismatch>& mismatch) {
  for (const std::string& refusal : refusals) {
    std::fprintf(stderr, "rks %s: %s: %s\n", command.c_str(), file.c_str(), refusal.c_str());
  }
  if (!mismatch) return true;
  std::fprintf(stderr,
               "rks %s: %s: the replay parts from the recording at tick %llu (run time %u ms): "
               "%s\n",
               command.c_str(), file.c_str(), static_cast<unsigned long long>(mismatch->call),
               mismatch->runMs, mismatch->what.c_str());
  return false;
}

}  // namespace rks
