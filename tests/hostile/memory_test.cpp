// Whatever a file claims, loading it takes at most twice the file's size plus a few megabytes,
// and extracting it or packing what extract wrote at most twice the file's size plus 64 MB.
// This test binary counts every byte allocated through operator new.
// The counting operator new and delete below sit on malloc and free; GCC sees the inlined
// pair and warns of a mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <span>

#include "tests/hostile/hostile_scenarios.h"
#include "tests/tools/tool_fixtures.h"
#include "tools/pack/extract.h"
#include "tools/pack/pack.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<size_t*>(block) = size;
  const size_t now = liveBytes.fetch_add(size) + size;
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeader;
  liveBytes.fetch_sub(*static_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  CountedFree(p);
}

namespace rkora::test {
namespace {

constexpr size_t kFewMegabytes = 8u << 20;

// Peak bytes allocated while loading `file` (the player itself and the input excluded).
size_t LoadPeak(const Bytes& file) {
  TestHost h;
  Player player(h.host(), 0);
  MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
  peakBytes = liveBytes.load();
  const size_t before = liveBytes.load();
  LoadScenarioFrom(player, &reader);
  return peakBytes.load() - before;
}

Bytes WithSection(const std::string& entry, const Bytes& section, uint32_t size) {
  return Scenario(Script({entry}, "\\")).Section(section, size).Build();
}

TEST(LoadMemoryTest, LengthsThatClaimMoreThanTheFileHolds) {
  struct Case {
    const char* name;
    Bytes file;
  };
  // A sound record that claims 4 GB of data and holds 1 MB.
  Bytes sound = SoundBank().Build();
  sound.push_back(1);
  sound.resize(sound.size() + 18, 0);
  PutU32(sound, 0xFFFFFFFFu);
  sound.resize(sound.size() + (1u << 20), 0x11);
  // Picture and palette records that claim 65535 bytes each, back to back, truncated.
  Bytes images = ImageBank().Build();
  for (int i = 0; i < 2000; ++i) {
    const uint8_t type = (i % 2) ? 1 : 0;
    images.push_back(type);
    PutU16(images, 0);
    PutU16(images, 0xFFFF);
    if (type == 0) PutU16(images, 0xFFFF);
    images.resize(images.size() + (type ? 8 : 0) + 10, 0);
  }
  const Case cases[] = {
      {"sound length 4 GB", WithSection("s.pkn", sound, 0)},
      {"section size 4 GB", WithSection("s.pkn", sound, 0xFFFFFFF0u)},
      {"picture and palette lengths", WithSection("p.nak", images, 0)},
  };
  for (const Case& c : cases) {
    const size_t peak = LoadPeak(c.file);
    EXPECT_LE(peak, 2 * c.file.size() + kFewMegabytes) << c.name << ": file " << c.file.size();
  }
}

TEST(LoadMemoryTest, LargeAdpcmBankStaysWithinTwiceTheFileSize) {
  // ADPCM decodes to twice its size; the load must not hold a second copy of the data beside it.
  SoundBank bank;
  bank.Record(1, Bytes(24u << 20, 0x37));
  const Bytes file = WithSection("s.pkn", bank.Build(), 0);
  const size_t peak = LoadPeak(file);
  EXPECT_LE(peak, 2 * file.size() + kFewMegabytes) << "file " << file.size();
}

// Peak bytes allocated while extracting `file` to a folder and while packing what it wrote again;
// the rebuilt file must be the same.
struct ToolPeaks {
  size_t extract = 0, pack = 0;
};
ToolPeaks ExtractAndPackPeaks(const Bytes& file) {
  rks::test::ScratchFolder dir;
  const std::string in = dir / "in.rks", out = dir / "out.rks", folder = dir / "x";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  ToolPeaks peaks;
  std::string error;
  peakBytes = liveBytes.load();
  size_t before = liveBytes.load();
  rks::ExtractReport extracted;
  EXPECT_EQ(rks::ExtractScenario(in, folder, {}, extracted, error), rks::ExtractResult::kDone)
      << error;
  peaks.extract = peakBytes.load() - before;
  peakBytes = liveBytes.load();
  before = liveBytes.load();
  rks::PackReport packed;
  EXPECT_TRUE(rks::PackScenario(folder + "/manifest.json", out, rks::PackOptions{}, packed, error))
      << error;
  peaks.pack = peakBytes.load() - before;
  std::ifstream rebuilt(out, std::ios::binary);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), std::istreambuf_iterator<char>(rebuilt),
                         std::istreambuf_iterator<char>(),
                         [](uint8_t a, char b) { return a == uint8_t(b); }));
  return peaks;
}

TEST(ToolMemoryTest, ExtractAndPackStayWithinTwiceTheFileSize) {
  constexpr size_t kBound = 64u << 20;
  struct Case {
    const char* name;
    Bytes file;
  };
  // Millions of one-byte records (types 4 to 255, which the player passes over), and one long
  // ADPCM clip, which decodes to twice its size.
  Bytes others = ImageBank().Build();
  others.resize(others.size() + (12u << 20), 0x05);
  SoundBank clip;
  clip.Record(1, Bytes(12u << 20, 0x37));
  const Case cases[] = {
      {"one-byte records", WithSection("o.nak", others, 0)},
      {"a long ADPCM clip", WithSection("s.pkn", clip.Build(), 0)},
  };
  for (const Case& c : cases) {
    const ToolPeaks peaks = ExtractAndPackPeaks(c.file);
    EXPECT_LE(peaks.extract, 2 * c.file.size() + kBound) << c.name << ": file " << c.file.size();
    EXPECT_LE(peaks.pack, 2 * c.file.size() + kBound) << c.name << ": file " << c.file.size();
  }
}

}  // namespace
}  // namespace rkora::test
