// The present line written as text is the JSON value's dump, byte for byte.
#include "headless/trace_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/virtual_platform.h"

namespace rkora::headless {
namespace {

// Fills a player with chosen numbers, then writes one present line by two routes, as JSON and as
// text with the frame put in afterwards, and compares the strings. Both routes get the same time,
// player and colours, so only the writing can differ.
TEST(TraceLinesTest, PresentTextIsTheDumpOfPresentLine) {
  VirtualClock clock(1000);
  VirtualWaveDevice wave(clock);
  Host host;
  host.wave = &wave;
  Player player(host, kOptionStretch | kOptionDebug);
  const std::string colours(64, 'c');
  const std::string frame = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    uint32_t t;
    int16_t mode;
    uint16_t options;
    uint16_t first;  // the views' fields count up from here
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1010, 3, 7, 1}, Case{4294967295u, -1, 65535, 9},
                        Case{600010, 2, 4, 65530}}) {
    player.screenMode = c.mode;
    player.options = c.options;
    uint16_t value = c.first;
    for (View& v : player.views) {
      for (uint16_t* field : {&v.dstX, &v.dstY, &v.width, &v.height, &v.srcX, &v.srcY}) {
        *field = value;
        // Wraps modulo 65536 and runs on from view to view: 65530 is followed by 65525, then
        // 65510, so long numbers are compared as well as short ones.
        value = static_cast<uint16_t>(value * 3 + 7);
      }
    }
    TraceJson json = PresentLine(c.t, player, colours);
    json["frame"] = frame;
    PresentText text = PresentLineText(c.t, player, colours);
    text.text.insert(text.frameAt, frame);
    EXPECT_EQ(text.text, json.dump()) << "t " << c.t;
  }
}

}  // namespace
}  // namespace rkora::headless
