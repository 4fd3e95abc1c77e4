/*
 * Builds a scenario file from a manifest: PackScenario drives the work and the helpers each turn
 * one kind of input into the form that is stored. The script comes first, because its section list
 * decides which banks the file has to hold. Palettes are resolved next, since pictures may be
 * mapped onto their colours, then pictures and sounds are encoded and the banks are built in the
 * order of the section list. A failing step returns false with a message in `error`, and the
 * output is written last, after every input has been read and encoded. Sizes and sound quality are
 * gathered in the report along the way.
 */
#include "tools/authoring/pack.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "codecs/adpcm.h"
#include "player/section_list.h"
#include "tools/authoring/audio_file.h"
#include "tools/authoring/colour_mapping.h"
#include "tools/authoring/gimp_palette.h"
#include "tools/authoring/picture_encoder.h"
#include "tools/authoring/scenario_file.h"

namespace rks {
namespace {

// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Why a script's head is not one the loader accepts.
std::string SectionListProblem(rkora::SectionList::Outcome outcome) {
  using Outcome = rkora::SectionList::Outcome;
  // There is no default case; kRead breaks out to the empty string at the end, as there is no
  // problem to describe.
  switch (outcome) {
    case Outcome::kRead:
      break;
    case Outcome::kNoMagic:
      return "the script does not begin with \"RKORA\"";
    case Outcome::kNoListHeader:
      return "the script has no section list (no line that begins with '.'; lines must end with "
             "CR LF)";
    case Outcome::kListHeaderUnended:
      return "the section list does not end";
    case Outcome::kListUnclosed:
      return "the section list does not end with a line \".\"";
    case Outcome::kNoClosingLines:
      return "the section list is not followed by its two closing lines \".\"";
  }
  return "";
}

// Reads in binary mode, so line ends arrive exactly as stored and WithCrLf can tell LF from CR LF.
// The message already names the path, so the caller returns it unchanged.
bool ReadBytes(const std::string& path, std::string& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  // A read error throws from the stream buffer: a folder, for one, opens like a file but
  // cannot be read.
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    error = path + ": cannot read";
    return false;
  }
  return true;
}

// Scripts are stored with CR LF line ends; a text file with bare LF ends gets CRs added.
std::string WithCrLf(const std::string& text) {
  std::string out;
  // Room for one added CR per 16 characters; this is just a guess to save reallocations, and the
  // string still grows if there are more.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // An LF that already follows a CR is left alone, so "a\nb\r\n" becomes "a\r\nb\r\n". The test
    // for i == 0 keeps a leading LF from reading before the start of the text.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

struct ResolvedPalette {
  std::vector<RgbColour> colours;  // as intended, before any red compensation
  int first = 0;
};

// Takes the colours from the first source present: the file, then the inline colours, then the
// images to quantise. `out` is filled only on success.
bool ResolvePaletteColours(const ManifestPalette& entry, const std::string& where,
                           ResolvedPalette& out, std::string& error) {
  std::vector<RgbColour> colours;
  std::string why;
  if (!entry.file.empty()) {
    // The extension is compared in lower case, so ".GPL" works too; a file with any other
    // extension is read as a PNG.
    if (Lower(std::filesystem::path(entry.file).extension().string()) == ".gpl") {
      if (!ReadGimpPalette(entry.file, colours, why)) {
        error = entry.file + ": " + why;
        return false;
      }
    } else {
      PngImage png;
      if (!ReadPng(entry.file, png, why)) {
        error = entry.file + ": " + why;
        return false;
      }
      if (!png.indexed) {
        error = entry.file + ": has no palette to take (not an indexed PNG)";
        return false;
      }
      colours = png.palette;
    }
  } else if (!entry.colours.empty()) {
    colours = entry.colours;
  } else {
    // Sized up front and never grown, so the pointers collected below stay valid until the colours
    // are made.
    std::vector<PngImage> images(entry.quantise.size());
    std::vector<const PngImage*> pointers;
    for (size_t i = 0; i < images.size(); ++i) {
      if (!ReadPng(entry.quantise[i], images[i], why)) {
        error = entry.quantise[i] + ": " + why;
        return false;
      }
      pointers.push_back(&images[i]);
    }
    if (!QuantiseColours(pointers, *entry.count, colours, why)) {
      error = where + ": " + why;
      return false;
    }
  }
  if (!entry.quantise.empty()) {
    // Quantising gives at most `count` colours; they are used as they come.
  } else {
    // Offset and count cut a slice: from 16 colours, offset 4 and count 8 drop the first four,
    // leave twelve and keep eight, which are source colours 4 to 11. A negative offset becomes a
    // huge size_t and is refused here. An offset equal to the number of colours passes but leaves
    // none, which the size check further down refuses.
    if (size_t(entry.offset) > colours.size()) {
      error = where + ": offset " + std::to_string(entry.offset) + " is past the " +
              std::to_string(colours.size()) + " colours there are";
      return false;
    }
    colours.erase(colours.begin(), colours.begin() + entry.offset);
    if (entry.count) {
      if (size_t(*entry.count) > colours.size()) {
        error = where + ": asks for " + std::to_string(*entry.count) + " colours but only " +
                std::to_string(colours.size()) + " are there";
        return false;
      }
      colours.resize(size_t(*entry.count));
    }
  }
  // Also catches what the slice can leave behind, such as a count of 0.
  if (colours.empty() || colours.size() > 256) {
    error = where + ": a palette holds 1 to 256 colours, not " + std::to_string(colours.size());
    return false;
  }
  // The last index used is first + size - 1, so 16 colours from index 240 just fit (240 to 255)
  // and 17 do not.
  if (entry.first + int(colours.size()) > 256) {
    error = where + ": " + std::to_string(colours.size()) + " colours from index " +
            std::to_string(entry.first) + " run past index 255";
    return false;
  }
  out.colours = std::move(colours);
  out.first = entry.first;
  return true;
}

// Flattens the colours to red, green, blue bytes. With compensation a red of 200 is stored as 199,
// while 0 stays 0, because 0 - 1 would wrap to 255 in a byte. The adjustment is made in the record
// alone; `palette` keeps the intended colours for mapping pictures.
PaletteRecord ToRecord(const ResolvedPalette& palette, bool compensateRed) {
  PaletteRecord record;
  record.firstIndex = palette.first;
  for (const RgbColour& c : palette.colours) {
    // The player raises each stored red by one as it applies a palette (255 becomes 254);
    // storing one less shows the colour as given the first time.
    const uint8_t red = compensateRed ? (c.red == 0 ? 0 : uint8_t(c.red - 1)) : c.red;
    record.colours.insert(record.colours.end(), {red, c.green, c.blue});
  }
  return record;
}

// Expands an indexed image to four bytes per pixel; a true-colour one is returned as it is. The
// alpha list may be shorter than the palette, and indices past its end count as fully opaque. An
// index past the palette gets a default RgbColour instead of reading out of range.
std::vector<uint8_t> ToRgba(const PngImage& png) {
  if (!png.indexed) return png.rgba;
  std::vector<uint8_t> rgba;
  rgba.reserve(png.indices.size() * 4);
  for (uint8_t index : png.indices) {
    const RgbColour c = index < png.palette.size() ? png.palette[index] : RgbColour{};
    const uint8_t alpha = index < png.paletteAlpha.size() ? png.paletteAlpha[index] : 255;
    rgba.insert(rgba.end(), {c.red, c.green, c.blue, alpha});
  }
  return rgba;
}

// Loads the image without its offset. Messages begin either with the file's path or with `where`;
// PackScenario looks at that start to decide whether to put the manifest's path in front, so a new
// message should keep to one of the two.
bool LoadPixels(const ManifestPicture& entry, const std::string& where,
                const std::vector<ResolvedPalette>& palettes,
                const std::map<std::string, size_t>& names, IndexedImage& image,
                std::string& error) {
  PngImage png;
  std::string why;
  if (!ReadPng(entry.file, png, why)) {
    error = entry.file + ": " + why;
    return false;
  }
  // The offset counts towards the size, since it becomes transparent margin: an image 600 pixels
  // wide at x = 50 needs 650 columns and is refused.
  if (entry.x + png.width > kMaxPictureWidth || entry.y + png.height > kMaxPictureHeight) {
    error = entry.file + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
            " pixels" +
            (entry.x || entry.y
                 ? " at (" + std::to_string(entry.x) + ", " + std::to_string(entry.y) + ")"
                 : std::string()) +
            "; a picture is at most 640 x 600";
    return false;
  }
  // Without a palette the PNG's indices are copied unchanged. Its own colours are not compared
  // with any palette of the manifest.
  if (std::holds_alternative<std::monostate>(entry.palette)) {
    if (!png.indexed) {
      error = entry.file + ": a true-colour picture needs \"palette\" (" + where +
              ") naming the palette to map its colours onto";
      return false;
    }
    image = IndexedImage(png.width, png.height);
    for (size_t i = 0; i < png.indices.size(); ++i) {
      const uint8_t index = png.indices[i];
      image.pixels[i] = index;
      // A picture pixel is either written or skipped, so alpha is cut at the middle: 128 and up is
      // opaque, 127 and below is transparent.
      const uint8_t alpha = index < png.paletteAlpha.size() ? png.paletteAlpha[index] : 255;
      image.opaque[i] = alpha >= 128 ? 1 : 0;
    }
    return true;
  }
  size_t paletteIndex = 0;
  if (const std::string* name = std::get_if<std::string>(&entry.palette)) {
    const auto found = names.find(*name);
    if (found == names.end()) {
      error = where + ".palette: no palette is named \"" + *name + "\"";
      return false;
    }
    paletteIndex = found->second;
  } else {
    // A negative number becomes a huge size_t, so the one range check below refuses it as well.
    paletteIndex = size_t(std::get<int>(entry.palette));
    if (paletteIndex >= palettes.size()) {
      error = where + ".palette: there is no palette " + std::to_string(paletteIndex);
      return false;
    }
  }
  const ResolvedPalette& palette = palettes[paletteIndex];
  // Matching uses the intended colours, not the red-compensated ones in the PaletteRecord, so the
  // nearest match is judged by what is meant to show.
  const PaletteTarget target{palette.colours, palette.first};
  if (!MapToPalette(ToRgba(png), png.width, png.height, target, entry.dither, image, why)) {
    error = entry.file + ": " + why;
    return false;
  }
  return true;
}

bool LoadPicture(const ManifestPicture& entry, const std::string& where,
                 const std::vector<ResolvedPalette>& palettes,
                 const std::map<std::string, size_t>& names, IndexedImage& image,
                 std::string& error) {
  IndexedImage pixels;
  if (!LoadPixels(entry, where, palettes, names, pixels, error)) return false;
  if (entry.x == 0 && entry.y == 0) {
    image = std::move(pixels);
    return true;
  }
  // The picture grows by the offset: a 100 x 50 image at (20, 10) gives 120 x 60, and its pixel
  // (0, 0) lands on (20, 10).
  image = IndexedImage(entry.x + pixels.width, entry.y + pixels.height);
  // Everything starts out transparent; the loop then copies just the opaque pixels, so the margin
  // and the image's own holes are skipped by the encoder.
  std::fill(image.opaque.begin(), image.opaque.end(), 0);
  for (int32_t y = 0; y < pixels.height; ++y) {
    for (int32_t x = 0; x < pixels.width; ++x) {
      if (pixels.IsOpaque(x, y)) image.Set(entry.x + x, entry.y + y, pixels.At(x, y));
    }
  }
  return true;
}

bool LoadSound(const ManifestSound& entry, const PackOptions& options, SoundRecord& record,
               PackedSound& stat, std::string& error) {
  std::vector<float> samples;
  AudioInfo info;
  std::string why;
  if (!ReadAudio(entry.file, entry.rate, samples, info, why)) {
    error = entry.file + ": " + why;
    return false;
  }
  // Clips after the gain: a sample of 0.7 with gain 2.0 would be 1.4 and becomes 1.0. As the
  // clipped samples are also the reference for snrDb, the figure measures loss from encoding and
  // not from clipping.
  for (float& s : samples) s = std::clamp(float(s * entry.gain), -1.0f, 1.0f);
  stat = PackedSound{entry.file, entry.encoding, samples.size(), entry.rate, 0, 0};
  if (entry.encoding == SoundEncoding::kAdpcm) {
    record.sampleType = kAdpcmSampleType;
    record.data = EncodeAdpcm(samples, options.adpcmSearchWidth);
    // Each ADPCM byte decodes to two 8-bit samples, hence twice the size. The data is decoded
    // again from a fresh state to measure what a listener would get.
    std::vector<uint8_t> decoded(record.data.size() * 2);
    rkora::AdpcmState state;
    rkora::DecodeAdpcm(record.data.data(), record.data.size(), decoded.data(), state);
    stat.snrDb = SignalToNoiseDb(samples, decoded);
  } else {
    record.sampleType = kPcmSampleType;
    record.data = EncodeSignedPcm(samples);
    // Measured on unsigned 8-bit samples, the same form the decoded ADPCM has, although the stored
    // data is signed.
    stat.snrDb = SignalToNoiseDb(samples, QuantiseToUnsigned8(samples));
  }
  stat.bytes = record.data.size();
  return true;
}

}  // namespace

// Gives the size of the bytes when deflated at level 9, or 0 if zlib fails. `size` goes in as the
// room in the buffer, which compressBound makes enough for the worst case, and comes back as the
// compressed length.
size_t ZlibSize(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9) != Z_OK) return 0;
  return size_t(size);
}

// On failure the report may be partly filled, since pictures and sounds are added as they are
// encoded.
bool PackScenario(const std::string& manifestPath, const std::string& outPath,
                  const PackOptions& options, PackReport& report, std::string& error) {
  report = PackReport{};
  Manifest manifest;
  std::string why;
  if (!ReadManifest(manifestPath, manifest, why)) {
    error = manifestPath + ": " + why;
    return false;
  }

  std::string script;
  if (!ReadBytes(manifest.script, script, error)) return false;
  script = WithCrLf(script);
  // Checked after the line ends are converted, because each added CR counts: 65000 bytes with 1000
  // bare LFs become 66000 and are refused.
  if (script.size() > 65535) {
    error = manifest.script + ": the script is " + std::to_string(script.size()) +
            " bytes long (with CR LF line ends); a scenario holds at most 65535";
    return false;
  }
  const rkora::SectionList sections = rkora::ReadSectionList(script);
  if (sections.outcome != rkora::SectionList::Outcome::kRead) {
    error = manifest.script + ": " + SectionListProblem(sections.outcome);
    return false;
  }
  const auto listNames = [&sections](rkora::SectionKind kind) {
    return std::any_of(sections.entries.begin(), sections.entries.end(),
                       [kind](const rkora::ListedSection& entry) { return entry.kind == kind; });
  };
  // Palettes need an image bank even without pictures, as both are stored there.
  const bool needsImages = !manifest.pictures.empty() || !manifest.palettes.empty();
  const bool hasImageBank = listNames(rkora::SectionKind::kImageBank);
  const bool hasSoundBank = listNames(rkora::SectionKind::kSoundBank);
  if (needsImages && !hasImageBank) {
    error = manifest.script + ": the section list names no image bank (a line such as " +
            "\"demo.nak\"), but the manifest has pictures or palettes";
    return false;
  }
  if (!manifest.sounds.empty() && !hasSoundBank) {
    error = manifest.script + ": the section list names no sound bank (a line such as " +
            "\"demo.pkn\"), but the manifest has sounds";
    return false;
  }

  std::vector<ResolvedPalette> palettes;
  std::vector<PaletteRecord> paletteRecords;
  // Maps a palette's name to its index in `palettes`. That index equals the entry's number in the
  // manifest, which is what pictures use when they refer to a palette by number.
  std::map<std::string, size_t> names;
  for (size_t i = 0; i < manifest.palettes.size(); ++i) {
    const ManifestPalette& entry = manifest.palettes[i];
    const std::string where = manifestPath + ": palettes[" + std::to_string(i) + "]";
    ResolvedPalette palette;
    if (!ResolvePaletteColours(entry, where, palette, error)) return false;
    // emplace does not replace an existing name but reports false, which reveals the duplicate.
    // Unnamed palettes are not entered and can be reached by number.
    if (!entry.name.empty() && !names.emplace(entry.name, i).second) {
      error = where + ": another palette is already named \"" + entry.name + "\"";
      return false;
    }
    // Must come before the move below, which empties the palette's colours.
    paletteRecords.push_back(ToRecord(palette, entry.compensateRed));
    palettes.push_back(std::move(palette));
  }

  std::vector<std::vector<uint8_t>> pictures;
  for (size_t i = 0; i < manifest.pictures.size(); ++i) {
    const ManifestPicture& entry = manifest.pictures[i];
    const std::string where = "pictures[" + std::to_string(i) + "]";
    IndexedImage image;
    if (!LoadPicture(entry, where, palettes, names, image, why)) {
      // rfind from position 0 tests for a prefix. A message such as `pictures[2].palette: ...`
      // gets the manifest's path in front, while one that starts with an image's path is passed on
      // as it is.
      error = why.rfind(where, 0) == 0 ? manifestPath + ": " + why : why;
      return false;
    }
    std::vector<uint8_t> data;
    if (!EncodePicture(image, data, why)) {
      error = entry.file + ": " + why;
      return false;
    }
    // Recorded before `data` is moved away, while its size is still there. The deflated size of
    // the raw pixels stands beside it for comparison.
    report.pictures.push_back(
        {entry.file, image.width, image.height, data.size(), ZlibSize(image.pixels)});
    pictures.push_back(std::move(data));
  }

  std::vector<SoundRecord> sounds;
  for (const ManifestSound& entry : manifest.sounds) {
    SoundRecord record;
    PackedSound stat;
    if (!LoadSound(entry, options, record, stat, error)) return false;
    report.sounds.push_back(stat);
    sounds.push_back(std::move(record));
  }

  // The first image bank and the first sound bank of the list carry everything; any further
  // bank the list names is written empty, so that the loader finds every section it expects.
  std::vector<std::vector<uint8_t>> sectionData;
  bool imagesWritten = false, soundsWritten = false;
  for (const rkora::ListedSection& entry : sections.entries) {
    // Ignored entries add no data, so sectionData holds one element for each remaining entry, in
    // list order.
    if (entry.kind == rkora::SectionKind::kIgnored) continue;
    if (entry.kind == rkora::SectionKind::kImageBank) {
      sectionData.push_back(imagesWritten
                                ? BuildImageBank({}, {}, "")
                                : BuildImageBank(paletteRecords, pictures, manifest.comment));
      // The branch below takes every kind that is neither ignored nor an image bank, so a new
      // section kind would be written as a sound bank unless it is handled first.
      imagesWritten = true;
    } else {
      sectionData.push_back(soundsWritten ? BuildSoundBank({}) : BuildSoundBank(sounds));
      soundsWritten = true;
    }
  }
  // Stores the converted script, the same text the section list was read from, so the list and the
  // sections agree.
  const std::vector<uint8_t> file = BuildScenarioFile(script, sectionData);
  if (!WriteFileAtomically(outPath, file, why)) {
    error = outPath + ": " + why;
    return false;
  }
  report.paletteCount = palettes.size();
  report.fileBytes = file.size();
  return true;
}

}  // namespace rks
