/*
 * Turns a manifest into a scenario: the script's section list decides which banks there are, and
 * palettes, pictures and sounds become record bytes that are gathered into those banks. Palettes
 * are built first, because pictures refer to them by name or number and are compared with the
 * colours all of them leave together. Entries with an unchanged stored record skip the encoders.
 * BuildParts does this work for both entry points; PackScenario then writes the parts to a file,
 * and BuildScenario joins them in memory. The first failure ends the pack with its reason in
 * `error`.
 */
#include "tools/pack/pack.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "codecs/adpcm.h"
#include "codecs/colour_model.h"
#include "codecs/palette_data.h"
#include "player/scenario_format.h"
#include "player/section_list.h"
#include "tools/encode/audio_file.h"
#include "tools/encode/colour_mapping.h"
#include "tools/encode/gimp_palette.h"
#include "tools/encode/input_file.h"
#include "tools/encode/picture_encoder.h"
#include "tools/pack/mapped_file.h"
#include "tools/pack/scenario_file.h"

namespace rks {

using namespace rkora::scenario_format;

namespace {

// The cast matters: tolower is undefined for a negative char, which bytes above 127 are where char
// is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Why a script's head is not one the loader accepts.
std::string SectionListProblem(rkora::SectionList::Outcome outcome) {
  using Outcome = rkora::SectionList::Outcome;
  // kRead leaves the switch and gives an empty string; BuildParts asks only about the other
  // outcomes.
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

// Puts the path in front of the reader's reason, which is why BuildParts passes this message on as
// it is.
bool ReadBytes(const std::string& path, uint64_t largest, std::string& bytes, std::string& error) {
  std::string why;
  if (!ReadInputFile(path, largest, bytes, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

// Every file the manifest reads, the manifest among them.
std::vector<std::string> InputsOf(const Manifest& manifest, const std::string& manifestPath) {
  std::vector<std::string> inputs = {manifestPath, manifest.script};
  if (!manifest.recordFile.empty()) inputs.push_back(manifest.recordFile);
  for (const ManifestPalette& p : manifest.palettes) {
    // A palette may have inline colours or images to quantise instead of a file, so its file can
    // be empty.
    if (!p.file.empty()) inputs.push_back(p.file);
    inputs.insert(inputs.end(), p.quantise.begin(), p.quantise.end());
  }
  for (const ManifestPicture& p : manifest.pictures) inputs.push_back(p.file);
  for (const ManifestSound& s : manifest.sounds) inputs.push_back(s.file);
  return inputs;
}

// The input that `output` names too, if any: packing onto it would destroy what is packed.
std::optional<std::string> InputAt(const std::vector<std::string>& inputs,
                                   const std::string& output) {
  // The error_code overloads do not throw. An output that does not exist yet cannot be an input,
  // and an input that cannot be compared counts as a different file here, so that its own reader
  // reports what is wrong with it.
  std::error_code ec;
  if (!std::filesystem::exists(output, ec)) return std::nullopt;
  for (const std::string& input : inputs) {
    // Compares the files themselves, not their names, so a link to an input or another spelling of
    // its path is caught too.
    if (std::filesystem::equivalent(input, output, ec)) return input;
  }
  return std::nullopt;
}

// Scripts are stored with CR LF line ends. A text written with bare LF ends throughout gets CRs
// added; a text that has CR LF ends is stored as it is, bare LFs and all, as scenarios hold them.
std::string WithCrLf(const std::string& text) {
  if (text.find("\r\n") != std::string::npos) return text;
  std::string out;
  // Leaves room for one added CR in every 16 bytes; a text with shorter lines only makes the
  // string grow again.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// A palette ready for pictures to be mapped onto. BuildParts keeps one for each manifest palette,
// in manifest order, so a picture's palette number indexes that list directly.
struct ResolvedPalette {
  std::vector<RgbColour> colours;  // as intended, before any red compensation
  int first = 0;
};

// Takes the colours from the file, else from the inline list, else by quantising images, and then
// cuts them down to the part asked for. `out` is written only on success. When the colours are
// quantised, `count` must be set, since it is read without a check.
bool ResolvePaletteColours(const ManifestPalette& entry, const std::string& where,
                           ResolvedPalette& out, std::string& error) {
  std::vector<RgbColour> colours;
  std::string why;
  if (!entry.file.empty()) {
    if (Lower(std::filesystem::path(entry.file).extension().string()) == ".gpl") {
      if (!ReadGimpPalette(entry.file, colours, why)) {
        error = where + ": " + entry.file + ": " + why;
        return false;
      }
    } else {
      PngImage png;
      if (!ReadPng(entry.file, png, why)) {
        error = where + ": " + entry.file + ": " + why;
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
    // Sized in full before the loop: `pointers` holds addresses of its elements, which would go
    // stale if the vector grew.
    std::vector<PngImage> images(entry.quantise.size());
    std::vector<const PngImage*> pointers;
    for (size_t i = 0; i < images.size(); ++i) {
      if (!ReadPng(entry.quantise[i], images[i], why)) {
        error = where + ": " + entry.quantise[i] + ": " + why;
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
    // Skips `offset` colours, then keeps `count` of the rest: 16 colours with offset 4 and count 8
    // leave colours 4 to 11. The cast turns a negative offset into a huge number, which is refused
    // here too. An offset equal to the number of colours passes and leaves none.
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
  if (colours.size() > 256) {
    error = where + ": a palette holds at most 256 colours, not " + std::to_string(colours.size());
    return false;
  }
  // The last index used is first + size - 1, so 16 colours from index 240 just fit (240 + 16 =
  // 256), and 17 do not.
  if (entry.first + int(colours.size()) > 256) {
    error = where + ": " + std::to_string(colours.size()) + " colours from index " +
            std::to_string(entry.first) + " run past index 255";
    return false;
  }
  out.colours = std::move(colours);
  out.first = entry.first;
  return true;
}

// Only the record gets the lowered reds; the ResolvedPalette keeps the intended colours, which are
// the ones pictures are mapped onto. A red of 200 is stored as 199, while 0 stays 0, because one
// less would wrap round to 255.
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

// Gives MapToPalette one form of pixel to work on, four bytes each, whatever the PNG held. A PNG
// may list alpha for fewer entries than its palette has, and the entries left out are opaque,
// hence the 255. An index past the palette gets a default colour instead of a read out of bounds.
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

uint32_t Field(std::string_view b, size_t at, size_t size);

// "#RRGGBB".
std::string Hex(const RgbColour& c) {
  // Seven characters and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  return text;
}

// The colours the player shows after every palette of the scenario has been applied in order,
// the colours extract draws the pictures with.
rkora::ColourModel SceneColours(const std::vector<std::string>& paletteRecords) {
  // Works from the record bytes rather than from the ResolvedPalettes, so the reds that ToRecord
  // lowered go through ApplyPalette just as those of a stored record do. The order of the records
  // matters, as each palette is applied on top of what the ones before it left.
  rkora::ColourModel colours = rkora::ColourModel::Initial();
  for (const std::string& r : paletteRecords) {
    const size_t extra = Field(r, kPaletteExtraLengthAt, kU16Size);
    const size_t length = Field(r, kPaletteDataLengthAt, kU16Size);
    // Passes over a record whose lengths run beyond its end, since PaletteData below is given a
    // bare pointer into it.
    if (r.size() < kPaletteHeaderSize + extra + length) continue;
    // The start offset goes in as the record holds it, whereas the data length, counted in bytes,
    // is divided down to a number of colours.
    rkora::PaletteData palette(
        uint16_t(Field(r, kPaletteStartOffsetAt, kU16Size)), int(length / kColourSize),
        reinterpret_cast<const uint8_t*>(r.data()) + kPaletteHeaderSize + extra);
    rkora::ApplyPalette(palette, colours);
  }
  return colours;
}

RgbColour ColourOf(const rkora::ColourModel& colours, int index) {
  return {colours[index].red, colours[index].green, colours[index].blue};
}

// An indexed PNG used by its indices: warns when its palette is not the scenario's colours at an
// index the picture uses (an editor reordered or changed it, and the picture will show other
// colours than the file); with "remap", reorders its indices to the scenario's colours instead.
bool CheckIndexedColours(const ManifestPicture& entry, const std::string& where, PngImage& png,
                         const rkora::ColourModel& scene, std::vector<std::string>& warnings,
                         std::string& error) {
  // Marks the indices that at least one visible pixel uses. Alpha below 128 counts as transparent,
  // and a colour that only such pixels have cannot show, so a difference there is of no interest.
  std::array<bool, 256> used{};
  for (size_t i = 0; i < png.indices.size(); ++i) {
    const uint8_t index = png.indices[i];
    const uint8_t alpha = index < png.paletteAlpha.size() ? png.paletteAlpha[index] : 255;
    if (alpha >= 128) used[index] = true;
  }
  // An index the PNG's palette does not reach counts as differing, as the file gives no colour for
  // it.
  const auto differs = [&](int i) {
    return size_t(i) >= png.palette.size() || png.palette[size_t(i)] != ColourOf(scene, i);
  };
  int first = -1;
  for (int i = 0; i < 256 && first < 0; ++i) {
    if (used[size_t(i)] && differs(i)) first = i;
  }
  if (first < 0) return true;
  // Without "remap" a difference is no failure: the indices are packed as they are, and the
  // warning names the first one that differs, to give the user a place to look.
  if (!entry.remap) {
    const std::string file = size_t(first) < png.palette.size() ? Hex(png.palette[size_t(first)])
                                                                : std::string("no colour");
    warnings.push_back(where + " (" + entry.file +
                       "): its palette is not the scenario's colours, "
                       "first at index " +
                       std::to_string(first) + " (" + file + " in the file, " +
                       Hex(ColourOf(scene, first)) +
                       " in the scenario): give \"palette\": N to "
                       "map its colours onto palette N, or \"remap\": true to reorder it to the "
                       "scenario's colours");
    return true;
  }
  // The new index for each used one. An index that already matches keeps its place, even if the
  // same colour also stands lower in the scenario. The others go to the lowest index with exactly
  // their colour: if index 5 of the file is #102030 and the scenario has that colour first at 9,
  // to[5] becomes 9.
  std::array<uint8_t, 256> to{};
  for (int i = 0; i < 256; ++i) {
    if (!used[size_t(i)]) continue;
    if (!differs(i)) {
      to[size_t(i)] = uint8_t(i);
      continue;
    }
    int found = -1;
    // For an index past the PNG's palette nothing can match, so it ends in the error below, which
    // then names the index in place of a colour.
    for (int j = 0; j < 256 && found < 0; ++j) {
      if (size_t(i) < png.palette.size() && png.palette[size_t(i)] == ColourOf(scene, j)) found = j;
    }
    if (found < 0) {
      error = where + ".remap: " + entry.file + ": the colour " +
              (size_t(i) < png.palette.size() ? Hex(png.palette[size_t(i)])
                                              : "of index " + std::to_string(i)) +
              " (index " + std::to_string(i) +
              ") is not among the scenario's colours; give "
              "\"palette\": N to map the colours onto palette N";
      return false;
    }
    to[size_t(i)] = uint8_t(found);
  }
  // The table is finished before a pixel changes, and each pixel is looked up once. So two indices
  // that trade places, 3 to 7 and 7 to 3, come out right, which replacing one index after the
  // other across the picture would not manage.
  for (uint8_t& index : png.indices) {
    if (used[index]) index = to[index];
  }
  return true;
}

// Reads the entry's PNG and gives its pixels as palette indices, without the shift by x and y,
// which LoadPicture adds. With no palette named, the file's own indices are taken after
// CheckIndexedColours; with one, the colours are mapped onto that palette, even if the PNG is
// indexed. Messages begin either with `where` or with the file's path, and BuildParts tells the
// two apart.
bool LoadPixels(const ManifestPicture& entry, const std::string& where,
                const std::vector<ResolvedPalette>& palettes,
                const std::map<std::string, size_t>& names, const rkora::ColourModel& scene,
                std::vector<std::string>& warnings, IndexedImage& image, std::string& error) {
  PngImage png;
  std::string why;
  if (!ReadPng(entry.file, png, why)) {
    error = where + ": " + entry.file + ": " + why;
    return false;
  }
  // The transparent columns and rows in front count towards the limit: an image 600 pixels wide at
  // x = 50 needs 650 columns and is refused, though it would fit at x = 0.
  if (entry.x + png.width > kMaxPictureWidth || entry.y + png.height > kMaxPictureHeight) {
    error = entry.file + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
            " pixels" +
            (entry.x || entry.y
                 ? " at (" + std::to_string(entry.x) + ", " + std::to_string(entry.y) + ")"
                 : std::string()) +
            "; a picture is at most 640 x 600";
    return false;
  }
  if (std::holds_alternative<std::monostate>(entry.palette)) {
    if (!png.indexed) {
      error = entry.file + ": a " + (png.greyscale ? "greyscale" : "true-colour") +
              " picture needs \"palette\" (" + where +
              ") naming the palette to map its colours onto";
      return false;
    }
    if (!CheckIndexedColours(entry, where, png, scene, warnings, error)) return false;
    image = IndexedImage(png.width, png.height);
    for (size_t i = 0; i < png.indices.size(); ++i) {
      const uint8_t index = png.indices[i];
      image.pixels[i] = index;
      const uint8_t alpha = index < png.paletteAlpha.size() ? png.paletteAlpha[index] : 255;
      image.opaque[i] = alpha >= 128 ? 1 : 0;
    }
    return true;
  }
  size_t paletteIndex = 0;
  // `names` holds positions in the manifest's palette list, so a name and a number lead to the
  // same index. Names are looked up exactly as written, upper and lower case apart.
  if (const std::string* name = std::get_if<std::string>(&entry.palette)) {
    const auto found = names.find(*name);
    if (found == names.end()) {
      error = where + ".palette: no palette is named \"" + *name + "\"";
      return false;
    }
    paletteIndex = found->second;
  } else {
    // Numbers count from 0, so three palettes allow 0 to 2. A negative number turns into a huge
    // one in the cast and fails the same test.
    paletteIndex = size_t(std::get<int>(entry.palette));
    if (paletteIndex >= palettes.size()) {
      error = where + ".palette: there is no palette " + std::to_string(paletteIndex);
      return false;
    }
  }
  const ResolvedPalette& palette = palettes[paletteIndex];
  const PaletteTarget target{palette.colours, palette.first};
  if (!MapToPalette(ToRgba(png), png.width, png.height, target, entry.dither, image, why)) {
    error = entry.file + ": " + why;
    return false;
  }
  return true;
}

// Loads the pixels and moves them right by x and down by y. The result grows by just that much: a
// 10 x 10 image at (3, 2) becomes 13 x 12, with its first 3 columns and 2 rows transparent.
bool LoadPicture(const ManifestPicture& entry, const std::string& where,
                 const std::vector<ResolvedPalette>& palettes,
                 const std::map<std::string, size_t>& names, const rkora::ColourModel& scene,
                 std::vector<std::string>& warnings, IndexedImage& image, std::string& error) {
  IndexedImage pixels;
  if (!LoadPixels(entry, where, palettes, names, scene, warnings, pixels, error)) return false;
  if (entry.x == 0 && entry.y == 0) {
    image = std::move(pixels);
    return true;
  }
  image = IndexedImage(entry.x + pixels.width, entry.y + pixels.height);
  // Everything starts transparent, and the loop sets only the opaque pixels, so the margin and the
  // holes in the image both stay clear.
  std::fill(image.opaque.begin(), image.opaque.end(), 0);
  for (int32_t y = 0; y < pixels.height; ++y) {
    for (int32_t x = 0; x < pixels.width; ++x) {
      if (pixels.IsOpaque(x, y)) image.Set(entry.x + x, entry.y + y, pixels.At(x, y));
    }
  }
  return true;
}

// Reads a sound at the entry's rate, applies the gain and encodes it, filling in the record and
// the figures for the report. `error` comes back without the manifest's path or the entry's
// number; BuildParts puts them in front.
bool LoadSound(const ManifestSound& entry, const PackOptions& options, SoundRecord& record,
               PackedSound& stat, std::string& error) {
  std::vector<float> samples;
  AudioInfo info;
  std::string why;
  if (!ReadAudio(entry.file, entry.rate, samples, info, why)) {
    error = entry.file + ": " + why;
    return false;
  }
  // Clamped after the gain, so that loud samples flatten at full scale: 0.8 with a gain of 1.5
  // would be 1.2 and becomes 1.0.
  for (float& s : samples) s = std::clamp(float(s * entry.gain), -1.0f, 1.0f);
  // The two zeros are the byte count and the signal-to-noise ratio, both set below once the data
  // exists; `false` says that the sound was encoded afresh.
  stat = PackedSound{entry.file, entry.encoding, samples.size(), entry.rate, 0,
                     0,          false,          info.converted};
  if (entry.encoding == SoundEncoding::kAdpcm) {
    record.sampleType = kAdpcmSampleType;
    record.data = EncodeAdpcm(samples, options.adpcmSearchWidth);
    // Each ADPCM byte decodes to two samples, hence twice the size. The data is run through the
    // decoder so that the ratio measures what the encoding really lost.
    std::vector<uint8_t> decoded(record.data.size() * 2);
    rkora::AdpcmState state;
    rkora::DecodeAdpcm(record.data.data(), record.data.size(), decoded.data(), state);
    stat.snrDb = SignalToNoiseDb(samples, decoded);
  } else {
    record.sampleType = kPcmSampleType;
    record.data = EncodeSignedPcm(samples);
    // The ratio is taken from unsigned 8-bit samples, the type DecodeAdpcm writes too, and not
    // from the signed bytes that were just stored.
    stat.snrDb = SignalToNoiseDb(samples, QuantiseToUnsigned8(samples));
  }
  stat.bytes = record.data.size();
  return true;
}

// Reads a little-endian number of up to four bytes: the bytes 34 12 (hex) give 0x1234. The inner
// cast to uint8_t keeps a byte above 127 from being extended with sign bits. Nothing is checked
// against the end of `b`, so callers make sure of the length first.
uint32_t Field(std::string_view b, size_t at, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}

// Tells StoredBytes which header to expect, as the three kinds keep their lengths in different
// places.
enum class RecordKind { kPalette, kPicture, kSound };

// The stored record of an entry, checked to be one whole record of its kind.
bool StoredBytes(const StoredRecord& stored, std::string_view records, RecordKind kind,
                 const std::string& where, std::string& out, std::string& error) {
  // Written as a subtraction after the first test, because `at + bytes` could overflow. In a file
  // of 100 bytes, 20 bytes at 90 fail, as only 10 are left. A range outside becomes an empty view,
  // which then fails the header size test of its kind.
  const bool inside = stored.at <= records.size() && stored.bytes <= records.size() - stored.at;
  const std::string_view r = inside ? records.substr(stored.at, stored.bytes) : std::string_view();
  bool whole = false;
  if (kind == RecordKind::kPalette) {
    // The size test has to come first, since Field reads inside the header. The lengths must add
    // up to exactly the bytes given, so a record that is cut short is refused, and so is one with
    // extra bytes behind it.
    whole = r.size() >= kPaletteHeaderSize && uint8_t(r[0]) == kPaletteType &&
            kPaletteHeaderSize + Field(r, kPaletteExtraLengthAt, kU16Size) +
                    Field(r, kPaletteDataLengthAt, kU16Size) ==
                r.size();
  } else if (kind == RecordKind::kPicture) {
    whole = r.size() >= kPictureHeaderSize && IsPictureType(uint8_t(r[0])) &&
            kPictureHeaderSize + Field(r, kPictureExtraLengthAt, kU16Size) +
                    Field(r, kPictureDataLengthAt, kU16Size) ==
                r.size();
  } else {
    // Added up in 64 bits, so that a 32-bit length near its maximum cannot wrap round to a small
    // sum.
    whole = r.size() >= kSoundHeaderSize &&
            kSoundHeaderSize + uint64_t(Field(r, kSoundDataLengthAt, kU32Size)) == r.size();
  }
  if (!whole) {
    error = where + ".stored: the record file holds no such record there";
    return false;
  }
  // A copy, so that the record no longer depends on the mapped pages, which the caller releases
  // next.
  out = std::string(r);
  return true;
}

// A stored palette record's colours, for the pictures that are mapped onto them.
ResolvedPalette PaletteOfRecord(std::string_view r) {
  // Expects a record that StoredBytes has accepted, whose lengths therefore fit. The record counts
  // its start in bytes, so with three-byte colours an offset of 30 means palette index 10.
  ResolvedPalette palette;
  palette.first = int(Field(r, kPaletteStartOffsetAt, kU16Size) / kColourSize);
  // The length is rounded down to whole colours: 32 bytes of data count as 30, which is 10
  // colours.
  const std::string_view data =
      r.substr(kPaletteHeaderSize + Field(r, kPaletteExtraLengthAt, kU16Size),
               Field(r, kPaletteDataLengthAt, kU16Size) / kColourSize * kColourSize);
  for (size_t i = 0; i + 2 < data.size(); i += kColourSize) {
    palette.colours.push_back({uint8_t(data[i]), uint8_t(data[i + 1]), uint8_t(data[i + 2])});
  }
  return palette;
}

// The sections in list order, laid out as the manifest's banks say: each bank's runs take the
// next entries of their lists; entries that no run places go at the end of the last bank of
// their kind. Listed banks the manifest does not describe are written empty.
void Append(std::vector<uint8_t>& to, std::string_view bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// `sections` must come in empty, as it is indexed by bank number from here on. The three record
// lists are emptied string by string while their bytes move into the banks. On success `sections`
// and `sizes` have one element for each bank the section list names.
bool LayOutBanks(const Manifest& manifest, const std::vector<rkora::ListedSection>& listed,
                 const MappedFile& recordFile, std::vector<std::string>& palettes,
                 std::vector<std::string>& pictures, std::vector<std::string>& sounds,
                 std::vector<std::vector<uint8_t>>& sections, std::vector<uint32_t>& sizes,
                 std::string& error) {
  const std::vector<ManifestBank>& banks = *manifest.banks;
  // Ignored entries are left out, so that kinds[b], sections[b] and, as far as the manifest goes,
  // banks[b] speak of the same bank.
  std::vector<rkora::SectionKind> kinds;
  for (const rkora::ListedSection& entry : listed) {
    if (entry.kind != rkora::SectionKind::kIgnored) kinds.push_back(entry.kind);
  }
  if (banks.size() > kinds.size()) {
    error = "banks: " + std::to_string(banks.size()) + " banks, but the section list names " +
            std::to_string(kinds.size());
    return false;
  }
  // Each bank's header and comment, then its records appended as the runs place them.
  const std::string_view storedRecords = recordFile.bytes();
  for (size_t b = 0; b < kinds.size(); ++b) {
    const bool image = kinds[b] == rkora::SectionKind::kImageBank;
    sections.push_back(b < banks.size()
                           ? BuildBank(image ? kImageBankTag : kSoundBankTag, banks[b].header,
                                       banks[b].comment, "")
                           : BuildBank(image ? kImageBankTag : kSoundBankTag, "", "", ""));
  }
  size_t nextPalette = 0, nextPicture = 0, nextSound = 0;
  for (size_t b = 0; b < banks.size(); ++b) {
    const std::string where = "banks[" + std::to_string(b) + "]";
    // The manifest and the section list have to agree on the kind of each bank. The message names
    // what the list has, which is the opposite of the manifest's kind.
    if (banks[b].image != (kinds[b] == rkora::SectionKind::kImageBank)) {
      error = where + ": the section list names " +
              (banks[b].image ? "a sound bank" : "an image bank") + " here";
      return false;
    }
    for (const BankRecords& run : banks[b].records) {
      using Kind = BankRecords::Kind;
      if (run.kind == Kind::kOther && run.otherStored) {
        if (run.otherAt > storedRecords.size() ||
            run.otherLength > storedRecords.size() - run.otherAt) {
          error = where + ": the record file holds no such run of other records";
          return false;
        }
        const std::string_view others = storedRecords.substr(run.otherAt, run.otherLength);
        // These records are a single type byte each, so the test looks at every byte of the run.
        if (std::any_of(others.begin(), others.end(), [](char t) { return uint8_t(t) <= 3; })) {
          error = where + ": the record file's run of other records holds types 0 to 3";
          return false;
        }
        Append(sections[b], others);
        recordFile.Release(others);
        continue;
      }
      if (run.kind == Kind::kOther) {
        Append(sections[b], run.otherBytes);
        continue;
      }
      // The list, its counter and its name are chosen by the same test and must stay in step. The
      // counters live outside the loop over the banks, so a run carries on where the last run of
      // its kind stopped, even in an earlier bank.
      std::vector<std::string>& list = run.kind == Kind::kPalettes   ? palettes
                                       : run.kind == Kind::kPictures ? pictures
                                                                     : sounds;
      size_t& next = run.kind == Kind::kPalettes   ? nextPalette
                     : run.kind == Kind::kPictures ? nextPicture
                                                   : nextSound;
      const char* name = run.kind == Kind::kPalettes   ? "palettes"
                         : run.kind == Kind::kPictures ? "pictures"
                                                       : "sounds";
      // `next` never passes the end of the list, so the subtraction cannot wrap. With 5 pictures
      // of which 3 are placed, a run of 3 asks for more than the 2 left and is refused.
      if (run.count > list.size() - next) {
        error = where + ": places more " + name + " than the manifest has (" +
                std::to_string(list.size()) + ")";
        return false;
      }
      for (size_t i = 0; i < run.count; ++i) {
        Append(sections[b], list[next]);
        // Swapping with an empty string gives the memory back, where clear() could keep the
        // buffer.
        std::string().swap(list[next++]);  // each record is held once
      }
    }
  }
  // Puts the entries from `next` on into the last described bank of the kind: with an image, a
  // sound and another image bank, left-over pictures go into the third. When nothing is left over,
  // it succeeds even if there is no such bank.
  const auto placeRest = [&](std::vector<std::string>& list, size_t next, bool image,
                             const char* name) {
    if (next == list.size()) return true;
    for (size_t b = banks.size(); b-- > 0;) {
      if (banks[b].image != image) continue;
      for (size_t i = next; i < list.size(); ++i) {
        Append(sections[b], list[i]);
        std::string().swap(list[i]);
      }
      return true;
    }
    error = std::string("banks: no ") + (image ? "image" : "sound") + " bank holds the " + name;
    return false;
  };
  // Palettes go before pictures, so where both have entries left, the palettes come first in the
  // bank that takes them.
  if (!placeRest(palettes, nextPalette, true, "palettes") ||
      !placeRest(pictures, nextPicture, true, "pictures") ||
      !placeRest(sounds, nextSound, false, "sounds")) {
    return false;
  }
  for (size_t b = 0; b < kinds.size(); ++b) {
    // "To the end of the file" says the same as the size only for the last section.
    const bool openEnded = b < banks.size() && banks[b].openEnded && b + 1 == kinds.size();
    // An open end wins over a size given in the manifest, and that wins over the real size. A bank
    // marked open-ended that is not the last one falls back to the other two, as does the marker's
    // absence.
    const bool given = b < banks.size() && banks[b].size;
    sizes.push_back(openEnded ? kSectionToEnd
                    : given   ? *banks[b].size
                              : uint32_t(sections[b].size()));
  }
  return true;
}

}  // namespace

// The size of the bytes under zlib's strongest setting, 9, or 0 if compressing fails. BuildParts
// uses it only as a figure for the report. compressBound gives the largest size the result can
// have, so the buffer is big enough; compress2 then replaces `size` with the length it wrote.
size_t ZlibSize(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 9) != Z_OK) return 0;
  return size_t(size);
}

namespace {

// What a scenario file is made of, before it is written out.
struct ScenarioParts {
  // Already has its CR LF ends and is at most 65535 bytes long.
  std::string script;
  std::vector<std::vector<uint8_t>> sections;
  // One for each section when the manifest describes its banks; empty when it does not.
  std::vector<uint32_t> sizes;
  std::vector<uint8_t> trailing;  // bytes behind the last section
};

// Declared here because the two public functions that call it come before its definition.
bool BuildParts(const Manifest& manifest, const std::string& manifestPath,
                const PackOptions& options, PackReport& report, ScenarioParts& parts,
                std::string& error);

}  // namespace

bool PackScenario(const std::string& manifestPath, const std::string& outPath,
                  const PackOptions& options, PackReport& report, std::string& error) {
  report = PackReport{};
  error.clear();  // reusing stored records tells of a failure in `error` alone
  Manifest manifest;
  std::string why;
  if (!ReadManifest(manifestPath, manifest, why)) {
    error = manifestPath + ": " + why;
    return false;
  }
  // Checked before anything is encoded or written. The output is not touched until BuildParts has
  // succeeded either, so a manifest that fails to build leaves an existing output as it was.
  if (const std::optional<std::string> input = InputAt(InputsOf(manifest, manifestPath), outPath)) {
    error = outPath + ": is " + (*input == outPath ? "an input" : "the input " + *input) +
            " of the manifest: give another output";
    return false;
  }
  ScenarioParts parts;
  if (!BuildParts(manifest, manifestPath, options, report, parts, error)) return false;
  // Written section by section: the whole file is never held at once.
  if (!WriteScenarioFile(outPath, parts.script, parts.sections, manifest.fileHeader, parts.sizes,
                         parts.trailing, why)) {
    error = outPath + ": " + why;
    return false;
  }
  return true;
}

// Packs a manifest that has already been read; `manifestPath` serves only for messages. `error`
// must come in empty, because BuildParts takes text in it for a stored record that failed.
bool BuildScenario(const Manifest& manifest, const std::string& manifestPath,
                   const PackOptions& options, PackReport& report, std::vector<uint8_t>& file,
                   std::string& error) {
  ScenarioParts parts;
  if (!BuildParts(manifest, manifestPath, options, report, parts, error)) return false;
  file = BuildScenarioFile(parts.script, parts.sections, manifest.fileHeader, parts.sizes);
  // BuildScenarioFile is not given the trailing bytes, so they are added behind the last section
  // here.
  file.insert(file.end(), parts.trailing.begin(), parts.trailing.end());
  return true;
}

namespace {

// Goes from cheap checks to costly work: the script and its section list, then the banks the
// entries need, then the record file, and only after that palettes, pictures, sounds and the
// layout of the banks. `parts` is filled at the very end, after the last check that can fail.
bool BuildParts(const Manifest& manifest, const std::string& manifestPath,
                const PackOptions& options, PackReport& report, ScenarioParts& parts,
                std::string& error) {
  report = PackReport{};
  std::string why;
  std::string script;
  if (!ReadBytes(manifest.script, kMaxScriptLength, script, error)) return false;
  script = WithCrLf(script);
  // Measured again after the line ends are done, because added CRs count: 65000 bytes with 1000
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

  // Mapped, not read: the record file may be as large as the scenario.
  MappedFile recordFile;
  // If the manifest names no record file, this stays unopened and its bytes are empty, so an entry
  // that counts on a stored record is refused by StoredBytes.
  if (!manifest.recordFile.empty() && !recordFile.Open(manifest.recordFile, why)) {
    error = manifest.recordFile + ": " + why;
    return false;
  }
  const std::string_view storedRecords = recordFile.bytes();
  // An entry left as extract wrote it gets its stored record back, byte for byte; anything else
  // is encoded from its file. False also when the record file does not hold the record, with
  // `error` set: the callers stop on an error before they encode.
  const auto reuse = [&](const std::optional<StoredRecord>& stored, RecordKind kind,
                         const std::string& where, std::string& record) {
    if (!stored || !stored->unchanged) return false;
    if (!StoredBytes(*stored, storedRecords, kind, manifestPath + ": " + where, record, error)) {
      return false;
    }
    recordFile.Release(storedRecords.substr(stored->at, stored->bytes));  // now held as `record`
    return true;
  };

  std::vector<ResolvedPalette> palettes;
  std::vector<std::string> paletteRecords;
  std::map<std::string, size_t> names;
  for (size_t i = 0; i < manifest.palettes.size(); ++i) {
    const ManifestPalette& entry = manifest.palettes[i];
    const std::string where = "palettes[" + std::to_string(i) + "]";
    std::string record;
    ResolvedPalette palette;
    if (reuse(entry.stored, RecordKind::kPalette, where, record)) {
      // A reused palette is decoded all the same, as pictures that are encoded afresh may be
      // mapped onto it.
      palette = PaletteOfRecord(record);
    } else {
      if (!error.empty()) return false;
      if (!ResolvePaletteColours(entry, manifestPath + ": " + where, palette, error)) return false;
      record = PaletteRecordBytes(ToRecord(palette, entry.compensateRed));
    }
    // emplace leaves an existing name alone and reports false, which is how a duplicate is found.
    // Palettes without a name are not entered, so there may be several of them.
    if (!entry.name.empty() && !names.emplace(entry.name, i).second) {
      error =
          manifestPath + ": " + where + ": another palette is already named \"" + entry.name + "\"";
      return false;
    }
    paletteRecords.push_back(std::move(record));
    palettes.push_back(std::move(palette));
  }

  // Needs the records of all palettes, so it stands between the two loops. Each picture is
  // compared with the colours at the end of the whole list, wherever it stands in the manifest.
  const rkora::ColourModel scene = SceneColours(paletteRecords);
  std::vector<std::string> pictures;
  for (size_t i = 0; i < manifest.pictures.size(); ++i) {
    const ManifestPicture& entry = manifest.pictures[i];
    const std::string where = "pictures[" + std::to_string(i) + "]";
    std::string record;
    if (reuse(entry.stored, RecordKind::kPicture, where, record)) {
      // The zeros are the width, the height and the zlib size, which are not worked out for a
      // picture that is never decoded. The data size is what remains of the record after its
      // header and extra bytes.
      report.pictures.push_back(
          {entry.file, 0, 0,
           record.size() - kPictureHeaderSize - Field(record, kPictureExtraLengthAt, kU16Size), 0,
           true});
      pictures.push_back(std::move(record));
      continue;
    }
    if (!error.empty()) return false;
    IndexedImage image;
    if (!LoadPicture(entry, where, palettes, names, scene, report.warnings, image, why)) {
      // A message that starts with `where`, such as "pictures[2].palette: ...", needs the
      // manifest's path in front; one that starts with the picture's own path stands by itself.
      error = why.rfind(where, 0) == 0 ? manifestPath + ": " + why : why;
      return false;
    }
    std::vector<uint8_t> data;
    if (!EncodePicture(image, data, why)) {
      error = entry.file + ": " + why;
      return false;
    }
    // zlib is given the plain indices, not the encoded data, so the report can set the two sizes
    // side by side.
    report.pictures.push_back(
        {entry.file, image.width, image.height, data.size(), ZlibSize(image.pixels), false});
    pictures.push_back(PictureRecordBytes(data));
  }

  std::vector<std::string> sounds;
  for (size_t i = 0; i < manifest.sounds.size(); ++i) {
    const ManifestSound& entry = manifest.sounds[i];
    std::string record;
    if (reuse(entry.stored, RecordKind::kSound, "sounds[" + std::to_string(i) + "]", record)) {
      // The encoding is read from the record itself, since that is what gets packed. ADPCM holds
      // two samples in a byte, so 1000 bytes of data count as 2000 samples, and as 1000 in PCM.
      // The ratio stays 0, as there is no source to compare with.
      const bool adpcm = IsAdpcmSampleType(uint8_t(record[kSampleTypeAt]));
      const size_t bytes = record.size() - kSoundHeaderSize;
      PackedSound stat{entry.file,
                       adpcm ? SoundEncoding::kAdpcm : SoundEncoding::kPcm,
                       adpcm ? 2 * bytes : bytes,
                       entry.rate,
                       bytes,
                       0,
                       true,
                       ""};
      report.sounds.push_back(stat);
      sounds.push_back(std::move(record));
      continue;
    }
    if (!error.empty()) return false;
    SoundRecord fresh;
    PackedSound stat;
    if (!LoadSound(entry, options, fresh, stat, error)) {
      error = manifestPath + ": sounds[" + std::to_string(i) + "]: " + error;
      return false;
    }
    report.sounds.push_back(stat);
    sounds.push_back(SoundRecordBytes(fresh));
  }

  std::vector<std::vector<uint8_t>> sectionData;
  std::vector<uint32_t> sizes;
  if (manifest.banks) {
    if (!LayOutBanks(manifest, sections.entries, recordFile, paletteRecords, pictures, sounds,
                     sectionData, sizes, why)) {
      error = manifestPath + ": " + why;
      return false;
    }
  } else {
    // The first image bank and the first sound bank of the list carry everything; any further
    // bank the list names is written empty, so that the loader finds every section it expects.
    const std::string_view noHeader;  // zeros
    // Palettes go in ahead of the pictures, each in manifest order.
    std::string imageRecords, soundRecords;
    for (const std::string& r : paletteRecords) imageRecords += r;
    for (const std::string& r : pictures) imageRecords += r;
    for (const std::string& r : sounds) soundRecords += r;
    // Each record is held once: the banks' copies are the ones that count now.
    std::vector<std::string>().swap(paletteRecords);
    std::vector<std::string>().swap(pictures);
    std::vector<std::string>().swap(sounds);
    bool imagesWritten = false, soundsWritten = false;
    for (const rkora::ListedSection& entry : sections.entries) {
      if (entry.kind == rkora::SectionKind::kIgnored) continue;
      if (entry.kind == rkora::SectionKind::kImageBank) {
        // Only the first image bank gets the manifest's comment and the records; `sizes` stays
        // empty on this path.
        sectionData.push_back(imagesWritten
                                  ? BuildBank("NAK", noHeader, "", "")
                                  : BuildBank("NAK", noHeader, manifest.comment, imageRecords));
        imagesWritten = true;
      } else {
        sectionData.push_back(BuildBank("PKN", noHeader, "", soundsWritten ? "" : soundRecords));
        soundsWritten = true;
      }
    }
  }
  // Counted from `palettes`, because the lists of records have been emptied by now.
  report.paletteCount = palettes.size();
  // Added up from the parts, not measured on a written file: the script with what precedes it,
  // each section with its size field, and the trailing bytes if there are some.
  report.fileBytes = kScriptTextOffset + script.size();
  for (const std::vector<uint8_t>& section : sectionData) {
    report.fileBytes += kSectionSizeSize + section.size();
  }
  if (manifest.trailingBytes != 0) {
    // The same order of tests as in StoredBytes, to keep the sum from overflowing. Without a
    // record file there are no bytes at all, so a manifest that asks for some fails here.
    if (manifest.trailingAt > storedRecords.size() ||
        manifest.trailingBytes > storedRecords.size() - manifest.trailingAt) {
      error = manifestPath + ": trailing: the record file holds no such bytes";
      return false;
    }
    const std::string_view trailing =
        storedRecords.substr(manifest.trailingAt, manifest.trailingBytes);
    // Copied, because the mapping ends when this function returns.
    parts.trailing.assign(trailing.begin(), trailing.end());
    report.fileBytes += trailing.size();
  }
  parts.script = std::move(script);
  parts.sections = std::move(sectionData);
  parts.sizes = std::move(sizes);
  return true;
}

}  // namespace

}  // namespace rks
