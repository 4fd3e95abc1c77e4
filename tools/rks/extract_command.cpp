#include <cstdio>

#include "tools/rks/commands.h"

namespace rks {

void AddExtractCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("extract", "(not built yet)");
  cmd->callback([&status] {
    std::fprintf(stderr, "rks extract: not available in this build\n");
    status = 2;
  });
}

}  // namespace rks
