// The sound statements of a scenario played in the main window, heard through SDL's disk
// driver: the bytes that reach the device are the clips' samples, played once, looped and cut
// off as the statements say.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdlib>
#include <string>

#include "app/main_frame.h"
#include "tests/app/app_test_support.h"

namespace rkora::app {
namespace {

using rkora::test::Bytes;
constexpr uint8_t kSilence = 0x80;

// The samples a clip plays: values from [low, low + 63], never silence, so its edges show.
Bytes Samples(size_t length, uint8_t low) {
  Bytes b(length);
  for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(low + (i * 5) % 64);
  return b;
}

// A PCM record stores signed samples: the played byte with its top bit inverted.
Bytes SignedRecord(const Bytes& samples) {
  Bytes b = samples;
  for (uint8_t& v : b) v ^= 0x80;
  return b;
}

class PlayedStream {
 public:
  explicit PlayedStream(Bytes bytes) : bytes_(std::move(bytes)) {}
  void SkipSilence() {
    while (at_ < bytes_.size() && bytes_[at_] == kSilence) ++at_;
  }
  // The whole clip, byte for byte.
  bool Whole(const Bytes& clip) {
    if (bytes_.size() - at_ < clip.size()) return false;
    for (size_t i = 0; i < clip.size(); ++i) {
      if (bytes_[at_ + i] != clip[i]) return false;
    }
    at_ += clip.size();
    return true;
  }
  // The clip over and over from its start, for as long as the bytes follow it; how many bytes.
  size_t Looped(const Bytes& clip) {
    size_t n = 0;
    while (at_ < bytes_.size() && bytes_[at_] == clip[n % clip.size()]) ++at_, ++n;
    return n;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  Bytes bytes_;
  size_t at_ = 0;
};

// In both MultiTask modes: a held run (off) waits for a clip's end on the device's progress, a
// run on the playback timer polls it.
class StatementSoundTest : public ::testing::TestWithParam<int> {};

TEST_P(StatementSoundTest, ClipsReachTheDevicePlayedLoopedAndCutAsTheScriptSays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    QFile ini(dir.filePath("KORA32.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[OPTIONS]\nRK_MULTITASK=" + std::to_string(GetParam()) + "\n").c_str());
  }
  const QString output = dir.filePath("played.raw");
  ASSERT_EQ(setenv("SDL_AUDIODRIVER", "disk", 1), 0);
  ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", QFile::encodeName(output).constData(), 1), 0);

  const Bytes once = Samples(600, 0);
  const Bytes looped = Samples(400, 64);
  rkora::test::SoundBank sounds;
  sounds.Record(0, SignedRecord(once)).Record(0, SignedRecord(looped));
  // Clip 0 in full; clip 1 looping until clip 0 cuts in; clip 0 again; clip 1 looping until
  // the stop statement; then silence.
  const std::string body = "pcm0 pwt0 pcml1 t20 pcm0 pwt0 pcml1 t40 pst0 t50 \\";
  const Bytes file = rkora::test::Scenario(rkora::test::Script({"noise.pkn"}, body))
                         .Section(sounds.Build())
                         .Build();
  const QString scenario = test::WriteFile(dir, "sound.rks", file);
  {
    MainFrame frame({scenario.toStdString()}, PlayerSettings(dir.filePath("KORA32.INI")));
    frame.show();
    frame.LoadCommandLine();
    ASSERT_TRUE(frame.wave().isOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.playing(); }, 10000));
    EXPECT_EQ(frame.player().runEnd, RunEnd::kMark);
    QTest::qWait(100);  // the device plays out what it holds
  }                     // closing the device completes the file

  QFile played(output);
  ASSERT_TRUE(played.open(QIODevice::ReadOnly));
  const QByteArray all = played.readAll();
  PlayedStream stream(Bytes(all.begin(), all.end()));
  stream.SkipSilence();
  ASSERT_TRUE(stream.Whole(once));
  stream.SkipSilence();
  // About a third of a second of the loop: many passes, the last one cut short.
  EXPECT_GT(stream.Looped(looped), 10 * looped.size());
  stream.SkipSilence();
  ASSERT_TRUE(stream.Whole(once));
  stream.SkipSilence();
  EXPECT_GT(stream.Looped(looped), 10 * looped.size());
  stream.SkipSilence();
  EXPECT_TRUE(stream.AtEnd());
}

INSTANTIATE_TEST_SUITE_P(MultiTask, StatementSoundTest, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

}  // namespace
}  // namespace rkora::app
