// Scenarios for the hostile-input tests: small, but with every kind of section and record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/player.h"
#include "player/scenario_loader.h"
#include "player/script/run_tick.h"
#include "tests/support/scenario_writer.h"

namespace rkora::test {

using TestHost = VirtualHost;

// Gives the tests scenario files as plain bytes, one built in memory and the rest read from disk.
// The built one joins a script to two image banks and a sound bank and takes no outside input, so
// each call builds it from the same data. The disk list depends on what the tree holds and may be
// empty, which a caller has to allow for.
inline Bytes RichScenario() {
  ImageBank images;
  Bytes colours;
  for (int i = 0; i < 48; ++i) colours.push_back(static_cast<uint8_t>(i * 5));
  const Bytes picture = PictureData({0xF2, 0x05, 0x06, 0xD0, 0xD3, 0xA3, 0xDC, 0x01, 0xF3, 0x02,
                                     0xFD, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  images.Palette(0, colours, {1, 2}).Picture(picture, 1, {3}).Raw({9}).Picture(picture, 2);
  ImageBank second;
  second.Palette(720, Bytes(48, 0xFE));
  SoundBank sounds;
  sounds.Record(1, {0x00, 0x77, 0x12}).Record(0, {0x00, 0x7F, 0x80, 0xFF}).Record(3, {});
  Scenario scenario(Script({"pics.nak", "more.NAK", "noise.pkn", "skip.txt"},
                           "; comment : here\r\ngmode1 wsize0,0,640,400 pal0 d0 d1,5,5 disp0\r\n"
                           "pcm0 [l3 +@1,1 ] t2 pal1 disp0 \\ tail ; kept : too"));
  // Sections follow the order of the names in the script: pics.nak, more.NAK, noise.pkn. No
  // section is added for skip.txt.
  scenario.Section(images.Build(scenario_format::kImageBankTag, "hello"))
      .Section(second.Build())
      .Section(sounds.Build());
  return scenario.Build();
}

// The scenarios of the repository: the demo (when it has been built) and any .rks in examples/.
inline std::vector<std::pair<std::string, Bytes>> RepositoryScenarios(const char* demo,
                                                                      const char* examplesDir) {
  std::vector<std::pair<std::string, Bytes>> found;
  auto add = [&](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened is left out of the list without an error.
    if (!in) return;
    found.emplace_back(p.string(), Bytes(std::istreambuf_iterator<char>(in), {}));
  };
  if (std::filesystem::exists(demo)) add(demo);
  std::error_code ec;
  // Passing ec makes a missing folder an empty loop instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(examplesDir, ec)) {
    if (e.path().extension() == ".rks") add(e.path());
  }
  return found;
}

}  // namespace rkora::test
