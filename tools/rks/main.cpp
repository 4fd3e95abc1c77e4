// rks: inspect, check, trace, render, extract and pack .rks scenarios from the command line.
#include <cstdio>

#include "tools/rks/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"rks: inspect, check, trace, render, extract and pack .rks animation scenarios"};
  app.set_version_flag("--version", std::string("rks ") + RKORA_VERSION);
  app.require_subcommand(1);
  int status = 0;
  rks::AddInfoCommand(app, status);
  rks::AddCheckCommand(app, status);
  rks::AddTraceCommand(app, status);
  rks::AddRenderCommand(app, status);
  rks::AddExtractCommand(app, status);
  rks::AddPackCommand(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return status;
}
