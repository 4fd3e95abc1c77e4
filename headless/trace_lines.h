// The lines of a trace as JSON values, one function per kind of line. Every trace writer (the
// native one, which hashes frames on worker threads, and the WebAssembly build's) builds its
// lines here, so that they print the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "player/player.h"

namespace rkora::headless {

using TraceJson = nlohmann::ordered_json;
// Lower-case hex SHA-256 of `size` bytes at `data`.
using HexDigest = std::string (*)(const uint8_t* data, size_t size);

TraceJson LoadLine(const rkora::Player& player, bool ok,
                   const std::vector<std::pair<std::string, std::string>>& messages,
                   HexDigest digest);
// "frame" is null: the writer sets the frame buffer's hash when it has it.
TraceJson PresentLine(uint32_t t, const rkora::Player& player, const std::string& coloursHash);
// The same line as the text PresentLine's dump() gives, made without building the JSON value (a
// trace writes thousands of them), its frame hash left out: the 64 hex digits of the hash go at
// `frameAt`. `coloursHash` is hex, which JSON writes as it is.
struct PresentText {
  std::string text;
  size_t frameAt = 0;
};
PresentText PresentLineText(uint32_t t, const rkora::Player& player,
                            const std::string& coloursHash);
TraceJson SoundPlayLine(uint32_t t, int clip, bool loop);
TraceJson SoundStopLine(uint32_t t);
TraceJson SoundRateLine(uint32_t t, int32_t rate);
TraceJson SoundResetLine(uint32_t t);
TraceJson BeepLine(uint32_t t);
// "frame" is null, as in PresentLine.
TraceJson EndLine(uint32_t t, rkora::RunEnd reason, const rkora::Player& player, HexDigest digest);

// What the scenario's Player says about the run, each a line of text: the load report's notes
// (after a load that succeeded) and the run's diagnostics when it ended. They never change the
// lines of the trace; `--diagnostics` prints them on stderr.
struct TraceFindings {
  std::vector<std::string> load;
  std::vector<std::string> run;
};
void AddLoadFindings(const rkora::Player& player, TraceFindings& findings);
void AddRunFindings(const rkora::Player& player, TraceFindings& findings);
// "FILE: load: ..." for each load note, then "FILE:LINE:COLUMN: ..." for each diagnostic.
void PrintFindings(std::FILE* out, const std::string& file, const TraceFindings& findings);

// The hash of the colour table, computed again only when the colours changed.
class ColoursHash {
 public:
  const std::string& Of(const rkora::Player& player, HexDigest digest);

 private:
  std::array<uint8_t, 768> last_{};
  std::string hash_;
};

}  // namespace rkora::headless
