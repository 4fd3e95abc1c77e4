// Reads an arbitrary pack manifest and, when it is valid and names only the sample files beside
// it, packs it. The sample files (a script, an indexed PNG, a GIMP palette and a WAV) are made
// once in a fresh temporary folder. The manifest is parsed from memory, as if it stood in that
// folder, and the packed scenario stays in memory: only the sample files are read from disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "tools/encode/audio_file.h"
#include "tools/encode/png_file.h"
#include "tools/pack/manifest.h"
#include "tools/pack/pack.h"

namespace {

std::string folder;

void WriteText(const std::string& name, const std::string& text) {
  std::ofstream(folder + "/" + name, std::ios::binary) << text;
}

bool Inside(const std::string& path) {
  return path.rfind(folder + "/", 0) == 0 && path.find("/..") == std::string::npos;
}

bool OnlySampleFiles(const rks::Manifest& m) {
  if (!Inside(m.script)) return false;
  if (!m.recordFile.empty() && !Inside(m.recordFile)) return false;
  for (const auto& p : m.palettes) {
    if (!p.file.empty() && !Inside(p.file)) return false;
    for (const auto& q : p.quantise) {
      if (!Inside(q)) return false;
    }
  }
  for (const auto& p : m.pictures) {
    if (!Inside(p.file)) return false;
  }
  for (const auto& s : m.sounds) {
    if (!Inside(s.file)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The sample files are read by every input that packs, in a folder in memory where
  // there is one.
  folder = rkora::fuzz::MakeScratchFolder("rks-manifest-fuzz");
  WriteText("script.txt", "RKORA 1 0\r\n.\r\nf.nak\r\nf.pkn\r\n.\r\n.\r\npal0 d0 disp0 pcm0 \\");
  WriteText("pal.gpl", "GIMP Palette\nName: fuzz\nColumns: 4\n#\n  0   0   0 black\n255 0 0 red\n");
  std::string error;
  std::vector<uint8_t> indices(8 * 4);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 3);
  const std::vector<rks::RgbColour> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
  if (!rks::WriteIndexedPng(folder + "/pic.png", 8, 4, indices, palette, {0}, error)) std::abort();
  std::vector<uint8_t> wave(400);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<uint8_t>(128 + (i % 40) - 20);
  if (!rks::WriteUnsigned8Wav(folder + "/snd.wav", wave, 16540, error)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static const std::string manifestPath = folder + "/manifest.json";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A manifest may name itself as one of its files (its script, a picture, the record file...):
  // for the inputs that mention its name, it is written beside the sample files for the time of
  // the input, as a manifest on disk would be.
  const bool namesItself = text.find("manifest.json") != std::string_view::npos;
  if (namesItself) std::ofstream(manifestPath, std::ios::binary) << text;
  rks::Manifest manifest;
  std::string error;
  if (rks::ParseManifest(text, manifestPath, manifest, error) && OnlySampleFiles(manifest)) {
    rks::PackOptions options;
    options.adpcmSearchWidth = 1;
    rks::PackReport report;
    std::vector<uint8_t> scenario;
    rks::BuildScenario(manifest, manifestPath, options, report, scenario, error);
  }
  if (namesItself) std::remove(manifestPath.c_str());
  return 0;
}
