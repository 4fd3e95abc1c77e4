// `rks info FILE.rks...`: loads each scenario on the virtual platform and describes what it holds.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_format.h"
#include "player/scenario_loader.h"
#include "tools/rks/commands.h"
#include "tools/rks/scenario_input.h"
#include "tools/rks/standard_output.h"

namespace rks {

namespace {

// Used by both the text and the JSON output, so a changed word changes both. Ignored sections
// leave the switch and share the final return, which also covers a value with no case.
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

// Goes through the sections twice: first to find the longest line, then to print each one padded
// to that width. With lines of 5 and 12 characters both take 12 columns, so the kinds line up.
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
      // The cast makes the argument match %llu whatever integer type the offset has.
      const auto offset = static_cast<unsigned long long>(e.offset);
      std::printf("    %-*s  %-10s  ", width, e.line.c_str(), KindName(e.kind));
      // `size` means something only when sizeRead is set, so it is tested before the value is
      // used.
      if (!e.sizeRead) {
        std::printf("offset %llu, the file ends before its size", offset);
      } else {
        // One size value is a marker for "up to the end of the file" and not a length; the number
        // is still printed, with a remark after it.
        std::printf(
            "offset %llu, size %u%s", offset, e.size,
            e.size == rkora::scenario_format::kSectionToEnd ? " (to the end of the file)" : "");
      }
    }
    // Ends the line for all three forms above, none of which prints its own newline.
    std::printf("\n");
  }
}

// The counts cover slots, not loaded items: a slot may hold a null pointer. Such a slot is still
// printed, under its own number, so the numbers shown stay the indices into the player's arrays.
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

// The same description as one JSON object.
nlohmann::json DescribeJson(const std::string& path, const rkora::Player& player,
                            const rkora::ScenarioReport& report) {
  nlohmann::json sections = nlohmann::json::array();
  for (const rkora::SectionEntry& e : report.sections) {
    nlohmann::json entry = {{"line", e.line}, {"kind", KindName(e.kind)}};
    // An ignored section has no "offset" or "size", and one cut off before its size has only
    // "offset". A size that means "to the end of the file" is written as the plain number, without
    // the remark of the text output.
    if (e.kind != rkora::SectionEntry::Kind::kIgnored) {
      entry["offset"] = e.offset;
      if (e.sizeRead) entry["size"] = e.size;
    }
    sections.push_back(std::move(entry));
  }
  nlohmann::json pictures = nlohmann::json::array(), palettes = nlohmann::json::array(),
                 sounds = nlohmann::json::array(), notes = nlohmann::json::array();
  // A slot that did not load becomes null instead of being skipped, so that position in the array
  // stays the picture's number: with picture 1 missing, the array reads object, null, object.
  // Palettes and sounds below do the same.
  for (int i = 0; i < player.pictureCount; ++i) {
    const rkora::Picture* p = player.pictures[i].get();
    // Both arms are spelled out as nlohmann::json because ?: needs a common type, which nullptr
    // and a braced list do not have.
    pictures.push_back(p == nullptr ? nlohmann::json(nullptr)
                                    : nlohmann::json{{"bytes", p->size()}});
  }
  for (int i = 0; i < player.paletteCount; ++i) {
    const rkora::PaletteData* p = player.palettes[i].get();
    palettes.push_back(
        p == nullptr ? nlohmann::json(nullptr)
                     : nlohmann::json{{"firstIndex", p->firstIndex}, {"colours", p->colourCount}});
  }
  for (int i = 0; i < player.soundCount; ++i) {
    const rkora::SoundClip* s = player.sounds[i].get();
    sounds.push_back(s == nullptr ? nlohmann::json(nullptr)
                                  : nlohmann::json{{"pcmBytes", s->byteLength}});
  }
  for (const rkora::LoadNote& note : player.loadReport.notes) {
    notes.push_back(rkora::DescribeLoadNote(note));
  }
  // The JSON library turns a braced list into an object when each element is a pair that starts
  // with a string; an element of another shape would make the whole list an array.
  return {{"file", path},
          {"headerNumbers", report.headerNumbers},
          {"script", {{"bytes", player.scriptLength}, {"body", player.scriptBody}}},
          {"sections", sections},
          {"pictures", pictures},
          {"palettes", palettes},
          {"sounds", sounds},
          {"loadReport", notes}};
}

struct InfoArguments {
  std::vector<std::string> files;
  bool json = false;
  bool quiet = false;
  bool verbose = false;
};

// Loads one file into a player of its own and prints it, or appends it to `described` with --json.
// Returns 0 or 1. A file that fails adds nothing to `described`; its name appears only on stderr.
int Describe(const InfoArguments& args, const std::string& path, nlohmann::json& described) {
  ScenarioInput input;
  std::string error;
  if (!input.Prepare(path, error)) {
    std::fprintf(stderr, "rks info: %s\n", error.c_str());
    return 1;
  }
  // The host holds plain pointers to these locals, and the wave device is built on the clock. They
  // are declared before the player so that they are destroyed after it.
  rkora::VirtualClock clock;
  rkora::VirtualWaveDevice wave(clock);
  rkora::RecordingMessages messages;
  rkora::Host host;
  host.clock = &clock;
  host.messages = &messages;
  host.wave = &wave;
  rkora::Player player(host, 0);
  rkora::ScenarioReport report;
  const std::unique_ptr<rkora::ByteReader> reader = input.Open();
  if (!rkora::LoadScenarioFrom(player, reader.get(), &report)) {
    std::fprintf(stderr, "rks info: %s: the scenario did not load\n", path.c_str());
    // The loader's messages were recorded instead of shown, so they are passed on here, where they
    // explain the failure.
    for (const auto& [text, caption] : messages.shown) {
      std::fprintf(stderr, "  %s: %s\n", caption.c_str(), text.c_str());
    }
    return 1;
  }
  if (args.verbose) {
    std::fprintf(stderr, "rks info: %s: loaded, %zu load notes\n", path.c_str(),
                 player.loadReport.notes.size());
  }
  // Tested only after the load, because the exit status of --quiet has to say whether the file
  // loads. The --verbose line above is on stderr and appears even so.
  if (args.quiet) return 0;
  if (args.json) {
    described.push_back(DescribeJson(path, player, report));
    return 0;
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

int DescribeAll(const InfoArguments& args) {
  int status = 0;
  nlohmann::json described = nlohmann::json::array();
  for (const std::string& path : args.files) {
    // A failure is remembered but does not stop the loop, and a later success does not reset the
    // status.
    if (Describe(args, path, described) != 0) status = 1;
  }
  // Printed once, after the last file, so that stdout holds a single document. If no file loaded,
  // "files" is an empty array.
  if (args.json && !args.quiet) {
    std::printf("%s\n", nlohmann::json{{"files", described}}.dump(2).c_str());
  }
  return FinishStandardOutput("info", status);
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& status) {
  CLI::App* cmd = app.add_subcommand(
      "info",
      "Load scenarios and list their header, section list, pictures, palettes, sounds and what "
      "the load repaired");
  // Owned jointly with the callback, since the parse fills it and runs the callback after this
  // function has returned.
  auto args = std::make_shared<InfoArguments>();
  cmd->add_option("files", args->files, "The scenario files (.rks); - reads standard input")
      ->required();
  cmd->add_flag("--json", args->json, "Print the descriptions as one JSON document");
  cmd->add_flag("-q,--quiet", args->quiet, "Print nothing: the exit status says whether all load");
  cmd->add_flag("-v,--verbose", args->verbose, "Also say on stderr what loaded");
  cmd->callback([&status, args] { status = DescribeAll(*args); });
}

}  // namespace rks
