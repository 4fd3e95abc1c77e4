/*
 * Lays out records, banks and whole scenarios as bytes and puts them on disk. The record builders
 * return strings that, joined, are the records BuildBank takes; the banks it returns can serve as
 * the sections that follow the script. Length fields come from the data itself, except that a
 * section's size can be overridden. Disk writes go through a replacing file, so a write must end
 * in a commit to take effect.
 */
#include "tools/pack/scenario_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/encode/replacing_file.h"

namespace rks {

using namespace rkora::scenario_format;

namespace {

// Little-endian, low 16 bits only: 0x1234 becomes 34 12, and 65536 would be stored as 0, so a
// length passed here must not exceed 65535.
void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::string PaletteRecordBytes(const PaletteRecord& p) {
  std::vector<uint8_t> b = {kPaletteType};
  PutU16(b, 0);                                     // extra length
  // The field counts bytes, not colours: firstIndex 16 gives 48, stored as 30 00.
  PutU16(b, uint32_t(p.firstIndex) * kColourSize);  // start offset
  PutU16(b, uint32_t(p.colours.size()));            // colour data length
  b.insert(b.end(), p.colours.begin(), p.colours.end());
  return std::string(b.begin(), b.end());
}

// The length must go in before the resize: type, extra length and data length take 5 bytes, and
// the resize then zero-fills up to where the data begins.
std::string PictureRecordBytes(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b = {kFirstPictureType};
  PutU16(b, 0);  // extra length
  PutU16(b, uint32_t(data.size()));
  b.resize(kPictureHeaderSize, 0);  // the 8 bytes the reader skips
  b.insert(b.end(), data.begin(), data.end());
  return std::string(b.begin(), b.end());
}

std::string SoundRecordBytes(const SoundRecord& s) {
  std::vector<uint8_t> b = {s.sampleType};
  // With the type byte already in place, this makes the length field land at kSoundDataLengthAt.
  b.resize(kSoundDataLengthAt, 0);  // the 18 bytes the reader skips
  PutU32(b, uint32_t(s.data.size()));
  b.insert(b.end(), s.data.begin(), s.data.end());
  return std::string(b.begin(), b.end());
}

// Each resize fixes a field's width: a short value is padded and a long one cut, so what follows
// keeps its offset. Without the image bank tag the comment is left out.
std::vector<uint8_t> BuildBank(std::string_view tag, std::string_view header,
                               std::string_view comment, std::string_view records) {
  std::vector<uint8_t> b(tag.begin(), tag.end());
  b.resize(kBankTagSize, 0);
  b.insert(b.end(), header.begin(), header.end());
  b.resize(kBankHeaderSize, 0);
  if (tag == kImageBankTag) {
    PutU16(b, uint32_t(comment.size()));
    b.insert(b.end(), comment.begin(), comment.end());
  }
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

std::vector<uint8_t> BuildScenarioFile(std::string_view script,
                                       const std::vector<std::vector<uint8_t>>& sections,
                                       std::string_view fileHeader,
                                       const std::vector<uint32_t>& sizes) {
  std::vector<uint8_t> b(kFileTag.begin(), kFileTag.end());
  b.insert(b.end(), fileHeader.begin(), fileHeader.end());
  b.resize(kFileHeaderSize, 0);
  PutU16(b, uint32_t(script.size()));
  b.insert(b.end(), script.begin(), script.end());
  for (size_t i = 0; i < sections.size(); ++i) {
    // Sizes are matched by index and may be fewer than the sections; an override changes only the
    // field, and the data still goes in whole.
    PutU32(b, i < sizes.size() ? sizes[i] : uint32_t(sections[i].size()));
    b.insert(b.end(), sections[i].begin(), sections[i].end());
  }
  return b;
}

bool WriteScenarioFile(const std::string& path, std::string_view script,
                       const std::vector<std::vector<uint8_t>>& sections,
                       std::string_view fileHeader, const std::vector<uint32_t>& sizes,
                       const std::vector<uint8_t>& trailing, std::string& error) {
  // The file's head (everything up to the first section) is small: built as BuildScenarioFile
  // builds it, then each section follows.
  const std::vector<uint8_t> head = BuildScenarioFile(script, {}, fileHeader, {});
  ReplacingFile out;
  if (!out.Open(path, error)) return false;
  std::fwrite(head.data(), 1, head.size(), out.stream());
  // Must keep to the layout of BuildScenarioFile's loop, size rule included.
  for (size_t i = 0; i < sections.size(); ++i) {
    std::vector<uint8_t> size;
    PutU32(size, i < sizes.size() ? sizes[i] : uint32_t(sections[i].size()));
    std::fwrite(size.data(), 1, size.size(), out.stream());
    if (!sections[i].empty()) {
      std::fwrite(sections[i].data(), 1, sections[i].size(), out.stream());
    }
  }
  if (!trailing.empty()) std::fwrite(trailing.data(), 1, trailing.size(), out.stream());
  return out.Commit(error);  // a failed write above shows here
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
  return WriteFileReplacing(path, bytes, error);
}

}  // namespace rks
