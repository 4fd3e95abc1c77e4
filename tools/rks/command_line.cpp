/*
 * Builds the app, lets each given command register itself, and parses the arguments. The chosen
 * command runs inside the parse, through its callback, and leaves its exit status in a local
 * variable that is returned afterwards. Words after the first "--" are stored before the parse, so
 * a running command can already read them.
 */
#include "tools/rks/command_line.h"

#include <cstdio>
#include <string>

namespace rks {

namespace {
std::vector<std::string>& KeptScriptArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

const std::vector<std::string>& ScriptArguments() {
  return KeptScriptArguments();
}

int RunCommandLine(int argc, char** argv, std::initializer_list<AddCommand> commands) {
  CLI::App app{"rks: inspect, check, trace, render, extract and pack .rks animation scenarios",
               "rks"};
  app.set_version_flag("--version", std::string("rks ") + RKORA_VERSION);
  app.require_subcommand(1);
  int status = 0;
  for (AddCommand add : commands) add(app, status);
  // A first word that is no option and no command: name the commands.
  std::string names;
  bool known = false;
  // The empty filter asks for all registered subcommands; the call without an argument would give
  // only the parsed ones.
  for (const CLI::App* command : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + command->get_name();
    known = known || (argc > 1 && command->get_name() == argv[1]);
  }
  if (argc > 1 && argv[1][0] != '-' && !known) {
    std::fprintf(stderr, "rks: \"%s\" is no command; the commands are %s (rks --help)\n", argv[1],
                 names.c_str());
    return 2;
  }
  int parsed = argc;
  // For `rks trace a.rks -- x y`, i stops at 3: the parser sees three words and x and y are kept.
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--") continue;
    parsed = i;
    KeptScriptArguments().assign(argv + i + 1, argv + argc);
    break;
  }
  try {
    app.parse(parsed, argv);
  } catch (const CLI::ParseError& e) {
    // exit() prints the help, version or error text; CLI11's own error codes all become 2.
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return status;
}

}  // namespace rks
