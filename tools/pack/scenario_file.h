// Writing scenario files: the container, the image bank and the sound bank, byte for byte as the
// loader reads them (little-endian sizes, records back to back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "player/scenario_format.h"

namespace rks {

struct PaletteRecord {
  int firstIndex = 0;            // stored as the start offset firstIndex x 3
  std::vector<uint8_t> colours;  // red, green, blue triples
};

using rkora::scenario_format::kAdpcmSampleType;
using rkora::scenario_format::kPcmSampleType;

struct SoundRecord {
  uint8_t sampleType = kAdpcmSampleType;  // or kPcmSampleType: signed 8-bit PCM
  std::vector<uint8_t> data;
};

// Whole records, from the type byte on, as the bank readers read them.
std::string PaletteRecordBytes(const PaletteRecord& palette);
std::string PictureRecordBytes(const std::vector<uint8_t>& data);  // kFirstPictureType
std::string SoundRecordBytes(const SoundRecord& sound);

// A bank section's data: the tag (kImageBankTag or kSoundBankTag), the header bytes behind it
// (kBankSpareSize of them, padded with zeros), for an image bank the comment with its length,
// then the records back to back.
std::vector<uint8_t> BuildBank(std::string_view tag, std::string_view header,
                               std::string_view comment, std::string_view records);

// The whole file: header, script text, then each section as its 4-byte size and its data.
// `fileHeader` gives the header's bytes behind the tag (zeros unless given), `sizes` each
// section's size field (by default its data's size).
std::vector<uint8_t> BuildScenarioFile(std::string_view script,
                                       const std::vector<std::vector<uint8_t>>& sections,
                                       std::string_view fileHeader = {},
                                       const std::vector<uint32_t>& sizes = {});

// The same file written to `path` through a temporary file (as WriteFileAtomically), section
// by section, and then `trailing`, bytes behind the last section that nothing reads.
bool WriteScenarioFile(const std::string& path, std::string_view script,
                       const std::vector<std::vector<uint8_t>>& sections,
                       std::string_view fileHeader, const std::vector<uint32_t>& sizes,
                       const std::vector<uint8_t>& trailing, std::string& error);

// Writes the bytes to a temporary file of its own beside `path` and renames it into place, so
// that a failed write never leaves a half-written file under the name and no link planted there
// is written through (replacing_file.h).
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error);

}  // namespace rks
