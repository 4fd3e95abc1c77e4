// `rks debug [--port N]`: a debug adapter for editors, on standard input and output or a port.
#include "tools/debug/debug_server.h"
#include "tools/rks/commands.h"

namespace rks {

void AddDebugCommand(CLI::App& app, int& status) {
  auto port = std::make_shared<int>(-1);
  CLI::App* cmd = app.add_subcommand(
      "debug",
      "Debug scenarios from an editor: a Debug Adapter Protocol server on standard input and "
      "output");
  cmd->add_option("--port", *port,
                  "Listen on this TCP port of 127.0.0.1 instead (0: any free port, which it "
                  "names on stderr), serving one client after another")
      ->check(CLI::Range(0, 65535));
  cmd->callback([port, &status] {
    status =
        *port < 0 ? debug::ServeSession(0, 1) : debug::ServeLoopback(static_cast<uint16_t>(*port));
  });
}

}  // namespace rks
