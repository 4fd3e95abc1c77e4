// `rks check FILE.rks`: loads a scenario on the virtual platform and prints what the load
// repaired and what a static reading of the script finds, one finding a line.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "tools/check/script_check.h"
#include "tools/rks/commands.h"

namespace rks {

namespace {

// Exit statuses: nothing found, the file does not load, something found.
constexpr int kClean = 0;
constexpr int kNotLoaded = 1;
constexpr int kFound = 3;

int Check(const std::string& path) {
  rkora::VirtualClock clock;
  rkora::VirtualWaveDevice wave(clock);
  rkora::RecordingMessages messages;
  rkora::Host host;
  host.clock = &clock;
  host.messages = &messages;
  host.wave = &wave;
  rkora::Player player(host, 0);
  if (!rkora::LoadScenario(player, path)) {
    std::fprintf(stderr, "rks check: %s: the scenario did not load\n", path.c_str());
    for (const auto& [text, caption] : messages.shown) {
      std::fprintf(stderr, "  %s: %s\n", caption.c_str(), text.c_str());
    }
    return kNotLoaded;
  }
  for (const rkora::LoadNote& note : player.loadReport.notes) {
    std::printf("load: %s\n", rkora::DescribeLoadNote(note).c_str());
  }
  const std::vector<CheckFinding> findings = CheckScript(player);
  for (const CheckFinding& f : findings) {
    std::printf("%u:%u: %s\n", f.line, f.column, f.message.c_str());
  }
  return findings.empty() && player.loadReport.empty() ? kClean : kFound;
}

}  // namespace

void AddCheckCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand(
      "check",
      "Check a scenario for authors: what its load repairs and what its script gets wrong, as "
      "LINE:COLUMN: message (exit 0 clean, 3 findings, 1 not loadable)");
  auto path = std::make_shared<std::string>();
  cmd->add_option("file", *path, "The scenario file (.rks)")->required();
  cmd->callback([&status, path] { status = Check(*path); });
}

}  // namespace rks
