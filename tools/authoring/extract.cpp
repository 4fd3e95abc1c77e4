/*
 * Unpacks a scenario file into a folder: its script, a GIMP palette and a swatch image per
 * palette, a PNG per picture, a WAV per sound, and a JSON manifest that names them.
 * ExtractScenario loads the file into a Player, then reads it again as raw bytes, because
 * ReadStoredDetails works from the section positions the load reported. Palettes are handled
 * before pictures, since each one applied changes the colour model that WritePicture turns into
 * PNG colours. A failing step ends the run at once with a result code and a message.
 */
#include "tools/authoring/extract.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "codecs/colour_model.h"
#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "platform/frame_geometry.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "tools/authoring/audio_file.h"
#include "tools/authoring/gimp_palette.h"
#include "tools/authoring/png_file.h"
#include "tools/authoring/scenario_file.h"

namespace rks {
namespace {

constexpr int kPlayerRate = 16540;

// Numbered("palette", 3, 7, "gpl") gives "palette_007.gpl". The digits are a minimum width: a
// longer number is written in full.
std::string Numbered(const char* stem, int digits, size_t n, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%0*zu.%s", stem, digits, n, extension);
  return name;
}

// Low byte first: 0x34 0x12 gives 0x1234. Each char goes through uint8_t because a plain char may
// be signed, and a byte such as 0x80 would then spread ones into the high half. The caller makes
// sure that at + 1 is inside the string.
uint16_t U16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}
// The upper half is widened before the shift; as a uint16_t it would be promoted to int, where a
// set top bit does not fit.
uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(U16(b, at)) | (uint32_t(U16(b, at + 2)) << 16);
}

// What the loader does not keep: the script as stored, the image bank's comment and each
// sound's sample type. Read from the sections where the load found them; anything that does not
// add up is simply not known.
struct StoredDetails {
  std::string script;
  std::string comment;
  // One byte per sound record in file order, running on across sound banks; ExtractScenario looks
  // it up by the sound's index.
  std::vector<uint8_t> sampleTypes;
};

StoredDetails ReadStoredDetails(const std::string& bytes,
                                const std::vector<rkora::SectionEntry>& sections) {
  using Kind = rkora::SectionEntry::Kind;
  StoredDetails details;
  // The script length is the 16-bit value at bytes 8 and 9, so a shorter file has nothing to read.
  if (bytes.size() < 10) return details;
  const size_t scriptLength = U16(bytes, 8);
  details.script = bytes.substr(10, scriptLength);
  bool commentRead = false;
  for (const rkora::SectionEntry& section : sections) {
    if (section.kind == Kind::kIgnored || !section.sizeRead) continue;
    const size_t at = size_t(section.offset) + 4;
    if (at > bytes.size()) break;
    // A size of 0 means that the section runs to the end of the file. Otherwise the end is cut to
    // the file: content at 100 with size 50 in a file of 120 bytes ends at 120. The checks against
    // `end` below therefore also keep the reads inside `bytes`.
    const size_t end = section.size == 0
                           ? bytes.size()
                           : size_t(std::min<uint64_t>(at + section.size, bytes.size()));
    // The comment is a 16-bit length at byte 40 followed by its text at 42. The first image bank
    // with room for the length settles it, even when the text is empty; later banks are passed
    // over.
    if (section.kind == Kind::kImageBank && !commentRead && at + 42 <= end) {
      const size_t length = U16(bytes, at + 40);
      details.comment = bytes.substr(at + 42, std::min(length, end - (at + 42)));
      commentRead = true;
    } else if (section.kind == Kind::kSoundBank) {
      // Records start at byte 40, each a 23-byte header with the type in byte 0 and the data
      // length in bytes 19 to 22, followed by the data. A length of 100 moves r on by 123. A
      // length that points past the end stops the loop, with that record's type already kept.
      for (size_t r = at + 40; r + 23 <= end;) {
        details.sampleTypes.push_back(uint8_t(bytes[r]));
        r += 23 + size_t(U32(bytes, r + 19));
      }
    }
  }
  return details;
}

// The colours of the palette as stored, before any application.
std::vector<RgbColour> StoredColours(const rkora::PaletteData& p) {
  std::vector<RgbColour> colours;
  for (int i = 0; i < p.colourCount; ++i) {
    colours.push_back(
        {p.colours[size_t(3 * i)], p.colours[size_t(3 * i + 1)], p.colours[size_t(3 * i + 2)]});
  }
  return colours;
}

void ApplyCopy(const rkora::PaletteData& p, rkora::ColourModel& colours) {
  // Applying raises the stored reds; a copy keeps the scenario's palettes as loaded.
  rkora::PaletteData copy(uint16_t(p.firstIndex * 3), p.colourCount, p.colours.get());
  rkora::ApplyPalette(copy, colours);
}

// A 16 x 16 grid of 16-pixel cells, one cell per palette index; the indices the palette sets
// show its colours, the others are transparent.
bool WriteSwatch(const std::string& path, const rkora::PaletteData& p, std::string& error) {
  constexpr int kCell = 16;
  const std::vector<RgbColour> stored = StoredColours(p);
  std::vector<RgbColour> palette = stored;
  // Cells the palette does not set use the entry after the stored colours: with 16 colours that is
  // entry 16, added below as transparent black. With 256 colours there is no room for it.
  const uint8_t empty = uint8_t(std::min<size_t>(palette.size(), 255));
  std::vector<uint8_t> alpha(palette.size(), 255);
  if (palette.size() < 256) {
    palette.push_back({0, 0, 0});
    alpha.push_back(0);
  }
  std::vector<uint8_t> pixels(size_t(16 * kCell) * size_t(16 * kCell), empty);
  for (int i = 0; i < int(stored.size()); ++i) {
    const int index = p.firstIndex + i;
    if (index < 0 || index > 255) continue;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        // Index 18 lands in row 1, column 2, so its cell starts at x = 32, y = 16. The value
        // written is the colour's place in the PNG palette, which differs from the index when
        // firstIndex is not 0.
        pixels[size_t((index / 16 * kCell + y) * 16 * kCell + index % 16 * kCell + x)] = uint8_t(i);
      }
    }
  }
  return WriteIndexedPng(path, 16 * kCell, 16 * kCell, pixels, palette, alpha, error);
}

// Draws the picture alone and writes the pixels it determines, cropped to their bounding box.
// Drawing over two different backgrounds tells them apart: a pixel the picture leaves alone,
// or fills from pixels it left alone, comes out different.
bool WritePicture(const std::string& path, const rkora::Picture& picture,
                  const rkora::ColourModel& colours, int32_t& left, int32_t& top,
                  ExtractReport& report, std::string& error) {
  std::vector<uint8_t> over0(rkora::kFrameBytes, 0x00), over1(rkora::kFrameBytes, 0xFF);
  picture.Draw(0, over0.data());
  picture.Draw(0, over1.data());
  // Start values that the first determined pixel replaces; `right` stays at -1 if there is none.
  left = rkora::kFrameWidth, top = rkora::kFrameHeight;
  int32_t right = -1, bottom = -1;
  std::array<bool, 256> used{};
  for (int32_t y = 0; y < rkora::kFrameHeight; ++y) {
    for (int32_t x = 0; x < rkora::kFrameWidth; ++x) {
      const size_t p = size_t(y * rkora::kFrameWidth + x);
      if (over0[p] != over1[p]) continue;
      used[over0[p]] = true;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  std::vector<RgbColour> palette;
  for (int i = 0; i < 256; ++i)
    palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  if (right < 0) {
    // Nothing drawn: a single transparent pixel keeps the numbering.
    left = top = 0;
    return WriteIndexedPng(path, 1, 1, {0}, palette, {0}, error);
  }
  const int32_t width = right - left + 1, height = bottom - top + 1;
  bool transparent = false;
  std::vector<uint8_t> indices(size_t(width) * size_t(height));
  std::vector<uint8_t> opaque(indices.size());
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t p = size_t((top + y) * rkora::kFrameWidth + left + x);
      const size_t o = size_t(y) * size_t(width) + size_t(x);
      indices[o] = over0[p];
      // The box can enclose pixels the picture does not determine; their value in over0 is
      // meaningless until they get the transparent index below.
      opaque[o] = over0[p] == over1[p];
      transparent = transparent || !opaque[o];
    }
  }
  // An index is free if no determined pixel uses it, so it can become transparent without making a
  // hole in the picture.
  const auto free = std::find(used.begin(), used.end(), false);
  if (!transparent || free != used.end()) {
    std::vector<uint8_t> alpha(256, 255);
    if (transparent) {
      const uint8_t clear = uint8_t(free - used.begin());
      alpha[clear] = 0;
      for (size_t o = 0; o < indices.size(); ++o) {
        if (!opaque[o]) indices[o] = clear;
      }
    }
    return WriteIndexedPng(path, width, height, indices, palette, alpha, error);
  }
  // All 256 indices are in use and some pixels are transparent: no index is left to mark
  // them, so this one is written in true colour.
  std::vector<uint8_t> rgba;
  for (size_t o = 0; o < indices.size(); ++o) {
    const RgbColour& c = palette[indices[o]];
    rgba.insert(rgba.end(), {c.red, c.green, c.blue, uint8_t(opaque[o] ? 255 : 0)});
  }
  report.notes.push_back(path +
                         ": uses all 256 indices and has transparent pixels; written in "
                         "true colour");
  return WriteRgbaPng(path, width, height, rgba.data(), error);
}

}  // namespace

// On failure `error` says why, and files already written stay in the folder.
ExtractResult ExtractScenario(const std::string& file, const std::string& folder,
                              const ExtractOptions& options, ExtractReport& report,
                              std::string& error) {
  report = ExtractReport{};
  rkora::RecordingMessages messages;
  rkora::Host host;
  host.messages = &messages;
  rkora::Player player(host, 0);
  rkora::ScenarioReport framing;
  if (!rkora::LoadScenario(player, file, &framing)) {
    error = file + ":";
    for (const auto& [text, caption] : messages.shown) error += " " + text + " (" + caption + ")";
    return ExtractResult::kBadFile;
  }
  // The range is tested before the slot is looked up, and a slot without a palette is refused like
  // a number out of range.
  if (options.palette && (*options.palette < 0 || *options.palette >= player.paletteCount ||
                          player.palettes[size_t(*options.palette)] == nullptr)) {
    error = file + ": there is no palette " + std::to_string(*options.palette) + " (it has " +
            std::to_string(player.paletteCount) + ")";
    return ExtractResult::kBadArguments;
  }
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const StoredDetails stored = ReadStoredDetails(bytes, framing.sections);

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder + ": cannot create the folder: " + ec.message();
    return ExtractResult::kWriteFailed;
  }
  const std::filesystem::path dir(folder);
  std::string why;
  // `why` is captured by reference: call this after a writer has failed and filled it in.
  auto failed = [&](const std::string& name) {
    error = (dir / name).string() + ": " + why;
    return ExtractResult::kWriteFailed;
  };
  nlohmann::ordered_json manifest;
  manifest["script"] = "script.txt";
  if (!stored.comment.empty()) manifest["comment"] = stored.comment;
  if (!WriteFileAtomically((dir / "script.txt").string(),
                           std::vector<uint8_t>(stored.script.begin(), stored.script.end()), why)) {
    return failed("script.txt");
  }

  rkora::ColourModel colours = rkora::ColourModel::Initial();
  manifest["palettes"] = nlohmann::ordered_json::array();
  for (int i = 0; i < player.paletteCount; ++i) {
    const rkora::PaletteData* p = player.palettes[size_t(i)].get();
    if (p == nullptr) continue;
    const std::string gpl = Numbered("palette", 3, size_t(i), "gpl");
    const std::string swatch = Numbered("palette", 3, size_t(i), "png");
    if (!WriteGimpPalette((dir / gpl).string(), "palette " + std::to_string(i), StoredColours(*p),
                          p->firstIndex, why)) {
      return failed(gpl);
    }
    if (!WriteSwatch((dir / swatch).string(), *p, why)) return failed(swatch);
    manifest["palettes"].push_back({{"file", gpl}, {"first", p->firstIndex}});
    // Without a chosen palette, all are applied in turn, one on top of another; with one, the
    // pictures get its colours over the initial model alone.
    if (!options.palette || *options.palette == i) ApplyCopy(*p, colours);
    ++report.palettes;
  }

  manifest["pictures"] = nlohmann::ordered_json::array();
  for (int i = 0; i < player.pictureCount; ++i) {
    const rkora::Picture* picture = player.pictures[size_t(i)].get();
    if (picture == nullptr) continue;
    const std::string name = Numbered("picture", 4, size_t(i), "png");
    int32_t left = 0, top = 0;
    if (!WritePicture((dir / name).string(), *picture, colours, left, top, report, why)) {
      return failed(name);
    }
    if (left == 0 && top == 0) {
      manifest["pictures"].push_back(name);
    } else {
      manifest["pictures"].push_back({{"file", name}, {"at", {left, top}}});
    }
    ++report.pictures;
  }

  manifest["sounds"] = nlohmann::ordered_json::array();
  for (int i = 0; i < player.soundCount; ++i) {
    const rkora::SoundClip* clip = player.sounds[size_t(i)].get();
    if (clip == nullptr) continue;
    const std::string name = Numbered("sound", 3, size_t(i), "wav");
    const std::vector<uint8_t> samples(clip->samples.get(), clip->samples.get() + clip->byteLength);
    if (!WriteUnsigned8Wav((dir / name).string(), samples, kPlayerRate, why)) return failed(name);
    // Types 1 and 3 are marked ADPCM, and so is a sound whose type was not found.
    const bool adpcm = size_t(i) >= stored.sampleTypes.size() ||
                       stored.sampleTypes[size_t(i)] == 1 || stored.sampleTypes[size_t(i)] == 3;
    manifest["sounds"].push_back({{"file", name}, {"encoding", adpcm ? "adpcm" : "pcm"}});
    ++report.sounds;
  }

  const std::string text = manifest.dump(2) + "\n";
  // Written last: every earlier failure has returned by now, so a new manifest.json appears only
  // after the files it names.
  if (!WriteFileAtomically((dir / "manifest.json").string(),
                           std::vector<uint8_t>(text.begin(), text.end()), why)) {
    return failed("manifest.json");
  }
  return ExtractResult::kDone;
}

}  // namespace rks
