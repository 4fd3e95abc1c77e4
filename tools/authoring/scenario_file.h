// Writing scenario files: the container, the image bank and the sound bank, byte for byte as the
// loader reads them (little-endian sizes, records back to back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rks {

struct PaletteRecord {
  int firstIndex = 0;            // stored as the start offset firstIndex x 3
  std::vector<uint8_t> colours;  // red, green, blue triples
};

struct SoundRecord {
  uint8_t sampleType = 1;  // 1: ADPCM; 0: signed 8-bit PCM
  std::vector<uint8_t> data;
};

inline constexpr uint8_t kAdpcmSampleType = 1;
inline constexpr uint8_t kPcmSampleType = 0;

// An image bank section's data: "NAK" header, comment, the palette records, then the picture
// records (type 1), each table in its own order.
std::vector<uint8_t> BuildImageBank(const std::vector<PaletteRecord>& palettes,
                                    const std::vector<std::vector<uint8_t>>& pictures,
                                    std::string_view comment);

// A sound bank section's data: "PKN" header and the records.
std::vector<uint8_t> BuildSoundBank(const std::vector<SoundRecord>& sounds);

// The whole file: header, script text, then each section as its 4-byte size and its data.
std::vector<uint8_t> BuildScenarioFile(std::string_view script,
                                       const std::vector<std::vector<uint8_t>>& sections);

// Writes the bytes to a temporary file beside `path` and renames it into place, so that a
// failed write never leaves a half-written file under the name.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error);

}  // namespace rks
