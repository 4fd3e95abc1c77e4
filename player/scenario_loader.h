// Loading a scenario file (.rks): header, script text, section list, banks, script body.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "player/section_list.h"

namespace rkora {

struct Player;
class ByteReader;
class PendingClips;

// Releases the previous scenario, reopens the wave device and loads the named file. True when
// the scenario is ready to run from scriptBody; false after a failure that has been reported
// through the host's message boxes.
bool LoadScenario(Player& player, const std::string& path);

// The same on an already opened source (nullptr stands for a file that could not be opened).
bool LoadScenarioFrom(Player& player, ByteReader* file);

// What a load saw of the file's framing, for tools that describe a scenario (`rks info`).
struct SectionEntry {
  using Kind = SectionKind;
  std::string line;  // the entry's line as written, without its line end
  Kind kind = Kind::kIgnored;
  bool sizeRead = false;  // banks: the 4-byte size field was there
  uint32_t size = 0;      // banks: the size field (0 means "to the end of the file")
  uint64_t offset = 0;    // banks: file offset of the size field
};

struct ScenarioReport {
  std::array<int32_t, 2> headerNumbers{};  // the two numbers after "RKORA"
  std::vector<SectionEntry> sections;      // the entries walked, in list order
};

// The same loads, also describing the framing in `report` (as far as the load came).
bool LoadScenario(Player& player, const std::string& path, ScenarioReport* report);
bool LoadScenarioFrom(Player& player, ByteReader* file, ScenarioReport* report);

// LoadScenarioFrom for a file in memory, read through a MemoryReader, that leaves the clips' data
// to `pending` (PendingClips::Fill): the rest of the load is the same.
bool LoadScenarioFrom(Player& player, ByteReader* file, PendingClips& pending);

}  // namespace rkora
