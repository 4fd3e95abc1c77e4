// A small writer of the scenario container for building test fixtures in code: scripts with
// CR LF line ends, image banks, sound banks and whole files, with every field open to tampering.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/scenario_format.h"

namespace rkora::test {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}
inline void Append(Bytes& b, std::string_view more) {
  b.insert(b.end(), more.begin(), more.end());
}

// Lines joined with CR LF, each line ended by one.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s += l;
    s += "\r\n";
  }
  return s;
}

// A well-formed script: "RKORA 1 0", the list header ".", one line per section entry, the two
// closing lines ".", then the body (given as is; end it with a backslash to mark its end).
inline std::string Script(std::initializer_list<std::string_view> sections, std::string_view body) {
  std::string s = std::string(scenario_format::kScriptMagic) + " 1 0\r\n.\r\n";
  for (std::string_view e : sections) {
    s += e;
    s += "\r\n";
  }
  s += ".\r\n.\r\n";
  s += body;
  return s;
}

// The file header: the tag, then the bytes not examined (`spare`, padded with zeros).
inline Bytes FileHeader(std::string_view spare = {}) {
  Bytes b(scenario_format::kFileTag.begin(), scenario_format::kFileTag.end());
  Append(b, spare);
  b.resize(scenario_format::kFileHeaderSize, 0);
  return b;
}

// Picture data: two 16-entry colour tables and the opcode stream.
inline Bytes PictureData(const Bytes& stream, uint8_t table0Base = 16, uint8_t table1Base = 32) {
  Bytes b;
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(table0Base + i));
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(table1Base + i));
  Append(b, stream);
  return b;
}

class ImageBank {
 public:
  ImageBank& Palette(uint16_t startOffset, const Bytes& colourData, const Bytes& extra = {}) {
    records_.push_back(scenario_format::kPaletteType);
    PutU16(records_, static_cast<uint16_t>(extra.size()));
    PutU16(records_, startOffset);
    PutU16(records_, static_cast<uint16_t>(colourData.size()));
    Append(records_, extra);
    Append(records_, colourData);
    return *this;
  }
  // `skipped`: the kPictureSkippedSize bytes behind the extra bytes.
  ImageBank& Picture(const Bytes& data, uint8_t type = scenario_format::kFirstPictureType,
                     const Bytes& extra = {},
                     const Bytes& skipped = Bytes(scenario_format::kPictureSkippedSize, 0xEE)) {
    records_.push_back(type);
    PutU16(records_, static_cast<uint16_t>(extra.size()));
    PutU16(records_, static_cast<uint16_t>(data.size()));
    Append(records_, extra);
    Append(records_, skipped);
    Append(records_, data);
    return *this;
  }
  ImageBank& Raw(const Bytes& bytes) {
    Append(records_, bytes);
    return *this;
  }
  // The section data (without the 4-byte size in front).
  Bytes Build(std::string_view magic = scenario_format::kImageBankTag,
              std::string_view comment = "") const {
    Bytes b;
    Append(b, magic);
    b.resize(scenario_format::kCommentLengthOffset, 0);
    PutU16(b, static_cast<uint16_t>(comment.size()));
    Append(b, comment);
    Append(b, records_);
    return b;
  }

 private:
  Bytes records_;
};

class SoundBank {
 public:
  SoundBank& Record(uint8_t sampleType, const Bytes& data) {
    records_.push_back(sampleType);
    records_.resize(records_.size() + scenario_format::kSoundSpareSize, 0);
    PutU32(records_, static_cast<uint32_t>(data.size()));
    Append(records_, data);
    return *this;
  }
  SoundBank& Raw(const Bytes& bytes) {
    Append(records_, bytes);
    return *this;
  }
  Bytes Build(std::string_view magic = scenario_format::kSoundBankTag) const {
    Bytes b;
    Append(b, magic);
    b.resize(scenario_format::kSoundRecordsOffset, 0);
    Append(b, records_);
    return b;
  }

 private:
  Bytes records_;
};

class Scenario {
 public:
  explicit Scenario(std::string script) : script_(std::move(script)) {}
  // A section: its 4-byte size (the data's size unless given) and its data.
  Scenario& Section(const Bytes& data, std::optional<uint32_t> size = std::nullopt) {
    PutU32(sections_, size.value_or(static_cast<uint32_t>(data.size())));
    Append(sections_, data);
    return *this;
  }
  Scenario& Raw(const Bytes& bytes) {
    Append(sections_, bytes);
    return *this;
  }
  // `header`: the whole file header, the tag too.
  Bytes Build(const Bytes& header = FileHeader()) const {
    Bytes b = header;
    PutU16(b, static_cast<uint16_t>(script_.size()));
    Append(b, script_);
    Append(b, sections_);
    return b;
  }

 private:
  std::string script_;
  Bytes sections_;
};

}  // namespace rkora::test
