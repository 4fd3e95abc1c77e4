// The run driver: slices and the waits-for-time test, pause with the scripts' clock held still,
// steps of one tick and one statement, and the notices that let a host show the surface.
#include "driver/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "codecs/sound_clip.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/load_report.h"
#include "player/scenario_format.h"
#include "tests/support/scenario_writer.h"

namespace rkora {
namespace {

// Counts the driver's notices.
class CountingScreen final : public SurfaceScreen {
 public:
  void SurfaceUpdated() override { ++updated; }
  void SurfaceRepainted() override { ++repainted; }
  void SurfaceResized() override { ++resized; }
  void RepaintRequested() override { ++requested; }
  void PresentedInSlice() override { ++presentedInSlice; }
  int updated = 0, repainted = 0, resized = 0, requested = 0, presentedInSlice = 0;
};

class RunDriverTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStart = 1000;

  RunDriverTest() : devices(kStart), driver(devices.host(), 0, &screen) {}

  // Loads a scenario with the given body and no banks, and starts its run.
  void Play(const std::string& body) {
    file = test::Scenario(test::Script({}, body)).Build();
    MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
    ASSERT_TRUE(driver.LoadFrom(&reader));
    driver.Start();
  }
  // The host's clock at kStart + ms.
  void At(uint32_t ms) { devices.clock.Set(kStart + ms); }
  int16_t Var(int i) const { return driver.player().variables[i]; }

  VirtualHost devices;
  CountingScreen screen;
  RunDriver driver;
  test::Bytes file;
};

TEST_F(RunDriverTest, SlicesSayWhetherTheRunWaitsGoesOnOrEnded) {
  Play("t60 =@1,5 \\");
  At(10);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kWaiting);  // the clock starts here: due at 1010 ms
  At(1000);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kWaiting);
  At(1010);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kEnded);
  EXPECT_EQ(Var(1), 5);
  EXPECT_EQ(driver.player().runEnd, RunEnd::kMark);
}

TEST_F(RunDriverTest, AScriptThatNeverWaitsComesBackAfterItsBudget) {
  Play("#1 +@2,1 jmp1");
  At(10);
  EXPECT_EQ(driver.RunSlice(100), SliceEnd::kMore);
  EXPECT_EQ(driver.player().runEnd, RunEnd::kLimit);
  const int16_t afterOne = Var(2);
  EXPECT_GT(afterOne, 0);
  EXPECT_EQ(driver.RunSlice(100), SliceEnd::kMore);
  EXPECT_GT(Var(2), afterOne);
}

TEST_F(RunDriverTest, AHostSliceAlsoEndsAfterItsBulkWork) {
  // Each "m" passes over up to 600 rows of 2000 bytes: 1.2 MB of bulk work, so a host slice ends
  // after a few dozen of them rather than thousands. Armed breakpoints end it at the same place.
  constexpr uint64_t kPerCopy = 600 * 2000;
  for (const bool armed : {false, true}) {
    SCOPED_TRACE(armed ? "breakpoints armed" : "not armed");
    Play("#1 +@2,1 m0,0,0,1,2000,600 jmp1");
    driver.ArmBreakpoints(armed);
    At(10);
    EXPECT_EQ(driver.RunHostSlice(), SliceEnd::kMore);
    EXPECT_EQ(driver.player().runEnd, RunEnd::kLimit);
    // It ended at the first copy that took the work past the limit, with the cursor on the
    // statement after it.
    EXPECT_EQ(driver.player().bulkWork, kPerCopy * Var(2));
    EXPECT_EQ(driver.player().text()[driver.player().cursor], 'j');
    EXPECT_EQ(uint64_t(Var(2)), kSliceBulkBytes / kPerCopy + 1);
    // The next slice goes on where this one ended.
    EXPECT_EQ(driver.RunHostSlice(), SliceEnd::kMore);
    EXPECT_EQ(uint64_t(Var(2)), 2 * (kSliceBulkBytes / kPerCopy + 1));
  }
  // Presentations count too, the repaints of "gmode" and "wsize" among them.
  Play("gmode3 wsize0,0,640,480 #1 +@2,1 disp0 jmp1");
  At(10);
  EXPECT_EQ(driver.RunHostSlice(), SliceEnd::kMore);
  EXPECT_EQ(uint64_t(Var(2)) + 2, kSliceBulkBytes / kPresentationBulkBytes + 1);
  // And picture draws (the data read, and at most the frame written), and changes of sample rate.
  const test::Bytes picture = test::PictureData({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  file = test::Scenario(test::Script({"t.nak"}, "#1 +@2,1 d0 jmp1"))
             .Section(test::ImageBank().Picture(picture).Build())
             .Build();
  MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
  ASSERT_TRUE(driver.LoadFrom(&reader));
  driver.Start();
  EXPECT_EQ(driver.RunHostSlice(), SliceEnd::kMore);
  EXPECT_EQ(uint64_t(Var(2)), kSliceBulkBytes / (picture.size() + kFrameBytes) + 1);
  Play("#1 +@2,1 rate11025 jmp1");
  At(10);
  EXPECT_EQ(driver.RunHostSlice(), SliceEnd::kMore);
  EXPECT_EQ(uint64_t(Var(2)), kSliceBulkBytes / kDeviceReopenBulkBytes + 1);
  // A slice counted in statements runs all of them, whatever they cost.
  Play("#1 +@2,1 m0,0,0,1,2000,600 disp0 jmp1");
  At(10);
  EXPECT_EQ(driver.RunSlice(400), SliceEnd::kMore);
  EXPECT_EQ(Var(2), 100);
}

// A clock that moves on by 1 ms at every reading, as a real one does while statements run.
class RunningClock final : public Clock {
 public:
  uint32_t Milliseconds() override { return now++; }
  uint32_t now = 0;
};

TEST(RunForTest, ANeverWaitingScriptGetsItsShareOfThePeriod) {
  RunningClock clock;
  VirtualHost devices;
  Host host = devices.host();
  host.clock = &clock;
  RunDriver driver(host, 0, nullptr);
  const test::Bytes file = test::Scenario(test::Script({}, "#1 +@2,1 {=@2,0 +@3,1} jmp1")).Build();
  MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
  ASSERT_TRUE(driver.LoadFrom(&reader));
  driver.Start();
  const uint32_t before = clock.now;
  EXPECT_EQ(driver.RunFor(8), SliceEnd::kMore);
  // Slice after slice ran until the share of the period had passed.
  EXPECT_GE(clock.now - before, 8u);
  EXPECT_EQ(driver.player().runEnd, RunEnd::kLimit);
}

TEST(WaitsForTimeTest, TellsAWaitFromABudgetAndFromALoopPass) {
  VirtualHost devices;
  Player player(devices.host(), 0);
  EXPECT_TRUE(WaitsForTime(player));  // no script: nothing will ever run
  const std::string text = "[=@1,0 ]";
  player.scriptText = std::make_unique<uint8_t[]>(text.size());
  std::copy(text.begin(), text.end(), player.scriptText.get());
  player.scriptLength = static_cast<uint16_t>(text.size());
  player.cursor = 0;  // back at the "[" of a loop pass
  EXPECT_FALSE(WaitsForTime(player));
  player.cursor = 1;
  EXPECT_TRUE(WaitsForTime(player));
  player.runEnd = RunEnd::kLimit;
  EXPECT_FALSE(WaitsForTime(player));
}

TEST_F(RunDriverTest, QuietMsIsTheTimeToAWaitOnTheClockAlone) {
  // The first slice, at 1010 ms, starts the tick clock: 60 ticks a second unless "count" says.
  struct Case {
    const char* body;
    std::optional<uint32_t> quietMs;
  };
  const Case cases[] = {
      {"t60 \\", 1000},
      {"=@1,30 t@1 \\", 500},
      {"disp30 \\", 500},
      {"cdisp30 \\", 500},
      {"tc5 \\", 84},                           // a time mark: 5 ticks are 83.3 ms
      {"t60c \\", 1000},                        // a wait that restarts the time base once due
      {"count100 t2 \\", 2000},                 // a tick a second
      {"=@0,60 =@1,60 t@KS \\", std::nullopt},  // a key could change the tick
      {"t T+60 \\", std::nullopt},              // the clock
      {"t P+60 \\", std::nullopt},              // the sound
      {"t R60+60 \\", std::nullopt},            // a random draw at every reading
      {"=@1,60 t@1/0 \\", std::nullopt},        // a division by 0 noted at every reading
      {"[=@1,0 ] \\", std::nullopt},            // a pass of a conditional loop
      {"#1 +@1,1 jmp1", std::nullopt},          // out of statements
      {"count0 t1 \\", std::nullopt},           // a clock that stands still
      {"count-100 t1 \\", std::nullopt},        // or runs backwards
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Play(c.body);
    At(10);
    driver.RunSlice(100);
    EXPECT_EQ(driver.QuietMs(), c.quietMs);
  }
  // A wait for the sound to end.
  file = test::Scenario(test::Script({"a.pkn"}, "pcm0 pwt0 \\"))
             .Section(test::SoundBank().Record(0, test::Bytes(30000, 0x10)).Build())
             .Build();
  MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
  ASSERT_TRUE(driver.LoadFrom(&reader));
  driver.Start();
  At(10);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kWaiting);
  EXPECT_EQ(driver.QuietMs(), std::nullopt);
  // It counts from the clock's reading now, down to 0 when the wait is due.
  Play("t60 \\");
  At(10);
  driver.RunSlice();
  At(510);
  EXPECT_EQ(driver.QuietMs(), 500u);
  // None after a snapshot is put back, until the next slice; none while paused or with armed
  // breakpoints.
  std::string error;
  ASSERT_TRUE(driver.RestoreSnapshot(driver.TakeSnapshot(), error)) << error;
  EXPECT_EQ(driver.QuietMs(), std::nullopt);
  driver.RunSlice();
  EXPECT_EQ(driver.QuietMs(), 500u);
  driver.Pause();
  EXPECT_EQ(driver.QuietMs(), std::nullopt);
  driver.Resume();
  driver.ArmBreakpoints(true);
  EXPECT_EQ(driver.QuietMs(), std::nullopt);
  driver.ArmBreakpoints(false);
  At(1010);
  EXPECT_EQ(driver.QuietMs(), 0u);
}

// What a run has done so far, as far as later statements can tell.
struct RunState {
  uint32_t cursor, frameWaited, elapsedTicks, randomState;
  std::array<int16_t, 8> variables;
  uint64_t noted;
  int presentations;
  bool operator==(const RunState&) const = default;
};

TEST(QuietMsTest, SlicesLeftOutUntilTheWaitIsDueChangeNothing) {
  // One host runs a slice every 10 ms; the other leaves out the slices that QuietMs said would
  // only wait. Wherever the second runs one, the two runs stand alike.
  struct Case {
    const char* body;
    bool leavesOut;  // whether the sleeper leaves slices out
  };
  const Case cases[] = {
      {"=@2,0 tc [l8 +@1,1 +@2,6 pal@1 disp@2 ] t40 =@3,T \\", true},
      {"tc5 +@1,1 tc9 +@1,1 cdisp3 \\", true},
      {"[l20 t@5 +@5,3 =@6,T ] \\", true},
      // Waits whose every reading draws a random number or notes a division by 0.
      {"[l30 t R5+1 c +@1,R9 ] \\", false},
      {"=@1,7 [l9 t@1/0 +@1,1 ] \\", false},
  };
  for (const auto& [body, leavesOut] : cases) {
    SCOPED_TRACE(body);
    struct Run {
      Run() : devices(1000), driver(devices.host(), 0, &screen) {}
      VirtualHost devices;
      CountingScreen screen;
      RunDriver driver;
      RunState State() const {
        const Player& p = driver.player();
        RunState state{p.cursor, p.frameWaited, p.elapsedTicks, p.random.state(), {},
                       0,        screen.updated};
        std::copy_n(p.variables.begin(), state.variables.size(), state.variables.begin());
        for (const DiagnosticCount& d : p.diagnostics.counts) state.noted += d.count;
        return state;
      }
    };
    Run every, sleeper;
    const test::Bytes file = test::Scenario(test::Script({}, body)).Build();
    for (Run* run : {&every, &sleeper}) {
      MemoryReader reader(std::span<const uint8_t>(file.data(), file.size()));
      ASSERT_TRUE(run->driver.LoadFrom(&reader));
      run->driver.Start();
    }
    uint32_t wakeAt = 0;  // the sleeper's next slice
    int slept = 0;
    bool ended = false;
    for (uint32_t now = 1010; !ended && now < 20000; now += 10) {
      every.devices.clock.Set(now);
      ended = every.driver.RunSlice() == SliceEnd::kEnded;
      if (now < wakeAt && !ended) {
        ++slept;
        continue;
      }
      sleeper.devices.clock.Set(now);
      EXPECT_EQ(sleeper.driver.RunSlice() == SliceEnd::kEnded, ended) << now;
      ASSERT_EQ(sleeper.State(), every.State()) << now;
      wakeAt = now + sleeper.driver.QuietMs().value_or(0);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(slept > 10, leavesOut) << slept;
  }
}

TEST(LoadInStepsTest, ClipsFilledInStepsAreTheClipsOfAWholeLoad) {
  // Two sound banks: PCM, ADPCM, an empty clip, and a last record that the file cuts off.
  const test::Bytes first = test::SoundBank()
                                .Record(0, test::Bytes(3000, 0x10))
                                .Record(1, test::Bytes(1000, 0x37))
                                .Record(0, {})
                                .Build();
  test::Bytes second = test::SoundBank().Record(0, test::Bytes(500, 0xF0)).Build();
  test::Bytes cut = test::SoundBank().Record(0, test::Bytes(5000, 0x01)).Build();
  second.insert(second.end(), cut.begin() + scenario_format::kSoundRecordsOffset, cut.begin() + 80);
  const test::Bytes file = test::Scenario(test::Script({"a.pkn", "b.pkn"}, "pcm0 \\"))
                               .Section(first)
                               .Section(second)
                               .Build();
  const std::span<const uint8_t> bytes(file.data(), file.size());
  // What a load leaves that a run can tell: the clips and the load's notes.
  const auto loaded = [](const RunDriver& driver) {
    const Player& p = driver.player();
    std::vector<std::string> seen;
    for (int i = 0; i < p.soundCount; ++i) {
      const SoundClip* clip = p.sounds[static_cast<size_t>(i)].get();
      seen.push_back(clip == nullptr
                         ? "null"
                         : std::to_string(clip->byteLength) + (clip->adpcm() ? "a " : " ") +
                               std::string(clip->held().begin(), clip->held().end()));
    }
    for (const LoadNote& note : p.loadReport.notes) seen.push_back(DescribeLoadNote(note));
    return seen;
  };
  VirtualHost devicesWhole, devicesSteps;
  RunDriver whole(devicesWhole.host(), 0, nullptr), steps(devicesSteps.host(), 0, nullptr);
  MemoryReader reader(bytes);
  ASSERT_TRUE(whole.LoadFrom(reader, Sha256Of(bytes)));
  ASSERT_TRUE(steps.LoadInSteps(bytes, Sha256Of(bytes)));
  EXPECT_EQ(steps.player().soundCount, 4);
  EXPECT_EQ(steps.player().sounds[0], nullptr);  // not yet filled
  int calls = 1;
  while (!steps.FillClips(1)) ++calls;  // one clip a call
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(loaded(steps), loaded(whole));
  EXPECT_EQ(steps.scenarioSha256(), whole.scenarioSha256());
  EXPECT_EQ(loaded(whole).size(), 5u);  // four clips and the note of the cut-off record
  // A start fills what is left; a load in steps overtaken by another leaves nothing to fill.
  ASSERT_TRUE(steps.LoadInSteps(bytes, Sha256Of(bytes)));
  steps.Start();
  EXPECT_EQ(loaded(steps), loaded(whole));
  ASSERT_TRUE(steps.LoadInSteps(bytes, Sha256Of(bytes)));
  MemoryReader again(bytes);
  ASSERT_TRUE(steps.LoadFrom(again, Sha256Of(bytes)));
  EXPECT_TRUE(steps.FillClips(1));
  EXPECT_EQ(loaded(steps), loaded(whole));
}

TEST_F(RunDriverTest, PauseHoldsTheScriptsClockStill) {
  Play("t60 =@1,T \\");
  At(10);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kWaiting);  // started at 1010
  At(500);
  driver.Pause();  // the scripts' clock stands at 1500
  EXPECT_TRUE(driver.paused());
  At(8500);  // eight seconds pass on the host's clock
  driver.Resume();
  EXPECT_FALSE(driver.paused());
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kWaiting);  // still 490 ms into the run
  At(9009);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kWaiting);  // 999 ms
  At(9010);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kEnded);  // 1000 ms: due, and T says 60 ticks
  EXPECT_EQ(Var(1), 60);
}

TEST_F(RunDriverTest, StepTickMovesTheHeldClockByOneTick) {
  Play("t6 =@1,T \\");  // 6 ticks: 100 ms from the first call
  driver.Pause();       // held at 1000; the host's clock never moves in this test
  int steps = 0;
  SliceEnd end = SliceEnd::kWaiting;
  while (end == SliceEnd::kWaiting && steps < 100) {
    end = driver.StepTick();
    ++steps;
  }
  // The first step starts the clock at 1010; the tenth later is 100 ms on.
  EXPECT_EQ(end, SliceEnd::kEnded);
  EXPECT_EQ(steps, 11);
  EXPECT_EQ(Var(1), 6);
  EXPECT_TRUE(driver.paused());
}

TEST_F(RunDriverTest, StepStatementRunsExactlyOne) {
  Play("=@1,1 =@2,2 t1000 =@3,3 \\");
  driver.Pause();
  EXPECT_EQ(driver.StepStatement(), SliceEnd::kMore);
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(Var(2), 0);
  EXPECT_EQ(driver.StepStatement(), SliceEnd::kMore);
  EXPECT_EQ(Var(2), 2);
  EXPECT_EQ(driver.StepStatement(), SliceEnd::kWaiting);  // the wait is not due: no step
  EXPECT_EQ(Var(3), 0);
  driver.Resume();
  At(1000000);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kEnded);
  EXPECT_EQ(Var(3), 3);
}

TEST_F(RunDriverTest, WhilePausedOnlyTheStepsRun) {
  Play("=@1,1 =@2,2 \\");
  driver.Pause();
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kPaused);
  EXPECT_EQ(driver.RunFor(8), SliceEnd::kPaused);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(driver.StepStatement(), SliceEnd::kMore);
  EXPECT_EQ(Var(1), 1);
}

TEST_F(RunDriverTest, ABreakpointPausesTheRunBeforeItsLine) {
  Play("=@1,1\r\nt100 =@2,2\r\n=@3,T \\");
  const Breakpoints& lines = driver.breakpoints();
  const uint32_t first = lines.LineOf(driver.player().scriptBody);
  driver.breakpoints().Set(first + 1, true);
  driver.breakpoints().Set(first + 2, true);
  At(10);
  EXPECT_EQ(driver.RunFor(8), SliceEnd::kWaiting);  // not armed: the breakpoints do nothing
  EXPECT_EQ(Var(1), 1);
  driver.Start();
  driver.ArmBreakpoints(true);
  EXPECT_TRUE(driver.breakpointsArmed());
  EXPECT_EQ(driver.RunFor(8), SliceEnd::kBreak);
  EXPECT_TRUE(driver.paused());
  EXPECT_EQ(driver.player().cursor, lines.LineStart(first + 1));  // before "t100"
  // A step from the stop runs the wait, which is not due: the held clock has not moved.
  EXPECT_EQ(driver.StepStatement(), SliceEnd::kWaiting);
  // Ticks go by on the held clock only as they are stepped: the wait ends after 100 ticks.
  int ticks = 0;
  SliceEnd end = SliceEnd::kWaiting;
  while (end == SliceEnd::kWaiting && ticks < 1000) {
    end = driver.StepTick();
    ++ticks;
  }
  EXPECT_EQ(end, SliceEnd::kBreak);  // at line 2 now
  EXPECT_EQ(Var(2), 2);
  EXPECT_EQ(Var(3), 0);
  EXPECT_GE(ticks, 166);  // 100 ticks at 60 a second
  EXPECT_LE(ticks, 168);
  At(50000);  // much later on the host's clock: the script sees none of it
  driver.Resume();
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kEnded);
  EXPECT_EQ(Var(3), 100);
  // A new start comes to the first line anew; disarmed, nothing stops.
  driver.ArmBreakpoints(false);
  driver.Start();
  EXPECT_EQ(driver.RunFor(8), SliceEnd::kWaiting);
}

TEST_F(RunDriverTest, ALoadClearsTheBreakpoints) {
  Play("=@1,1\r\n\\");
  const uint32_t lineCount = driver.breakpoints().lineCount();
  driver.breakpoints().Set(lineCount - 1, true);
  Play("=@1,1\r\n=@1,2\r\n\\");
  EXPECT_TRUE(driver.breakpoints().Lines().empty());
  EXPECT_EQ(driver.loads(), 2u);
  EXPECT_EQ(driver.breakpoints().lineCount(), lineCount + 1);  // the lines of the new text
}

TEST_F(RunDriverTest, StartLetsAHeldClockGo) {
  Play("\\");
  driver.Pause();
  driver.Start();
  EXPECT_FALSE(driver.paused());
}

TEST_F(RunDriverTest, WindowGlueKeepsTheSurfaceAndTellsTheHost) {
  EXPECT_EQ(driver.surface().width(), 320);
  EXPECT_EQ(driver.surface().height(), 200);
  Play("gmode3 wsize0,0,640,480 box0,0,4,4,7 disp0 \\");
  // Start asks for one erasing repaint, carried out when the host's event loop gets to it.
  EXPECT_EQ(screen.requested, 1);
  driver.RepaintPending();
  driver.RepaintPending();  // only once
  EXPECT_EQ(screen.updated, 1);
  EXPECT_EQ(screen.presentedInSlice, 0);  // not made by the script

  At(10);
  EXPECT_EQ(driver.RunSlice(), SliceEnd::kEnded);
  EXPECT_EQ(screen.resized, 1);  // gmode3: 640 x 480
  EXPECT_EQ(driver.surface().width(), 640);
  EXPECT_EQ(driver.surface().height(), 480);
  EXPECT_GE(screen.repainted, 1);
  EXPECT_GE(screen.presentedInSlice, 2);  // the repaints of gmode and wsize, and disp
}

TEST(RunDriverDebugTest, TheDebugViewOpensAtTheWholeFrameBuffer) {
  VirtualHost devices;
  RunDriver driver(devices.host(), kOptionDebug, nullptr);
  EXPECT_EQ(driver.surface().width(), 640);
  EXPECT_EQ(driver.surface().height(), 600);
}

}  // namespace
}  // namespace rkora
