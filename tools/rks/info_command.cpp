// `rks info FILE.rks`: loads a scenario on the virtual platform and describes what it holds.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_format.h"
#include "player/scenario_loader.h"
#include "tools/rks/commands.h"

namespace rks {

namespace {

const char* KindName(rkora::SectionEntry::Kind kind) {
  switch (kind) {
    case rkora::SectionEntry::Kind::kImageBank:
      return "image bank";
    case rkora::SectionEntry::Kind::kSoundBank:
      return "sound bank";
    case rkora::SectionEntry::Kind::kIgnored:
      break;
  }
  return "ignored";
}

void PrintSections(const rkora::ScenarioReport& report) {
  std::printf("  %-16s %zu\n", "sections", report.sections.size());
  int width = 0;
  for (const rkora::SectionEntry& e : report.sections) {
    width = std::max(width, static_cast<int>(e.line.size()));
  }
  for (const rkora::SectionEntry& e : report.sections) {
    if (e.kind == rkora::SectionEntry::Kind::kIgnored) {
      std::printf("    %-*s  %s", width, e.line.c_str(), KindName(e.kind));
    } else {
      const auto offset = static_cast<unsigned long long>(e.offset);
      std::printf("    %-*s  %-10s  ", width, e.line.c_str(), KindName(e.kind));
      if (!e.sizeRead) {
        std::printf("offset %llu, the file ends before its size", offset);
      } else {
        std::printf(
            "offset %llu, size %u%s", offset, e.size,
            e.size == rkora::scenario_format::kSectionToEnd ? " (to the end of the file)" : "");
      }
    }
    std::printf("\n");
  }
}

void PrintBanks(const rkora::Player& player) {
  std::printf("  %-16s %d\n", "pictures", player.pictureCount);
  for (int i = 0; i < player.pictureCount; ++i) {
    const rkora::Picture* p = player.pictures[i].get();
    if (p == nullptr) {
      std::printf("    %4d  (not loaded)\n", i);
      continue;
    }
    std::printf("    %4d  %8zu bytes\n", i, p->size());
  }
  std::printf("  %-16s %d\n", "palettes", player.paletteCount);
  for (int i = 0; i < player.paletteCount; ++i) {
    const rkora::PaletteData* p = player.palettes[i].get();
    if (p == nullptr) {
      std::printf("    %4d  (not loaded)\n", i);
      continue;
    }
    std::printf("    %4d  first index %3d, %3d colours\n", i, p->firstIndex, p->colourCount);
  }
  std::printf("  %-16s %d\n", "sounds", player.soundCount);
  for (int i = 0; i < player.soundCount; ++i) {
    const rkora::SoundClip* s = player.sounds[i].get();
    if (s == nullptr) {
      std::printf("    %4d  (not loaded: no memory)\n", i);
      continue;
    }
    std::printf("    %4d  %8u bytes of PCM\n", i, s->byteLength);
  }
}

// What the load repaired, one note a line; nothing after a clean load.
void PrintLoadReport(const rkora::LoadReport& report) {
  if (report.empty()) return;
  std::printf("  %-16s %zu\n", "load report", report.notes.size());
  for (const rkora::LoadNote& note : report.notes) {
    std::printf("    %s\n", rkora::DescribeLoadNote(note).c_str());
  }
}

int Describe(const std::string& path) {
  rkora::VirtualClock clock;
  rkora::VirtualWaveDevice wave(clock);
  rkora::RecordingMessages messages;
  rkora::Host host;
  host.clock = &clock;
  host.messages = &messages;
  host.wave = &wave;
  rkora::Player player(host, 0);
  rkora::ScenarioReport report;
  if (!rkora::LoadScenario(player, path, &report)) {
    std::fprintf(stderr, "rks info: %s: the scenario did not load\n", path.c_str());
    for (const auto& [text, caption] : messages.shown) {
      std::fprintf(stderr, "  %s: %s\n", caption.c_str(), text.c_str());
    }
    return 1;
  }
  std::printf("%s\n", path.c_str());
  std::printf("  %-16s %d %d\n", "header numbers", report.headerNumbers[0],
              report.headerNumbers[1]);
  std::printf("  %-16s %u bytes, body at offset %u\n", "script", player.scriptLength,
              player.scriptBody);
  PrintSections(report);
  PrintBanks(player);
  PrintLoadReport(player.loadReport);
  return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand(
      "info",
      "Load a scenario and list its header, section list, pictures, palettes, sounds and what the "
      "load repaired");
  auto path = std::make_shared<std::string>();
  cmd->add_option("file", *path, "The scenario file (.rks)")->required();
  cmd->callback([&status, path] { status = Describe(*path); });
}

}  // namespace rks
