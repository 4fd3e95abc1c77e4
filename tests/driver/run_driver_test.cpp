// The run driver: slices and the waits-for-time test, pause with the scripts' clock held still,
// steps of one tick and one statement, and the notices that let a host show the surface.
#include "driver/run_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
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
