/*
 * Builds a scenario file in memory and then puts it on disk. BuildImageBank and BuildSoundBank
 * each return one section's bytes, BuildScenarioFile joins such sections behind the script, and
 * WriteFileAtomically stores the result. Each builder appends to one growing vector, so the order
 * of its calls is the layout. No section count is stored, so the sections must come in the order
 * of the script's own list.
 */
#include "tools/authoring/scenario_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace rks {
namespace {

// Low byte first: 0x1234 becomes 34 12. Bits above the lowest 16 are dropped, so a length must be
// at most 65535.
void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Bank headers: the tag and 5 bytes, then 32 reserved bytes (zeros; nothing reads them).
void PutBankHeader(std::vector<uint8_t>& b, std::string_view tag) {
  std::array<uint8_t, 40> header{};
  std::copy_n(tag.begin(), std::min<size_t>(tag.size(), 8), header.begin());
  b.insert(b.end(), header.begin(), header.end());
}

}  // namespace

std::vector<uint8_t> BuildImageBank(const std::vector<PaletteRecord>& palettes,
                                    const std::vector<std::vector<uint8_t>>& pictures,
                                    std::string_view comment) {
  std::vector<uint8_t> b;
  PutBankHeader(b, "NAK");
  PutU16(b, uint32_t(comment.size()));
  b.insert(b.end(), comment.begin(), comment.end());
  for (const PaletteRecord& p : palettes) {
    b.push_back(0);
    PutU16(b, 0);                           // extra length
    // In bytes, three to a colour: first index 16 is stored as 48.
    PutU16(b, uint32_t(p.firstIndex) * 3);  // start offset
    PutU16(b, uint32_t(p.colours.size()));  // colour data length
    b.insert(b.end(), p.colours.begin(), p.colours.end());
  }
  for (const std::vector<uint8_t>& data : pictures) {
    b.push_back(1);
    PutU16(b, 0);  // extra length
    PutU16(b, uint32_t(data.size()));
    // These bytes are not counted in the size before them, which covers the picture data alone.
    b.resize(b.size() + 8, 0);  // the 8 bytes the reader skips
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

std::vector<uint8_t> BuildSoundBank(const std::vector<SoundRecord>& sounds) {
  std::vector<uint8_t> b;
  PutBankHeader(b, "PKN");
  for (const SoundRecord& s : sounds) {
    b.push_back(s.sampleType);
    // With the type and the size this makes 23 bytes before the sample data.
    b.resize(b.size() + 18, 0);  // 16 + 2 bytes the reader skips
    PutU32(b, uint32_t(s.data.size()));
    b.insert(b.end(), s.data.begin(), s.data.end());
  }
  return b;
}

std::vector<uint8_t> BuildScenarioFile(std::string_view script,
                                       const std::vector<std::vector<uint8_t>>& sections) {
  // Eight bytes here put the script's size at offset 8 and its text at offset 10.
  std::vector<uint8_t> b = {'R', 'K', 'S', 0, 0, 0, 0, 0};
  PutU16(b, uint32_t(script.size()));
  b.insert(b.end(), script.begin(), script.end());
  for (const std::vector<uint8_t>& s : sections) {
    PutU32(b, uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose may change errno, so the reason for a failed write is kept first.
  const int savedErrno = errno;
  // Buffered bytes may be written out only here, so a failing close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = std::string("cannot write: ") + std::strerror(written ? errno : savedErrno);
    std::remove(temporary.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    error = "cannot write: " + ec.message();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace rks
