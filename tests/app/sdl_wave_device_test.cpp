// The SDL wave device on SDL's disk driver, which writes every byte the device plays to a file:
// the bytes that reach the device are the clip's samples, repeated and cut off as asked, and the
// position counts them.
#include "app/sdl_wave_device.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace rkora::app {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kSilence = 0x80;

// Bytes from [low, low + 63], never the silence value, so a clip's edges show in the output.
Bytes Clip(size_t length, uint8_t low) {
  Bytes b(length);
  for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(low + (i * 7) % 64);
  return b;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SdlWaveDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    output = dir.filePath("played.raw");
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
    ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", QFile::encodeName(output).constData(), 1), 0);
  }
  // What the device wrote, with the silence before the first sound left out.
  Bytes Played() {
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = file.readAll();
    Bytes b(all.begin(), all.end());
    size_t start = 0;
    while (start < b.size() && b[start] == kSilence) ++start;
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
  }
  // Plays out what is queued plus a little silence, then closes the SDL device itself so the file
  // is complete.
  void Finish(SdlWaveDevice& device, uint64_t bytes) {
    ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= bytes; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    device.Close();
    device.CloseSdlDevice();
  }
  void CheckTheNextClipCutsIn(bool stopFirst);

  QTemporaryDir dir;
  QString output;
};

TEST_F(SdlWaveDeviceTest, PlaysTheClipAsManyTimesAsAsked) {
  SdlWaveDevice device;
  ASSERT_TRUE(device.Open(16540));
  EXPECT_EQ(device.PositionBytes(), 0u);
  const Bytes clip = Clip(700, 0);
  device.Play(clip, 3);
  Finish(device, 2100);

  const Bytes played = Played();
  ASSERT_GE(played.size(), 2100u);
  for (size_t i = 0; i < 2100; ++i) ASSERT_EQ(played[i], clip[i % 700]) << "byte " << i;
  for (size_t i = 2100; i < played.size(); ++i) ASSERT_EQ(played[i], kSilence) << "byte " << i;
}

// A second clip, after a stop or straight away, cuts the first one off and plays from its own
// beginning.
void SdlWaveDeviceTest::CheckTheNextClipCutsIn(bool stopFirst) {
  SdlWaveDevice device;
  ASSERT_TRUE(device.Open(16540));
  const Bytes first = Clip(16540, 0);  // a second long
  const Bytes second = Clip(900, 64);
  device.Play(first, 1);
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= 2000; }));
  if (stopFirst) {
    device.Stop();
    EXPECT_EQ(device.PositionBytes(), 0u);
  }
  device.Play(second, 1);
  Finish(device, 900);

  const Bytes played = Played();
  size_t i = 0;
  while (i < played.size() && played[i] < 64) {
    ASSERT_EQ(played[i], first[i]) << "byte " << i;
    ++i;
  }
  EXPECT_GE(i, 2000u);
  EXPECT_LT(i, first.size());  // cut off before its end
  while (i < played.size() && played[i] == kSilence) ++i;
  ASSERT_GE(played.size() - i, second.size());
  for (size_t k = 0; k < second.size(); ++k) ASSERT_EQ(played[i + k], second[k]) << "byte " << k;
}

TEST_F(SdlWaveDeviceTest, AStopCutsTheClipOffAndTheNextOneStartsFromItsBeginning) {
  CheckTheNextClipCutsIn(/*stopFirst=*/true);
}

TEST_F(SdlWaveDeviceTest, APlayTakesOverFromTheClipThatPlays) {
  CheckTheNextClipCutsIn(/*stopFirst=*/false);
}

TEST_F(SdlWaveDeviceTest, ThePositionCountsOnThroughRepeatsAndNeedsAnOpenDevice) {
  SdlWaveDevice device;
  EXPECT_EQ(device.PositionBytes(), std::nullopt);
  ASSERT_TRUE(device.Open(8000));
  EXPECT_EQ(device.rate(), 8000u);
  const Bytes clip = Clip(100, 0);
  device.Play(clip, 65535);
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) > 1000; }));
  device.Close();
  EXPECT_EQ(device.PositionBytes(), std::nullopt);
  // Reopening starts over at 0, with nothing queued.
  ASSERT_TRUE(device.Open(16540));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(device.PositionBytes(), 0u);
}

TEST_F(SdlWaveDeviceTest, VolumeScalesTheDistanceFromSilenceAndMuteSilencesAll) {
  SdlWaveDevice device;
  ASSERT_TRUE(device.Open(16540));
  Bytes clip = Clip(600, 0);  // far below silence
  for (size_t i = 300; i < clip.size(); ++i) clip[i] = static_cast<uint8_t>(192 + i % 64);  // above
  device.SetVolume(50);
  device.Play(clip, 1);
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= 600; }));
  device.SetMuted(true);  // the position still counts what a muted clip plays
  device.Play(clip, 1);
  Finish(device, 600);

  const Bytes played = Played();
  ASSERT_GE(played.size(), 600u);
  for (size_t i = 0; i < 600; ++i) {
    const int level = int{clip[i]} - kSilence;
    ASSERT_EQ(played[i], kSilence + level * 128 / 256) << "byte " << i;
  }
  for (size_t i = 600; i < played.size(); ++i) ASSERT_EQ(played[i], kSilence) << "byte " << i;
}

TEST_F(SdlWaveDeviceTest, APauseHoldsTheClipAndItsPositionWhereTheyStand) {
  SdlWaveDevice device;
  ASSERT_TRUE(device.Open(16540));
  const Bytes clip = Clip(16540, 0);  // a second long
  device.Play(clip, 1);
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= 2000; }));
  device.SetPaused(true);
  EXPECT_TRUE(device.Sounding());
  const uint64_t held = device.PositionBytes().value_or(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(device.PositionBytes(), held);
  device.SetPaused(false);
  Finish(device, clip.size());
  EXPECT_FALSE(device.Sounding());

  // Heard in one piece, whatever silence the pause put between its halves.
  Bytes played = Played();
  std::erase(played, kSilence);
  ASSERT_EQ(played.size(), clip.size());
  EXPECT_TRUE(played == clip);
}

// Once a clip has ended and a quarter of a second of silence has followed it, the audio thread
// waits instead of handing out more silence; the next clip wakes it and follows that silence
// directly, however long the wait was. A pause waits the same way.
TEST_F(SdlWaveDeviceTest, SilentTheAudioThreadWaitsAndTheNextClipWakesIt) {
  SdlWaveDevice device;
  ASSERT_TRUE(device.Open(16540));
  const Bytes first = Clip(1000, 0);
  const Bytes second = Clip(1000, 64);
  device.Play(first, 1);
  ASSERT_TRUE(WaitUntil([&] { return device.AudioThreadWaiting(); }));
  EXPECT_FALSE(device.Sounding());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // longer than the tail
  device.Play(second, 2);
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= 1000; }));
  device.SetPaused(true);
  ASSERT_TRUE(WaitUntil([&] { return device.AudioThreadWaiting(); }));
  const uint64_t held = device.PositionBytes().value_or(0);
  EXPECT_LT(held, 2000u);
  device.SetPaused(false);
  Finish(device, 2000);

  const Bytes played = Played();
  ASSERT_GE(played.size(), 3000u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), played.begin()));
  size_t i = first.size();
  while (i < played.size() && played[i] == kSilence) ++i;
  // A quarter of a second is 4135 bytes, handed out in whole buffers of 512.
  const size_t gap = i - first.size();
  EXPECT_GE(gap, 4135u - 512);
  EXPECT_LE(gap, 4135u + 2 * 512);
  Bytes rest(played.begin() + static_cast<std::ptrdiff_t>(i), played.end());
  std::erase(rest, kSilence);  // the pause's silence between the halves
  ASSERT_EQ(rest.size(), 2 * second.size());
  EXPECT_TRUE(std::equal(second.begin(), second.end(), rest.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), rest.begin() + 1000));
}

// A Close keeps the SDL device for the next Open at the same rate (a load closes and reopens,
// and closing the SDL device can take seconds); a clip at another rate gets a device of its own.
TEST_F(SdlWaveDeviceTest, ACloseKeepsTheSdlDeviceForTheNextOpenAtTheSameRate) {
  SdlWaveDevice device;
  ASSERT_TRUE(device.Open(16540));
  EXPECT_FALSE(device.hasSdlDevice());  // not before the first clip
  const Bytes clip = Clip(600, 0);
  device.Play(clip, 1);
  EXPECT_TRUE(device.hasSdlDevice());
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= 600; }));
  device.Close();
  EXPECT_EQ(device.PositionBytes(), std::nullopt);
  EXPECT_TRUE(device.hasSdlDevice());
  ASSERT_TRUE(device.Open(16540));
  EXPECT_EQ(device.PositionBytes(), 0u);
  device.Play(clip, 1);
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= 600; }));
  ASSERT_TRUE(device.Open(8000));
  device.Play(clip, 1);
  EXPECT_TRUE(device.hasSdlDevice());
  ASSERT_TRUE(WaitUntil([&] { return device.PositionBytes().value_or(0) >= 600; }));
  device.CloseSdlDevice();
  EXPECT_FALSE(device.hasSdlDevice());
  EXPECT_TRUE(device.isOpen());  // the next clip opens it again
  device.Play(clip, 1);
  EXPECT_TRUE(device.hasSdlDevice());
}

TEST_F(SdlWaveDeviceTest, WithoutAnyDeviceEverythingIsSilentAndNothingFails) {
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
  SdlWaveDevice device;
  EXPECT_FALSE(device.Open(16540));
  EXPECT_FALSE(device.Open(16540));
  const Bytes clip = Clip(10, 0);
  device.Play(clip, 1);
  device.Stop();
  EXPECT_EQ(device.PositionBytes(), std::nullopt);
}

}  // namespace
}  // namespace rkora::app
