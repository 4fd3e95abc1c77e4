#include <cstdio>

#include "tools/rks/commands.h"

namespace rks {

void AddPackCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("pack", "(not built yet)");
  cmd->callback([&status] {
    std::fprintf(stderr, "rks pack: not available in this build\n");
    status = 2;
  });
}

}  // namespace rks
