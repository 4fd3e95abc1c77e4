// rks: inspect, check, trace, render, extract and pack .rks scenarios from the command line.
// Info, check, trace and debug run here; render, extract and pack run in programs of their own.
#include <csignal>

#include "tools/rks/command_line.h"
#include "tools/rks/external_commands.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write that the commands report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  if (const int status = rks::RunExternalCommand(argc, argv); status >= 0) return status;
  return rks::RunCommandLine(argc, argv,
                             {rks::AddInfoCommand, rks::AddCheckCommand, rks::AddTraceCommand,
                              rks::AddDebugCommand, rks::AddExternalCommands});
}
