// The pack manifest: a JSON file naming what goes into a scenario. Paths in it are relative to
// the manifest's folder. The format is described in tools/authoring/MANIFEST.md.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/authoring/png_file.h"

namespace rks {

struct ManifestPalette {
  std::string name;                   // optional, for pictures to name
  int first = 0;                      // palette index of the first colour
  std::string file;                   // a PNG (its palette) or a .gpl
  std::vector<RgbColour> colours;     // inline colours
  std::vector<std::string> quantise;  // images to quantise the colours from
  std::optional<int> count;           // how many colours to take (quantise: how many to make)
  int offset = 0;                     // the first colour taken from the file
  bool compensateRed = false;         // store red - 1 so the colours show as given
};

struct ManifestPicture {
  std::string file;
  // The palette (by name or number) whose colours the image is mapped onto; without one, the
  // file must be an indexed PNG and its indices are used as they are.
  std::variant<std::monostate, std::string, int> palette;
  float dither = 0.0f;
  // Where the image's top-left pixel lies in the picture: the picture begins with this many
  // transparent columns and rows (extract records the crop of a picture here).
  int x = 0, y = 0;
};

enum class SoundEncoding { kAdpcm, kPcm };

struct ManifestSound {
  std::string file;
  SoundEncoding encoding = SoundEncoding::kAdpcm;
  int rate = 16540;  // the rate the sound is meant to play at
  double gain = 1.0;
};

struct Manifest {
  std::string folder;  // the manifest's folder; paths below are resolved
  std::string script;
  std::string comment;
  std::vector<ManifestPalette> palettes;
  std::vector<ManifestPicture> pictures;
  std::vector<ManifestSound> sounds;
};

// Reads and checks the manifest; paths come back resolved against its folder. On failure the
// message says where in the manifest the problem is (for example `pictures[2].palette: ...`).
bool ReadManifest(const std::string& path, Manifest& manifest, std::string& error);

}  // namespace rks
