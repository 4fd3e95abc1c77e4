// The pack manifest: a JSON file naming what goes into a scenario. Paths in it are relative to
// the manifest's folder. The format is described in tools/pack/MANIFEST.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/encode/png_file.h"

namespace rks {

// A record as it was stored in the scenario that `rks extract` took apart: its bytes in the
// manifest's record file, reused by pack as long as the entry is unchanged.
struct StoredRecord {
  size_t at = 0;     // offset in the record file
  size_t bytes = 0;  // the whole record, type byte included
  // Neither the entry's file nor any other key of the entry differs from what extract wrote.
  bool unchanged = false;
};

struct ManifestPalette {
  std::string name;                   // optional, for pictures to name
  int first = 0;                      // palette index of the first colour
  std::string file;                   // a PNG (its palette) or a .gpl
  std::vector<RgbColour> colours;     // inline colours
  std::vector<std::string> quantise;  // images to quantise the colours from
  std::optional<int> count;           // how many colours to take (quantise: how many to make)
  int offset = 0;                     // the first colour taken from the file
  bool compensateRed = false;         // store red - 1 so the colours show as given
  std::optional<StoredRecord> stored;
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
  // An indexed PNG used by its indices whose palette is the scenario's colours in another order:
  // its indices are reordered to the scenario's colours.
  bool remap = false;
  std::optional<StoredRecord> stored;
};

enum class SoundEncoding { kAdpcm, kPcm };

struct ManifestSound {
  std::string file;
  SoundEncoding encoding = SoundEncoding::kAdpcm;
  int rate = 16540;  // the rate the sound is meant to play at
  double gain = 1.0;
  std::optional<StoredRecord> stored;
};

// A run of records in a bank: the next `count` palettes, pictures or sounds of the manifest's
// lists, or records of the image bank's other types (one byte each, `otherBytes`).
struct BankRecords {
  enum class Kind : uint8_t { kPalettes, kPictures, kSounds, kOther };
  Kind kind = Kind::kOther;
  size_t count = 0;
  std::string otherBytes;
  // kOther: the bytes are in the record file instead, `otherLength` of them at `otherAt`.
  bool otherStored = false;
  size_t otherAt = 0, otherLength = 0;
};

// One section of the file, in the order the script's section list names them.
struct ManifestBank {
  bool image = true;             // an image bank, or a sound bank
  std::string header;            // bank bytes 3 to 39, after the tag
  std::string comment;           // image banks: the comment's bytes
  bool openEnded = false;        // the size field says 0 ("to the end of the file") when it can
  std::optional<uint32_t> size;  // the size field as written, when it is not the data's size
  std::vector<BankRecords> records;
};

struct Manifest {
  std::string folder;  // the manifest's folder; paths below are resolved
  std::string script;
  std::string comment;     // the first image bank's comment, as bytes (without "banks")
  std::string fileHeader;  // file bytes 4 to 7
  std::string recordFile;  // the stored records' file, when entries have "stored"
  // Bytes behind everything the load reads, in the record file: `trailingBytes` at `trailingAt`.
  size_t trailingAt = 0, trailingBytes = 0;
  // The sections in list order, when the manifest says how they are laid out.
  std::optional<std::vector<ManifestBank>> banks;
  std::vector<ManifestPalette> palettes;
  std::vector<ManifestPicture> pictures;
  std::vector<ManifestSound> sounds;
};

// Reads and checks the manifest; paths come back resolved against its folder. On failure the
// message says where in the manifest the problem is (for example `pictures[2].palette: ...`).
bool ReadManifest(const std::string& path, Manifest& manifest, std::string& error);

// The same for a manifest's text already in memory; `path` is where it stands (its folder is
// what the paths in it are resolved against).
bool ParseManifest(std::string_view text, const std::string& path, Manifest& manifest,
                   std::string& error);

// What "stored"."sha256" holds: the hash of the entry's file followed by a zero byte and the
// entry's other keys as compact JSON with sorted keys.
std::string EntryFingerprint(std::string_view fileBytes, std::string_view otherKeys);
// The same of the file at `path`, read in pieces; empty when it cannot be read.
std::string EntryFingerprintOfFile(const std::string& path, std::string_view otherKeys);

}  // namespace rks
