#include "tools/rks/external_commands.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/rks/commands.h"

namespace rks {

namespace {

struct ExternalCommand {
  std::string_view name;     // the subcommand
  std::string_view program;  // the program that runs it
  const char* summary;       // its line in `rks --help`
};

constexpr std::array<ExternalCommand, 4> kExternalCommands{{
    {"render", "rks-render", kRenderSummary},
    {"extract", "rks-extract", kExtractSummary},
    {"pack", "rks-pack", kPackSummary},
    {"gallery", "rks-gallery", kGallerySummary},
}};

// The folder of the running rks, from the kernel rather than argv[0], which a shell may have
// found on PATH or which may name a link.
std::filesystem::path OwnFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// The program beside rks (a build tree) or in the installed libexec folder; empty if neither.
std::filesystem::path FindProgram(std::string_view program) {
  const std::filesystem::path folder = OwnFolder();
  if (folder.empty()) return {};
  for (const std::filesystem::path& candidate :
       {folder / program, folder / RKS_LIBEXEC_FROM_BIN / program}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

void AddExternalCommands(CLI::App& app, int& status) {
  (void)status;
  for (const ExternalCommand& command : kExternalCommands) {
    // Its options are the program's own: `rks render --help` is answered by rks-render.
    app.add_subcommand(std::string(command.name), command.summary)->allow_extras();
  }
}

int RunExternalCommand(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string_view name = argv[1];
  for (const ExternalCommand& command : kExternalCommands) {
    if (command.name != name) continue;
    const std::filesystem::path program = FindProgram(command.program);
    if (program.empty()) {
      std::fprintf(stderr,
                   "rks %s: cannot find %.*s beside rks or in its libexec folder; is rkora fully "
                   "installed?\n",
                   argv[1], static_cast<int>(command.program.size()), command.program.data());
      return 2;
    }
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "rks %s: cannot run %s: %s\n", argv[1], program.c_str(),
                 std::strerror(errno));
    return 2;
  }
  return -1;
}

}  // namespace rks
