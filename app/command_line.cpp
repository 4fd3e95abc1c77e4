/*
 * Compares the first argument with the two information requests and prints the answer to the
 * caller's stream. A value returned means the request is dealt with and is the exit status;
 * std::nullopt means the caller should carry on. The program's name comes in separately, so the
 * argument list has to start after it.
 */
#include "app/command_line.h"

#include "app/about_dialog.h"

namespace rkora::app {

std::optional<int> AnswerInformationRequest(const std::vector<std::string>& arguments,
                                            const char* programName, std::FILE* out) {
  // Has to come before the comparisons, since front() on an empty vector is undefined.
  if (arguments.empty()) return std::nullopt;
  if (arguments.front() == "--version") {
    std::fprintf(out, "rkora (R-WinKORA) %s, build %d\n", kVersionString, kBuildNumber);
    return 0;
  }
  if (arguments.front() == "--help") {
    std::fprintf(out,
                 "Usage: %s [SCENARIO.rks [/SWITCH | -SWITCH ...]]\n"
                 "       %s --help | --version\n"
                 "\n"
                 "Plays an animation scenario in a window. The switches after the file name are\n"
                 "handed to the scenario's script.\n"
                 "\n"
                 "  --help     show this text and exit\n"
                 "  --version  show the version and exit\n"
                 "\n"
                 "The options are kept in $XDG_CONFIG_HOME/rkora/KORA32.INI.\n",
                 programName, programName);
    return 0;
  }
  return std::nullopt;
}

}  // namespace rkora::app
