#include <cstdio>

#include "tools/rks/commands.h"

namespace rks {

void AddRenderCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand("render", "(not built yet)");
  cmd->callback([&status] {
    std::fprintf(stderr, "rks render: not available in this build\n");
    status = 2;
  });
}

}  // namespace rks
