#include <cstdio>

#include "tools/rks/commands.h"

namespace rks {

void AddTraceCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("trace", "(not built yet)");
  cmd->callback([&status] {
    std::fprintf(stderr, "rks trace: not available in this build\n");
    status = 2;
  });
}

}  // namespace rks
