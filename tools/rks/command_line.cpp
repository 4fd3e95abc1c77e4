#include "tools/rks/command_line.h"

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
  int parsed = argc;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--") continue;
    parsed = i;
    KeptScriptArguments().assign(argv + i + 1, argv + argc);
    break;
  }
  try {
    app.parse(parsed, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return status;
}

}  // namespace rks
