// A clip whose record cannot be allocated leaves a null table entry, and the bank reads on; an
// ADPCM clip whose samples cannot be allocated when it first plays plays as silence.
// This test binary makes large nothrow array allocations fail on demand.
// The counting operator new and delete below sit on malloc and free; GCC sees the inlined
// pair and warns of a mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "codecs/sound_clip.h"
#include "player/sound_bank.h"
#include "player/sound_playback.h"
#include "tests/player/test_host.h"

namespace {
bool failLargeArrays = false;
}  // namespace

// Every allocation form replaced, so that allocation and release always pair up.
void* Allocate(size_t size) {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return failLargeArrays && size >= 100000 ? nullptr : Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace rkora::test {
namespace {

TEST(ClipMemoryTest, ClipWithoutMemoryLeavesANullEntryAndTheBankReadsOn) {
  SoundBank bank;
  bank.Record(1, Bytes(120000, 0x11)).Record(0, {1, 2, 3});
  const Bytes section = bank.Build();
  TestPlayer t;
  MemoryReader reader{std::span<const uint8_t>(section)};
  failLargeArrays = true;
  EXPECT_TRUE(LoadSoundBank(*t.player, 0, reader));
  failLargeArrays = false;
  EXPECT_EQ(reader.position(), section.size());
  ASSERT_EQ(t.player->soundCount, 2);
  EXPECT_EQ(t.player->sounds[0], nullptr);
  EXPECT_EQ(t.player->sounds[1]->byteLength, 3u);
  t.player->currentSound = 0;
  EXPECT_FALSE(CurrentSoundPlaying(*t.player));
}

TEST(ClipMemoryTest, AdpcmWithoutMemoryToDecodePlaysAsSilence) {
  SoundBank bank;
  bank.Record(1, Bytes(60000, 0x11));  // 60000 bytes stored, 120000 once decoded
  TestPlayer t;
  ASSERT_TRUE(t.Load(Scenario(Script({"s.pkn"}, "")).Section(bank.Build()).Build()));
  ASSERT_EQ(t.player->sounds[0]->byteLength, 120000u);
  failLargeArrays = true;
  t.player->currentSound = 0;
  t.player->sounds[0]->Play(false);
  failLargeArrays = false;
  EXPECT_EQ(t.player->sounds[0]->byteLength, 0u);
  EXPECT_FALSE(CurrentSoundPlaying(*t.player));  // a wait for it passes at once
}

}  // namespace
}  // namespace rkora::test
