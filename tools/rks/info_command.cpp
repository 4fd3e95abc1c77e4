#include <cstdio>

#include "tools/rks/commands.h"

namespace rks {

void AddInfoCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("info", "(not built yet)");
  cmd->callback([&status] {
    std::fprintf(stderr, "rks info: not available in this build\n");
    status = 2;
  });
}

}  // namespace rks
