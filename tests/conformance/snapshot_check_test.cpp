// The snapshot check over scenarios made up at random from the statements whose state a snapshot
// must carry (loops, calls of the clock, keys, random draws, palettes, sounds and their waits),
// and over the demo: every restored run gives the rest of the original trace.
#include "headless/snapshot_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/conformance/conformance_run.h"

namespace rkora {
namespace {

using test::Bytes;

// An xorshift generator whose draws depend on the seed alone, so a failing seed can be run again
// by its number. Statement and Keys share one state, so the order in which they are called decides
// what each gives.
class Generator {
 public:
  // Unsigned arithmetic wraps here by design. The 1 gives seed 0 a working state, as an xorshift
  // state of 0 would stay 0 for good.
  explicit Generator(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  // Gives a number from 0 to n - 1; n must not be 0.
  uint32_t Below(uint32_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % n;
  }
  // A statement, or at depth below 2 now and then a counted loop of them.
  std::string Statement(int depth) {
    const auto n = [&](uint32_t below) { return std::to_string(Below(below)); };
    // With 12 choices the number 11 falls through to the loop; at depth 2 there are only 11, so
    // loops nest at most two deep and the recursion ends.
    switch (Below(depth < 2 ? 12 : 11)) {
      case 0:
        return "+@" + n(8) + "," + n(9) + " ";
      case 1:
        return "=@" + n(8) + ",R" + n(500) + " ";
      case 2:
        return "pal" + n(2) + " ";
      case 3:
        return "pcm" + n(2) + " ";
      case 4:
        return "pcml" + n(2) + " ";
      case 5:
        return "pwt0 ";
      case 6:
        return "pst0 ";
      case 7:
        return "tc" + std::to_string(1 + Below(40)) + " ";
      case 8:
        // Variables 9 and 10 lie outside the 0-7 that the first two cases write, so nothing
        // overwrites this key count or the clock reading below.
        return "{=KS,1 +@9,1 } ";
      case 9:
        return "=@10,T disp0 ";
      case 10:
        return "count" + std::to_string(3000 + Below(9000)) + " ";
      default: {
        std::string loop = "[l" + std::to_string(2 + Below(6)) + " ";
        for (uint32_t i = 0, count = 1 + Below(4); i < count; ++i) loop += Statement(depth + 1);
        // The closing tc makes each pass take time, whatever statements were drawn for it.
        return loop + "tc" + std::to_string(1 + Below(10)) + " ] ";
      }
    }
  }
  std::string Keys() {
    std::string keys;
    // Times rise from 1000-1399 in steps of 100-999 and stay below 6000, so there is at least one
    // event. Press or release is drawn afresh, so the same one may come twice running.
    for (uint32_t ms = 1000 + Below(400); ms < 6000; ms += 100 + Below(900)) {
      keys += (keys.empty() ? "" : ",") + std::to_string(ms) + (Below(2) ? "+s" : "-s");
    }
    return keys;
  }

 private:
  uint32_t state_;
};

// Two palettes and two sounds, since the statements draw 0 or 1. The first palette number is a
// byte offset: 750 / 3 is colour 250, and 18 bytes fill colours 250-255.
Bytes GeneratedScenario(const std::string& body) {
  test::ImageBank images;
  images.Palette(30, {100, 50, 25, 7, 8, 9});
  images.Palette(750, Bytes(18, 254));
  test::SoundBank sounds;
  sounds.Record(0, Bytes(1654, 0x10)).Record(0, Bytes(3308, 0x20));
  return test::Scenario(test::Script({"pics.nak", "sounds.pkn"}, body))
      .Section(images.Build())
      .Section(sounds.Build())
      .Build();
}

void ExpectAgreement(const rkora::headless::SnapshotCheck& check) {
  ASSERT_TRUE(check.loaded);
  // A run without snapshots would have no disagreements either, and would pass with nothing
  // compared.
  EXPECT_GT(check.snapshots, 0u);
  for (const auto& d : check.disagreements) {
    ADD_FAILURE() << "snapshot at " << d.snapshotMs << " ms, line " << d.line
                  << "\n  original: " << d.expected << "\n  restored: " << d.restored;
  }
}

TEST(SnapshotCheckTest, GeneratedScenariosRestoreToTheSameTrace) {
  test::ScenarioFolder folder;
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    Generator generate(seed);
    std::string body;
    for (int i = 0; i < 14; ++i) body += generate.Statement(0);
    body += "tc40 \\";  // so that even a short one has a few snapshots
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << body);
    const std::string file =
        folder.Write("generated_" + std::to_string(seed), GeneratedScenario(body));
    rkora::headless::VirtualRunOptions options;
    options.maxMs = 8000;
    std::string error;
    // The keys are drawn after the body from the same generator, so a change to Statement changes
    // them too.
    ASSERT_TRUE(rkora::headless::ParseKeySpec(generate.Keys(), options.keys, error)) << error;
    ExpectAgreement(rkora::headless::CheckSnapshots(file, options, 100));
  }
}

TEST(SnapshotCheckTest, TheDemoRestoresToTheSameTrace) {
  rkora::headless::VirtualRunOptions options;
  ExpectAgreement(rkora::headless::CheckSnapshots(RKORA_DEMO_RKS, options));
  std::string error;
  ASSERT_TRUE(
      rkora::headless::ParseKeySpec("3000+space,3100-space,12000+esc", options.keys, error));
  // The options object still holds the keys parsed above, so this second check covers keys and
  // flags together.
  options.options = kOptionStretch | kOptionSkipFrames;
  ExpectAgreement(rkora::headless::CheckSnapshots(RKORA_DEMO_RKS, options, 500));
}

}  // namespace
}  // namespace rkora
