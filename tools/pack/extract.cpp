#include "tools/pack/extract.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "codecs/adpcm.h"
#include "codecs/colour_model.h"
#include "codecs/palette_data.h"
#include "codecs/picture.h"
#include "codecs/sound_clip.h"
#include "platform/frame_geometry.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_format.h"
#include "player/scenario_loader.h"
#include "text/code_page_932.h"
#include "tools/encode/audio_file.h"
#include "tools/encode/gimp_palette.h"
#include "tools/encode/input_file.h"
#include "tools/encode/png_file.h"
#include "tools/encode/replacing_file.h"
#include "tools/pack/escaped_bytes.h"
#include "tools/pack/manifest.h"
#include "tools/pack/mapped_file.h"
#include "tools/pack/scenario_file.h"
#include "tools/pack/scenario_layout.h"

namespace rks {

using namespace rkora::scenario_format;

namespace {

using rkora::text::DecodeCodePage932;

constexpr int kPlayerRate = 16540;
constexpr const char* kRecordFile = "records.bin";

std::string Numbered(const char* stem, int digits, size_t n, const char* extension) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%0*zu.%s", stem, digits, n, extension);
  return name;
}

uint32_t Field(std::string_view b, size_t at, size_t size) {
  uint32_t v = 0;
  for (size_t i = 0; i < size; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}

void PutField(std::string& b, uint32_t v, size_t size) {
  for (size_t i = 0; i < size; ++i) b += char(uint8_t(v >> (8 * i)));
}

// Each loaded record's bytes as the file stores them, back to back in the record file. The
// pieces are views: into the mapped scenario file, or into `made` for records written afresh.
struct KeptRecords {
  struct Place {
    size_t at = 0, bytes = 0;
  };
  std::vector<std::string_view> pieces;  // the record file, in order
  size_t size = 0;                       // its bytes
  std::deque<std::string> made;          // records written afresh
  std::vector<Place> palettes, pictures, sounds;
  std::vector<uint8_t> soundTypes;
  bool asLaidOut = false;  // the layout's records are exactly what the load made
  std::string unmatched;   // otherwise the first record that is not, as "section N (...), ..."
};

KeptRecords::Place Keep(KeptRecords& kept, std::string_view record) {
  const KeptRecords::Place place{kept.size, record.size()};
  kept.pieces.push_back(record);
  kept.size += record.size();
  return place;
}

void Keep(KeptRecords& kept, std::vector<KeptRecords::Place>& list, std::string_view record) {
  list.push_back(Keep(kept, record));
}

void KeepMade(KeptRecords& kept, std::vector<KeptRecords::Place>& list, std::string record) {
  kept.made.push_back(std::move(record));
  Keep(kept, list, kept.made.back());
}

// The record file, piece by piece.
bool WriteRecords(const std::string& path, const KeptRecords& kept, const MappedFile& mapped,
                  std::string& error) {
  ReplacingFile out;
  if (!out.Open(path, error)) return false;
  // A megabyte at a time, each let go once written: a long record is not held whole.
  constexpr size_t kPiece = 1 << 20;
  for (std::string_view piece : kept.pieces) {
    for (size_t at = 0; at < piece.size(); at += kPiece) {
      const std::string_view part = piece.substr(at, kPiece);
      if (std::fwrite(part.data(), 1, part.size(), out.stream()) != part.size()) {
        return out.Commit(error);  // which reports the failed write
      }
      mapped.Release(part);
    }
  }
  return out.Commit(error);
}

bool SameBytes(const uint8_t* a, std::string_view b) {
  return b.empty() || std::equal(b.begin(), b.end(), reinterpret_cast<const char*>(a));
}

// Whether a record of the layout holds what the load made of it.
bool Matches(const rkora::Player& player, const LayoutRecord& r, std::string_view record,
             size_t index, const MappedFile& mapped) {
  using Kind = LayoutRecord::Kind;
  if (r.kind == Kind::kPalette) {
    const rkora::PaletteData* p = player.palettes[index].get();
    const size_t extra = Field(record, kPaletteExtraLengthAt, kU16Size);
    const size_t length = Field(record, kPaletteDataLengthAt, kU16Size);
    // The load keeps at most 256 colours of a longer record.
    const size_t colours = std::min<size_t>(length / kColourSize, rkora::ColourModel::kSize);
    return p != nullptr &&
           p->firstIndex == int(Field(record, kPaletteStartOffsetAt, kU16Size) / kColourSize) &&
           size_t(p->colourCount) == colours &&
           SameBytes(p->colours.get(),
                     record.substr(kPaletteHeaderSize + extra, colours * kColourSize));
  }
  if (r.kind == Kind::kPicture) {
    const rkora::Picture* p = player.pictures[index].get();
    const size_t extra = Field(record, kPictureExtraLengthAt, kU16Size);
    return p != nullptr && p->size() == Field(record, kPictureDataLengthAt, kU16Size) &&
           SameBytes(p->data(), record.substr(kPictureHeaderSize + extra));
  }
  const rkora::SoundClip* clip = player.sounds[index].get();
  const std::string_view data = record.substr(kSoundHeaderSize);
  const bool adpcm = IsAdpcmSampleType(uint8_t(record[kSampleTypeAt]));
  const size_t perByte = adpcm ? 2 : 1;
  if (clip == nullptr || clip->byteLength != perByte * data.size()) return false;
  // A clip that has not played holds its ADPCM as stored.
  if (adpcm && clip->holdsStored()) {
    const std::span<const uint8_t> held = clip->held();
    const bool same =
        held.size() == data.size() &&
        std::equal(held.begin(), held.end(), reinterpret_cast<const uint8_t*>(data.data()));
    mapped.Release(data);
    return same;
  }
  const uint8_t* const samples = clip->held().data();
  // Decoded a piece at a time: a long clip is not held twice.
  constexpr size_t kPiece = 1 << 16;
  std::vector<uint8_t> decoded(perByte * kPiece);
  rkora::AdpcmState state;
  const auto* in = reinterpret_cast<const uint8_t*>(data.data());
  for (size_t at = 0; at < data.size(); at += kPiece) {
    const size_t n = std::min(kPiece, data.size() - at);
    if (adpcm) {
      rkora::DecodeAdpcm(in + at, n, decoded.data(), state);
    } else {
      rkora::DecodeSignedPcm(in + at, n, decoded.data());
    }
    if (!std::equal(decoded.begin(), decoded.begin() + std::ptrdiff_t(perByte * n),
                    samples + perByte * at)) {
      return false;
    }
    mapped.Release(data.substr(at, n));
  }
  return true;
}

std::string EntryName(std::string_view line);

// The layout's records when every one of them holds what the load made of it. Otherwise each
// loaded record is kept as stored where its record of the layout holds it, and written afresh
// from the loaded tables where not (which loads to the same tables); `unmatched` then names the
// first record that did not match.
KeptRecords KeepRecords(const rkora::Player& player, const MappedFile& mapped,
                        const ScenarioLayout& layout) {
  const std::string_view file = mapped.bytes();
  using Kind = LayoutRecord::Kind;
  KeptRecords kept;
  // The layout's records of each kind, in order: the n-th is what the load made its n-th of.
  std::array<std::vector<LayoutRecord>, 3> ofKind;
  const auto kindIndex = [](Kind k) {
    return k == Kind::kPalette ? 0 : k == Kind::kPicture ? 1 : 2;
  };
  const std::array<int, 3> loaded = {player.paletteCount, player.pictureCount, player.soundCount};
  bool matches = true;
  for (size_t b = 0; b < layout.banks.size(); ++b) {
    for (const LayoutRecord& r : layout.banks[b].records) {
      if (r.kind == Kind::kOther) continue;
      std::vector<LayoutRecord>& list = ofKind[size_t(kindIndex(r.kind))];
      const size_t index = list.size();
      list.push_back(r);
      if (!matches) continue;
      const std::string_view record = file.substr(r.offset, r.length);
      matches = int(index) < loaded[size_t(kindIndex(r.kind))] &&
                Matches(player, r, record, index, mapped);
      mapped.Release(record);
      if (!matches) {
        kept.unmatched = "section " + std::to_string(b + 1) + " (" +
                         EntryName(layout.banks[b].entry) + "), offset " +
                         std::to_string(r.offset) + ": its " +
                         (r.kind == Kind::kPalette   ? "palette"
                          : r.kind == Kind::kPicture ? "picture"
                                                     : "sound") +
                         " record is not what the load made of it";
        continue;
      }
      if (r.kind == Kind::kPalette) Keep(kept, kept.palettes, record);
      if (r.kind == Kind::kPicture) Keep(kept, kept.pictures, record);
      if (r.kind == Kind::kSound) {
        Keep(kept, kept.sounds, record);
        kept.soundTypes.push_back(uint8_t(record[kSampleTypeAt]));
      }
    }
  }
  kept.asLaidOut = matches && int(ofKind[0].size()) == loaded[0] &&
                   int(ofKind[1].size()) == loaded[1] && int(ofKind[2].size()) == loaded[2];
  if (kept.asLaidOut) return kept;
  if (kept.unmatched.empty()) {
    kept.unmatched = "the load kept other records than the file's layout shows";
  }
  const std::string unmatched = kept.unmatched;
  // The stored record of the n-th of a kind, when it holds what the load made.
  const auto stored = [&](Kind kind, int index) -> std::optional<std::string_view> {
    const std::vector<LayoutRecord>& list = ofKind[size_t(kindIndex(kind))];
    if (size_t(index) >= list.size()) return std::nullopt;
    const std::string_view record =
        file.substr(list[size_t(index)].offset, list[size_t(index)].length);
    if (!Matches(player, list[size_t(index)], record, size_t(index), mapped)) return std::nullopt;
    return record;
  };
  kept = KeptRecords{};
  kept.unmatched = unmatched;
  for (int i = 0; i < player.paletteCount; ++i) {
    if (const auto record = stored(Kind::kPalette, i)) {
      Keep(kept, kept.palettes, *record);
      continue;
    }
    const rkora::PaletteData& p = *player.palettes[size_t(i)];
    std::string record(1, char(kPaletteType));
    PutField(record, 0, kU16Size);  // extra length
    PutField(record, uint32_t(p.firstIndex) * kColourSize, kU16Size);
    PutField(record, uint32_t(p.colourCount) * kColourSize, kU16Size);
    record.append(reinterpret_cast<const char*>(p.colours.get()),
                  size_t(p.colourCount) * kColourSize);
    KeepMade(kept, kept.palettes, std::move(record));
  }
  for (int i = 0; i < player.pictureCount; ++i) {
    if (const auto record = stored(Kind::kPicture, i)) {
      Keep(kept, kept.pictures, *record);
      continue;
    }
    const rkora::Picture& p = *player.pictures[size_t(i)];
    std::string record(1, char(kFirstPictureType));
    PutField(record, 0, kU16Size);  // extra length
    PutField(record, uint32_t(p.size()), kU16Size);
    record.append(kPictureSkippedSize, '\0');
    record.append(reinterpret_cast<const char*>(p.data()), p.size());
    KeepMade(kept, kept.pictures, std::move(record));
  }
  for (int i = 0; i < player.soundCount; ++i) {
    // ADPCM is kept as it was encoded: encoding the decoded clip again would not give it back.
    if (const auto record = stored(Kind::kSound, i)) {
      Keep(kept, kept.sounds, *record);
      kept.soundTypes.push_back(uint8_t((*record)[kSampleTypeAt]));
      continue;
    }
    const rkora::SoundClip& clip = *player.sounds[size_t(i)];
    // Signed PCM holds any decoded clip exactly.
    std::string record(1, char(kPcmSampleType));
    record.append(kSoundSpareSize, '\0');
    PutField(record, clip.byteLength, kU32Size);
    for (const uint8_t s : clip.Samples()) record += char(s ^ 0x80);
    KeepMade(kept, kept.sounds, std::move(record));
    kept.soundTypes.push_back(kPcmSampleType);
  }
  return kept;
}

bool PrintableAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Bytes that are text of the era: as they are when plain ASCII; otherwise escaped, beside the
// text they read as in code page 932 when they do.
void PutText(nlohmann::ordered_json& object, const std::string& key, std::string_view bytes) {
  if (PrintableAscii(bytes)) {
    object[key] = std::string(bytes);
    return;
  }
  object[key + "_bytes"] = EscapeBytes(bytes);
  if (const std::optional<std::string> text = DecodeCodePage932(bytes)) object[key] = *text;
}

// A section list entry's line for the reader: as text when it decodes, else escaped.
std::string EntryName(std::string_view line) {
  if (PrintableAscii(line)) return std::string(line);
  const std::optional<std::string> text = DecodeCodePage932(line);
  return text ? *text : EscapeBytes(line);
}

// Adds "stored" to an entry whose file has just been written.
void AddStored(nlohmann::ordered_json& entry, const std::string& file,
               const KeptRecords::Place& place) {
  const std::string others = nlohmann::json::parse(entry.dump()).dump();
  entry["stored"] = {
      {"at", place.at}, {"bytes", place.bytes}, {"sha256", EntryFingerprintOfFile(file, others)}};
}

// The banks in list order, each with its records as runs of the manifest's lists.
// A run of one-byte records this long or longer goes to the record file rather than into the
// manifest's text.
constexpr size_t kLongestOthersInline = 64;

nlohmann::ordered_json Banks(const ScenarioLayout& layout, std::string_view file,
                             KeptRecords& kept) {
  using Kind = LayoutRecord::Kind;
  nlohmann::ordered_json banks = nlohmann::ordered_json::array();
  for (const LayoutBank& bank : layout.banks) {
    nlohmann::ordered_json b;
    b["kind"] = bank.image ? "image" : "sound";
    b["entry"] = EntryName(bank.entry);
    std::string header = bank.header;
    header.resize(kBankSpareSize, '\0');
    if (header != std::string(kBankSpareSize, '\0')) b["header"] = EscapeBytes(header);
    if (bank.image && !bank.comment.empty()) PutText(b, "comment", bank.comment);
    if (bank.sizeField == kSectionToEnd) b["open_ended"] = true;
    // A size field that is not the size of what the load read of the bank is kept as written.
    if (bank.sizeField != kSectionToEnd && bank.sizeField != bank.end - bank.dataOffset) {
      b["size"] = bank.sizeField;
    }
    nlohmann::ordered_json runs = nlohmann::ordered_json::array();
    for (size_t i = 0; i < bank.records.size(); ++i) {
      const LayoutRecord& r = bank.records[i];
      if (r.kind == Kind::kOther) {
        // One layout record stands for the whole run of one-byte records.
        const std::string_view others = file.substr(r.offset, r.length);
        if (others.size() < kLongestOthersInline) {
          runs.push_back({{"other", EscapeBytes(others)}});
        } else {
          const KeptRecords::Place place = Keep(kept, others);
          runs.push_back({{"other", {{"at", place.at}, {"bytes", place.bytes}}}});
        }
        continue;
      }
      const char* key = r.kind == Kind::kPalette   ? "palettes"
                        : r.kind == Kind::kPicture ? "pictures"
                                                   : "sounds";
      if (i == 0 || bank.records[i - 1].kind != r.kind) runs.push_back({{key, 0}});
      runs.back()[key] = runs.back()[key].get<size_t>() + 1;
    }
    b["records"] = std::move(runs);
    banks.push_back(std::move(b));
  }
  return banks;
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
      opaque[o] = over0[p] == over1[p];
      transparent = transparent || !opaque[o];
    }
  }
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

// The files an earlier extract wrote into `dir`, as its manifest names them: plain names of the
// folder itself, never a path that leads out of it.
std::vector<std::filesystem::path> EarlierExtract(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::string text, why;
  if (!ReadInputFile((dir / "manifest.json").string(), uint64_t{256} << 20, text, why)) {
    return files;
  }
  const nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
  if (!manifest.is_object()) return files;
  const auto add = [&](const nlohmann::json& name) {
    if (!name.is_string()) return;
    const std::string plain = name.get<std::string>();
    if (plain.empty() || plain.find('/') != std::string::npos || plain == "." || plain == "..") {
      return;
    }
    files.push_back(dir / plain);
    // A palette's swatch beside its .gpl.
    if (plain.size() > 4 && plain.ends_with(".gpl")) {
      files.push_back(dir / (plain.substr(0, plain.size() - 4) + ".png"));
    }
  };
  add(manifest.value("script", nlohmann::json()));
  add(manifest.value("records", nlohmann::json()));
  for (const char* list : {"palettes", "pictures", "sounds"}) {
    const nlohmann::json entries = manifest.value(list, nlohmann::json::array());
    if (!entries.is_array()) continue;
    for (const nlohmann::json& entry : entries) {
      add(entry.is_object() ? entry.value("file", nlohmann::json()) : entry);
    }
  }
  files.push_back(dir / "manifest.json");
  return files;
}

// Makes `folder` ready: created when missing; refused when it holds files, unless `force`
// removes what an earlier extract left there.
bool PrepareFolder(const std::string& folder, bool force, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder + ": cannot create the folder: " + ec.message();
    return false;
  }
  const std::filesystem::path dir(folder);
  if (std::filesystem::is_empty(dir, ec)) return true;
  if (!force) {
    error = folder +
            ": the folder holds files; give --force to replace what an earlier extract "
            "wrote there";
    return false;
  }
  for (const std::filesystem::path& earlier : EarlierExtract(dir)) {
    // A link planted under one of the names is removed itself, never followed.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(earlier, ec)) ||
        std::filesystem::is_symlink(std::filesystem::symlink_status(earlier, ec))) {
      std::filesystem::remove(earlier, ec);
    }
  }
  return true;
}

}  // namespace

ExtractResult ExtractScenario(const std::string& file, const std::string& folder,
                              const ExtractOptions& options, ExtractReport& report,
                              std::string& error) {
  report = ExtractReport{};
  std::string unreadable;
  if (!CheckInputFile(file, UINT64_MAX, unreadable)) {
    error = file + ": " + unreadable;
    return ExtractResult::kBadFile;
  }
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
  if (options.palette && (*options.palette < 0 || *options.palette >= player.paletteCount ||
                          player.palettes[size_t(*options.palette)] == nullptr)) {
    error = file + ": there is no palette " + std::to_string(*options.palette) + " (it has " +
            std::to_string(player.paletteCount) + ")";
    return ExtractResult::kBadArguments;
  }
  MappedFile mapped;
  if (!mapped.Open(file, error)) {
    error = file + ": " + error;
    return ExtractResult::kBadFile;
  }
  const std::string_view bytes = mapped.bytes();
  const ScenarioLayout layout = ReadScenarioLayout(bytes, framing.sections);
  KeptRecords kept = KeepRecords(player, mapped, layout);
  if (!kept.asLaidOut) {
    report.notes.push_back(file + ": " + kept.unmatched +
                           "; the records are kept in one bank of each kind, as stored where they "
                           "match and as the load made them where not");
  }

  if (!PrepareFolder(folder, options.force, error)) return ExtractResult::kWriteFailed;
  const std::filesystem::path dir(folder);
  std::string why;
  auto failed = [&](const std::string& name) {
    error = (dir / name).string() + ": " + why;
    return ExtractResult::kWriteFailed;
  };
  nlohmann::ordered_json manifest;
  manifest["script"] = "script.txt";
  const std::string_view script = bytes.substr(kScriptTextOffset, player.scriptLength);
  if (!WriteFileReplacing((dir / "script.txt").string(),
                          {reinterpret_cast<const uint8_t*>(script.data()), script.size()}, why)) {
    return failed("script.txt");
  }
  if (layout.fileHeader != std::string(kFileSpareSize, '\0')) {
    manifest["file_header"] = EscapeBytes(layout.fileHeader);
  }
  manifest["records"] = kRecordFile;
  if (kept.asLaidOut) {
    manifest["banks"] = Banks(layout, bytes, kept);
    // What lies behind everything the load reads, which no player reads either.
    if (layout.end != 0 && layout.end < bytes.size()) {
      const KeptRecords::Place place = Keep(kept, bytes.substr(layout.end));
      manifest["trailing"] = {{"at", place.at}, {"bytes", place.bytes}};
    }
  } else {
    for (const LayoutBank& bank : layout.banks) {
      if (!bank.image) continue;
      if (!bank.comment.empty()) PutText(manifest, "comment", bank.comment);
      break;
    }
  }

  if (!WriteRecords((dir / kRecordFile).string(), kept, mapped, why)) return failed(kRecordFile);

  rkora::ColourModel colours = rkora::ColourModel::Initial();
  manifest["palettes"] = nlohmann::ordered_json::array();
  for (int i = 0; i < player.paletteCount; ++i) {
    const rkora::PaletteData& p = *player.palettes[size_t(i)];
    const std::string gpl = Numbered("palette", 3, size_t(i), "gpl");
    const std::string swatch = Numbered("palette", 3, size_t(i), "png");
    if (!WriteGimpPalette((dir / gpl).string(), "palette " + std::to_string(i), StoredColours(p),
                          p.firstIndex, why)) {
      return failed(gpl);
    }
    if (!WriteSwatch((dir / swatch).string(), p, why)) return failed(swatch);
    nlohmann::ordered_json entry = {{"file", gpl}, {"first", p.firstIndex}};
    AddStored(entry, (dir / gpl).string(), kept.palettes[size_t(i)]);
    manifest["palettes"].push_back(std::move(entry));
    if (!options.palette || *options.palette == i) ApplyCopy(p, colours);
    ++report.palettes;
  }

  manifest["pictures"] = nlohmann::ordered_json::array();
  for (int i = 0; i < player.pictureCount; ++i) {
    const rkora::Picture& picture = *player.pictures[size_t(i)];
    const std::string name = Numbered("picture", 4, size_t(i), "png");
    int32_t left = 0, top = 0;
    if (!WritePicture((dir / name).string(), picture, colours, left, top, report, why)) {
      return failed(name);
    }
    nlohmann::ordered_json entry = {{"file", name}};
    if (left != 0 || top != 0) entry["at"] = {left, top};
    AddStored(entry, (dir / name).string(), kept.pictures[size_t(i)]);
    manifest["pictures"].push_back(std::move(entry));
    ++report.pictures;
  }

  manifest["sounds"] = nlohmann::ordered_json::array();
  for (int i = 0; i < player.soundCount; ++i) {
    const rkora::SoundClip& clip = *player.sounds[size_t(i)];
    const std::string name = Numbered("sound", 3, size_t(i), "wav");
    const std::vector<uint8_t> samples = clip.Samples();
    if (!WriteUnsigned8Wav((dir / name).string(), samples, kPlayerRate, why)) return failed(name);
    const uint8_t type = kept.soundTypes[size_t(i)];
    nlohmann::ordered_json entry = {{"file", name},
                                    {"encoding", IsAdpcmSampleType(type) ? "adpcm" : "pcm"}};
    AddStored(entry, (dir / name).string(), kept.sounds[size_t(i)]);
    manifest["sounds"].push_back(std::move(entry));
    ++report.sounds;
  }

  const std::string text = manifest.dump(2) + "\n";
  if (!WriteFileReplacing((dir / "manifest.json").string(),
                          {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, why)) {
    return failed("manifest.json");
  }
  return ExtractResult::kDone;
}

}  // namespace rks
