// Snapshots, recordings and replays in the run driver: a run restored from a snapshot goes on as
// the original did, sound and palettes included, and a recording of a desktop-like run (a late,
// uneven timer, keys pressed at random ticks) replays with every state hash matching.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/sound_playback.h"
#include "tests/support/scenario_writer.h"

namespace rkora {
namespace {

using test::Bytes;

// Keys, the tick clock, random draws, palette applications and sounds whose waits depend on the
// device's position.
constexpr std::string_view kBody =
    "[l60 +@1,1 {=KS,1 +@2,1 } {=KA,1 =@3,T } =@4,R1000 pal@5 =@5,R2 t@6 +@6,3 pcm0 ] "
    "[l40 +@7,1 pwt0 pcml1 t@6 +@6,2 {=KS,1 pst0 } ] \\";

Bytes ScenarioFile(std::string_view body = kBody) {
  test::ImageBank images;
  images.Palette(30, {100, 50, 25, 7, 8, 9});
  images.Palette(750, Bytes(18, 250));
  test::SoundBank sounds;
  sounds.Record(0, Bytes(1654, 0x10)).Record(0, Bytes(3308, 0x20));
  return test::Scenario(test::Script({"pics.nak", "sounds.pkn"}, body))
      .Section(images.Build())
      .Section(sounds.Build())
      .Build();
}

// One step of a desktop-like host: the timer comes this many ms late, then these keys change.
struct Step {
  uint32_t advanceMs;
  std::vector<std::pair<int, bool>> keys;
};

std::vector<Step> Schedule(uint32_t seed, size_t steps) {
  std::vector<Step> schedule;
  uint32_t state = seed;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (size_t i = 0; i < steps; ++i) {
    Step step{5 + next() % 14, {}};
    if (next() % 7 == 0) step.keys.emplace_back(next() % 2 ? 'S' : 'A', next() % 2 == 0);
    schedule.push_back(step);
  }
  return schedule;
}

// A host with a driver: the virtual devices, one scenario loaded.
struct Session {
  explicit Session(const Bytes& file, uint32_t start = 1000)
      : devices(start), driver(devices.host(), 0, nullptr) {
    MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    loaded = driver.LoadFrom(&reader);
  }
  // The steps from `from` on, one host slice each; the state hash after each.
  std::vector<uint64_t> Play(const std::vector<Step>& schedule, size_t from, size_t to) {
    std::vector<uint64_t> hashes;
    for (size_t i = from; i < to; ++i) {
      devices.clock.Advance(schedule[i].advanceMs);
      for (const auto& [key, down] : schedule[i].keys) devices.keys.SetDown(key, down);
      if (driver.RunHostSlice() == SliceEnd::kEnded) break;
      hashes.push_back(StateHash(driver.player()) ^ (CurrentSoundPlaying(driver.player()) ? 1 : 0));
    }
    return hashes;
  }

  VirtualHost devices;
  RunDriver driver;
  bool loaded = false;
};

TEST(Sha256Test, DigestsKnownMessages) {
  struct Case {
    std::string message;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.message.data());
    EXPECT_EQ(HexDigest(Sha256Of({bytes, c.message.size()})), c.hex) << c.message.size();
    // Fed in uneven pieces, the same digest.
    Sha256 pieces;
    for (size_t at = 0; at < c.message.size(); at += 7) {
      pieces.Update({bytes + at, std::min<size_t>(7, c.message.size() - at)});
    }
    EXPECT_EQ(HexDigest(pieces.Finish()), c.hex);
  }
}

TEST(SnapshotTest, ARestoredRunGoesOnAsTheOriginalDid) {
  const Bytes file = ScenarioFile();
  const std::vector<Step> schedule = Schedule(7, 900);
  Session original(file);
  ASSERT_TRUE(original.loaded);
  original.driver.Start();
  original.Play(schedule, 0, 300);

  const RunSnapshot taken = original.driver.TakeSnapshot();
  const std::vector<uint8_t> bytes = EncodeSnapshot(taken);
  EXPECT_LE(bytes.size(), kFrameBytes + 64 * 1024);
  RunSnapshot snapshot;
  std::string error;
  ASSERT_TRUE(DecodeSnapshot(bytes, snapshot, error)) << error;
  EXPECT_FALSE(snapshot.paletteApplications.empty());  // the reds have moved on
  const uint32_t hostClock = original.devices.clock.Milliseconds();
  const std::vector<uint64_t> onward = original.Play(schedule, 300, 900);
  ASSERT_GT(onward.size(), 100u);

  // Into a fresh driver whose host's clock reads something else: the scripts' clock goes on.
  Session restored(file, 50000);
  for (int key = 0; key < 256; ++key) restored.devices.keys.SetDown(key, snapshot.keysDown[key]);
  ASSERT_TRUE(restored.driver.RestoreSnapshot(snapshot, error)) << error;
  EXPECT_EQ(restored.Play(schedule, 300, 900), onward);

  // Back into the original driver, as a seek back does: again the same, and the recording cut
  // back to the snapshot records the same calls anew.
  original.devices.clock.Set(hostClock);
  for (int key = 0; key < 256; ++key) original.devices.keys.SetDown(key, snapshot.keysDown[key]);
  const uint64_t callsBefore = original.driver.recording().calls;
  ASSERT_TRUE(original.driver.RestoreSnapshot(snapshot, error)) << error;
  EXPECT_EQ(original.driver.recording().calls, snapshot.recording.calls);
  EXPECT_EQ(original.Play(schedule, 300, 900), onward);
  EXPECT_EQ(original.driver.recording().calls, callsBefore);
}

TEST(SnapshotTest, IsRefusedForAnotherFileAndWhenDamaged) {
  Session session(ScenarioFile());
  session.driver.Start();
  session.Play(Schedule(3, 50), 0, 50);
  const RunSnapshot snapshot = session.driver.TakeSnapshot();
  std::string error;

  Session other(ScenarioFile("[l60 +@1,1 t@6 +@6,3 ] \\"));
  EXPECT_FALSE(other.driver.RestoreSnapshot(snapshot, error));
  EXPECT_NE(error.find("another scenario file"), std::string::npos) << error;

  std::vector<uint8_t> bytes = EncodeSnapshot(snapshot);
  RunSnapshot decoded;
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> wrongVersion = bytes;
  wrongVersion[8] = 99;
  const Damage damages[] = {
      {"cut short", {bytes.begin(), bytes.end() - 1}, "damaged"},
      {"a byte too many",
       [&] {
         std::vector<uint8_t> longer = bytes;
         longer.push_back(0);
         return longer;
       }(),
       "damaged"},
      {"not a snapshot", {'R', 'K', 'S', 0, 0, 0, 0, 0, 1, 0}, "not a saved state"},
      {"another version", wrongVersion, "version 99"},
  };
  for (const Damage& d : damages) {
    EXPECT_FALSE(DecodeSnapshot(d.bytes, decoded, error)) << d.what;
    EXPECT_NE(error.find(d.message), std::string::npos) << d.what << ": " << error;
  }

  // A snapshot of this file with values no run of it can have changes nothing.
  RunSnapshot impossible = snapshot;
  impossible.cursor = 60000;
  const int16_t before = session.driver.player().variables[1];
  EXPECT_FALSE(session.driver.RestoreSnapshot(impossible, error));
  EXPECT_NE(error.find("cursor"), std::string::npos) << error;
  impossible = snapshot;
  impossible.callDepth = 65;
  EXPECT_FALSE(session.driver.RestoreSnapshot(impossible, error));
  EXPECT_EQ(session.driver.player().variables[1], before);
}

// Replays `recording` in a fresh driver holding `file`; the state hash after the last call.
struct Replayed {
  bool started = false;
  std::string error;
  std::optional<ReplayMismatch> mismatch;
  uint64_t calls = 0;
  uint64_t finalHash = 0;
};
Replayed Replay(const Bytes& file, std::shared_ptr<const RunRecording> recording,
                bool anyScenario) {
  Replayed out;
  Session session(file, 123456);
  out.started = session.driver.StartReplay(recording, anyScenario, out.error);
  if (!out.started) return out;
  SliceEnd end;
  while (const std::optional<uint32_t> at = session.driver.NextReplayClock()) {
    session.devices.clock.Set(*at);
    if (!session.driver.ReplayCall(end)) break;
    ++out.calls;
  }
  out.mismatch = session.driver.replayMismatch();
  out.finalHash = StateHash(session.driver.player());
  return out;
}

TEST(RecordingTest, ADesktopRunReplaysWithEveryHashMatching) {
  const Bytes file = ScenarioFile();
  Session desktop(file);
  desktop.driver.player().random.Seed(4242);
  desktop.driver.Start();
  const std::vector<Step> schedule = Schedule(11, 1500);
  desktop.Play(schedule, 0, schedule.size());
  const RunRecording recorded = desktop.driver.recording();
  EXPECT_GT(recorded.calls, 500u);
  EXPECT_EQ(recorded.header.randomState, 4242u);

  // Through the file form.
  auto recording = std::make_shared<RunRecording>();
  std::string error;
  ASSERT_TRUE(DecodeRecording(EncodeRecording(recorded), *recording, error)) << error;
  const Replayed replayed = Replay(file, recording, false);
  ASSERT_TRUE(replayed.started) << replayed.error;
  EXPECT_FALSE(replayed.mismatch) << replayed.mismatch->what;
  EXPECT_EQ(replayed.calls, recorded.calls);
  EXPECT_EQ(replayed.finalHash, StateHash(desktop.driver.player()));
}

// A seek back: a snapshot of the run put back, and the run's own recording replayed on from it,
// so that the keys pressed after the snapshot come again although the host holds none now.
TEST(RecordingTest, ASeekBackReplaysTheRunsOwnRecordingFromASnapshot) {
  const Bytes file = ScenarioFile();
  const std::vector<Step> schedule = Schedule(19, 900);
  Session desktop(file);
  desktop.driver.Start();
  desktop.Play(schedule, 0, 300);
  const RunSnapshot snapshot = desktop.driver.TakeSnapshot();
  const uint32_t hostClock = desktop.devices.clock.Milliseconds();
  const std::vector<uint64_t> onward = desktop.Play(schedule, 300, 900);
  ASSERT_GT(onward.size(), 300u);
  auto recording = std::make_shared<const RunRecording>(desktop.driver.recording());
  const std::vector<uint8_t> recorded = EncodeRecording(*recording);

  // The host's clock as it went then (its sound device plays by it).
  for (int key = 0; key < 256; ++key) desktop.devices.keys.SetDown(key, false);
  desktop.devices.clock.Set(hostClock);
  std::string error;
  ASSERT_TRUE(desktop.driver.ReplayFrom(recording, snapshot, error)) << error;
  EXPECT_EQ(desktop.driver.recordedCalls(), snapshot.recording.calls);
  std::vector<uint64_t> replayed;
  SliceEnd end;
  for (size_t i = 300; desktop.driver.NextReplayClock(); ++i) {
    desktop.devices.clock.Advance(schedule[i].advanceMs);
    if (!desktop.driver.ReplayCall(end)) break;
    replayed.push_back(StateHash(desktop.driver.player()) ^
                       (CurrentSoundPlaying(desktop.driver.player()) ? 1 : 0));
  }
  EXPECT_FALSE(desktop.driver.replayMismatch());
  EXPECT_EQ(replayed, onward);
  // The run's recording is the same again, call for call.
  EXPECT_EQ(EncodeRecording(desktop.driver.recording()), recorded);

  // A step back in another driver, replayed at once (its host's clock stands still): to a call
  // between, then on with the host's readings from the last clock reading the replay handed out,
  // and the sound where the replayed run had it.
  Session debugger(file, 77777);
  ASSERT_TRUE(debugger.driver.ReplayFrom(recording, snapshot, error)) << error;
  ASSERT_TRUE(debugger.driver.ReplayTo(snapshot.recording.calls + 100));
  EXPECT_EQ(
      StateHash(debugger.driver.player()) ^ (CurrentSoundPlaying(debugger.driver.player()) ? 1 : 0),
      onward[99]);
  debugger.driver.EndReplay();
  EXPECT_FALSE(debugger.driver.replaying());
  EXPECT_FALSE(debugger.driver.ReplayTo(snapshot.recording.calls + 200));
  for (size_t i = 0; i < 400; ++i) {
    for (const auto& [key, down] : schedule[i].keys) debugger.devices.keys.SetDown(key, down);
  }
  EXPECT_EQ(debugger.Play(schedule, 400, 900),
            std::vector<uint64_t>(onward.begin() + 100, onward.end()));

  // Refused: a recording that does not hold the snapshot's calls, or that begins mid-run.
  RunRecording shorter = *recording;
  shorter.calls = snapshot.recording.calls - 1;
  EXPECT_FALSE(
      debugger.driver.ReplayFrom(std::make_shared<RunRecording>(shorter), snapshot, error));
  EXPECT_NE(error.find("not a point"), std::string::npos) << error;
  RunRecording midRun = *recording;
  midRun.firstCall = 5;
  EXPECT_FALSE(debugger.driver.ReplayFrom(std::make_shared<RunRecording>(midRun), snapshot, error));
}

TEST(RecordingTest, AChangedFileIsRefusedOrNamesTheFirstTickThatDiffers) {
  const Bytes file = ScenarioFile();
  Session desktop(file);
  desktop.driver.Start();
  desktop.Play(Schedule(5, 600), 0, 600);
  auto recording = std::make_shared<RunRecording>(desktop.driver.recording());

  // The second loop counts by 3 instead of 1: the run parts from the recording in it.
  const Bytes changed = ScenarioFile(
      "[l60 +@1,1 {=KS,1 +@2,1 } {=KA,1 =@3,T } =@4,R1000 pal@5 =@5,R2 t@6 +@6,3 pcm0 ] "
      "[l40 +@7,3 pwt0 pcml1 t@6 +@6,2 {=KS,1 pst0 } ] \\");
  const Replayed refused = Replay(changed, recording, false);
  EXPECT_FALSE(refused.started);
  EXPECT_NE(refused.error.find("another scenario file"), std::string::npos) << refused.error;

  const Replayed replayed = Replay(changed, recording, true);
  ASSERT_TRUE(replayed.started);
  ASSERT_TRUE(replayed.mismatch);
  // The first loop waits 3 ticks 60 times, 60 ticks to a second: 3 s of run, then the first
  // state hash after it.
  EXPECT_GE(replayed.mismatch->runMs, 3000u);
  EXPECT_LT(replayed.mismatch->runMs, 3000u + kRecordingHashMs + 100);
  EXPECT_GT(replayed.mismatch->call, 0u);

  // Cut short, the recording says so where it ends.
  RunRecording cut = *recording;
  cut.stream.resize(cut.stream.size() / 2);
  cut.stream.push_back(0x42);  // no op
  const Replayed damaged = Replay(file, std::make_shared<RunRecording>(cut), false);
  ASSERT_TRUE(damaged.mismatch);
  EXPECT_NE(damaged.mismatch->what.find("damaged"), std::string::npos);
}

// A page seeks by restoring a snapshot of a run made in another driver (its background run) and
// playing on: with that run's recording as the path, the recording replays from the start.
TEST(RecordingTest, ARunRestoredOnAnotherDriversPathReplaysFromTheStart) {
  const Bytes file = ScenarioFile();
  const std::vector<Step> schedule = Schedule(13, 900);
  Session background(file);
  background.driver.Start();
  background.Play(schedule, 0, 400);
  const RunSnapshot snapshot = background.driver.TakeSnapshot();
  background.Play(schedule, 400, 600);  // the path goes on past the snapshot
  const RunRecording path = background.driver.recording();

  Session page(file, 777);
  page.driver.Start();
  page.Play(schedule, 0, 100);  // its own run before the seek is left behind
  for (int key = 0; key < 256; ++key) page.devices.keys.SetDown(key, snapshot.keysDown[key]);
  std::string error;
  ASSERT_TRUE(page.driver.RestoreSnapshotOnPath(snapshot, path, error)) << error;
  EXPECT_EQ(page.driver.recording().calls, snapshot.recording.calls);
  page.Play(schedule, 400, 900);
  const RunRecording recorded = page.driver.recording();
  EXPECT_EQ(recorded.firstCall, 0u);
  const Replayed replayed = Replay(file, std::make_shared<RunRecording>(recorded), false);
  ASSERT_TRUE(replayed.started) << replayed.error;
  EXPECT_FALSE(replayed.mismatch) << replayed.mismatch->what;
  EXPECT_EQ(replayed.calls, recorded.calls);
  EXPECT_EQ(replayed.finalHash, StateHash(page.driver.player()));

  // Without the path the recording starts at the snapshot and does not replay alone.
  Session other(file);
  ASSERT_TRUE(other.driver.RestoreSnapshot(snapshot, error)) << error;
  EXPECT_EQ(other.driver.recording().firstCall, snapshot.recording.calls);
}

}  // namespace
}  // namespace rkora
