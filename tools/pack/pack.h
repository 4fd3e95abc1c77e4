// `rks pack`: a scenario file from a manifest, its script text, pictures, palettes and sounds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/encode/adpcm_encoder.h"
#include "tools/pack/manifest.h"

namespace rks {

struct PackOptions {
  int adpcmSearchWidth = kDefaultAdpcmSearchWidth;
};

struct PackedPicture {
  std::string file;
  int32_t width = 0, height = 0;
  size_t bytes = 0;      // picture data as stored
  size_t zlibBytes = 0;  // zlib level 9 of the same width x height pixel indices
  bool reused = false;   // the stored record, as extract kept it (no size or zlib figure)
};

struct PackedSound {
  std::string file;
  SoundEncoding encoding = SoundEncoding::kAdpcm;
  size_t samples = 0;
  int rate = 0;
  size_t bytes = 0;
  double snrDb = 0;       // of what the player decodes, against the resampled signal
  bool reused = false;    // the stored record, as extract kept it (no SNR figure)
  std::string converted;  // the file's samples when they were not 8 or 16-bit PCM ("24-bit PCM")
};

struct PackReport {
  std::vector<PackedPicture> pictures;
  std::vector<PackedSound> sounds;
  size_t paletteCount = 0;
  size_t fileBytes = 0;
  // What may not come out as meant, though it packs: each names the manifest entry.
  std::vector<std::string> warnings;
};

// Builds the scenario and writes it to outPath. Returns true, or false with a message that names
// the file (or the manifest entry) and what is wrong with it.
bool PackScenario(const std::string& manifestPath, const std::string& outPath,
                  const PackOptions& options, PackReport& report, std::string& error);

// The scenario's bytes from a manifest already read from manifestPath (which the messages name),
// without writing them anywhere.
bool BuildScenario(const Manifest& manifest, const std::string& manifestPath,
                   const PackOptions& options, PackReport& report, std::vector<uint8_t>& file,
                   std::string& error);

// zlib at level 9, the yardstick of the picture encoder.
size_t ZlibSize(const std::vector<uint8_t>& bytes);

}  // namespace rks
