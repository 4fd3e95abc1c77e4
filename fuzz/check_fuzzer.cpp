// `rks check` on an arbitrary script body: the reading of the script, then a short headless run
// of it, and the findings merged. The body stands behind a header that names an image bank of
// two pictures and a palette and a sound bank of one clip, so that bank numbers are checked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "player/scenario_format.h"
#include "tools/check/scenario_check.h"

namespace {

using namespace rkora::scenario_format;

void U16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> Banks() {
  std::vector<uint8_t> images(kImageBankTag.begin(), kImageBankTag.end());
  images.resize(kBankHeaderSize, 0);
  U16(images, 0);  // no comment
  for (int picture = 0; picture < 2; ++picture) {
    images.push_back(kFirstPictureType);
    U16(images, 0);  // extra length
    U16(images, 37);
    images.resize(images.size() + kPictureSkippedSize, 0);
    images.resize(images.size() + 32, 16);  // two colour tables
    images.insert(images.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  }
  images.push_back(kPaletteType);
  U16(images, 0);
  U16(images, 30);
  U16(images, 6);
  images.insert(images.end(), {1, 2, 3, 4, 5, 6});
  std::vector<uint8_t> sounds(kSoundBankTag.begin(), kSoundBankTag.end());
  sounds.resize(kBankHeaderSize, 0);
  sounds.push_back(kPcmSampleType);
  sounds.resize(sounds.size() + kSoundSpareSize, 0);
  U32(sounds, 4);
  sounds.insert(sounds.end(), {1, 2, 3, 4});
  std::vector<uint8_t> banks;
  U32(banks, uint32_t(images.size()));
  banks.insert(banks.end(), images.begin(), images.end());
  U32(banks, uint32_t(sounds.size()));
  banks.insert(banks.end(), sounds.begin(), sounds.end());
  return banks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> banks = Banks();
  const std::string head = "RKORA 1 0\r\n.\r\np.nak\r\ns.pkn\r\n.\r\n.\r\n";
  if (head.size() + size > kMaxScriptLength) return 0;
  std::vector<uint8_t> file(kFileTag.begin(), kFileTag.end());
  file.resize(kFileHeaderSize, 0);
  U16(file, uint32_t(head.size() + size));
  file.insert(file.end(), head.begin(), head.end());
  file.insert(file.end(), data, data + size);
  file.insert(file.end(), banks.begin(), banks.end());

  rkora::headless::VirtualRunOptions options;
  options.maxMs = 2000;
  options.maxStatements = 20000;
  options.drawSurface = false;
  const rks::ScenarioCheck check = rks::CheckScenario(
      "fuzz.rks",
      [&file] { return std::make_unique<rkora::MemoryReader>(std::span<const uint8_t>(file)); },
      options);
  for (const rks::CheckFinding& f : check.findings) {
    // Every finding in the script has a place inside it.
    if (f.line != 0 && (f.column == 0 || f.code.empty())) __builtin_trap();
  }
  return 0;
}
