// Seeking, recordings and saved states on the desktop (Qt's offscreen platform): a seek in the
// demo shows what `rks render --max-ms` shows last, a run with keys pressed at random ticks
// replays in `rks trace --replay` with every state hash matching (after a seek back too), and a
// saved state of another file is refused.
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <random>

#include "app/main_frame.h"
#include "headless/virtual_run.h"
#include "tests/app/app_test_support.h"

namespace rkora::app {
namespace {

class SeekTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  std::unique_ptr<MainFrame> Play(const std::string& file) {
    auto frame = std::make_unique<MainFrame>(std::vector<std::string>{file},
                                             PlayerSettings(dir.filePath("KORA32.INI")));
    frame->show();
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    frame->LoadCommandLine();
    return frame;
  }
  static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    return QTest::qWaitFor(done, timeoutMs);
  }

  QTemporaryDir dir;
};

// What the headless run shows after its last call (`rks render --max-ms` shows it last).
struct LastState final : rkora::headless::VirtualRunObserver {
  void OnFinished(const RunDriver& driver) override {
    surface = test::SurfaceRgb(driver.surface());
    frame.assign(driver.player().frameBits.get(), driver.player().frameBits.get() + kFrameBytes);
    variables = driver.player().variables;
  }
  QImage surface;
  std::vector<uint8_t> frame;
  std::array<int16_t, kVariableCount> variables{};
};

TEST_F(SeekTest, APositionOfTheDemoShowsWhatRenderShowsLast) {
  auto frame = Play(RKORA_DEMO);
  ASSERT_TRUE(frame->scenarioLoaded());
  ASSERT_TRUE(WaitFor([&] { return frame->timeline()->done(); }));
  ASSERT_TRUE(frame->timeline()->endMs());
  const uint32_t end = *frame->timeline()->endMs();
  EXPECT_GT(end, 5000u);
  EXPECT_EQ(frame->positionBar()->slider()->maximum(), static_cast<int>(end));

  std::mt19937 random(24);
  std::vector<uint32_t> positions = {0, 5, 1000, 1234, end / 2, end - 7, end, end + 500};
  for (int i = 0; i < 6; ++i) positions.push_back(random() % end);
  for (const uint32_t at : positions) {
    // Forward and back in turn: every seek restores a kept snapshot and runs on.
    ASSERT_TRUE(frame->Seek(at)) << at;
    rkora::headless::VirtualRunOptions options;
    options.maxMs = at;
    LastState render;
    ASSERT_EQ(rkora::headless::RunVirtual(RKORA_DEMO, options, render), 0);
    const QImage shown = test::SurfaceRgb(frame->surface());
    EXPECT_TRUE(shown == render.surface) << "at " << at;
    EXPECT_TRUE(
        std::equal(render.frame.begin(), render.frame.end(), frame->player().frameBits.get()))
        << "at " << at;
    EXPECT_EQ(frame->player().variables, render.variables) << "at " << at;
  }

  // What the window itself paints, once the event loop has had its turn.
  ASSERT_TRUE(frame->Seek(end / 3));
  frame->OnPause();
  QTest::qWait(50);
  const QImage painted = frame->view()->grab().toImage().convertToFormat(QImage::Format_RGB888);
  EXPECT_TRUE(painted == test::SurfaceRgb(frame->surface()));
  // With RKORA_SCREENSHOTS set to a folder, the window with its position bar is saved there.
  if (const QByteArray folder = qgetenv("RKORA_SCREENSHOTS"); !folder.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(folder));
    frame->grab().save(QString::fromLocal8Bit(folder) + "/seek-window.png");
  }

  // The menu's steps move by 5 s from where the play stands.
  const uint32_t before = frame->driver().runTimeMs();
  frame->OnBack();
  EXPECT_EQ(frame->driver().runTimeMs(), before - 5000 + (10 - (before - 5000) % 10) % 10);
  frame->OnForward();
  EXPECT_GE(frame->driver().runTimeMs(), before);
  EXPECT_LE(frame->driver().runTimeMs(), before + 10);
}

// Counts Space, S and A in variables 2 to 4 while it waits 300 ticks, a tick at a time, and
// draws the counts; then ends.
constexpr char kKeyCounter[] =
    "=@6,T [l300 {=KS,1 +@2,1 } {=KA,1 +@3,1 } =@4,R1000 +@1,1 box0,0,@2,@3,@4 disp0 t@6 +@6,1 ] "
    "\\";

bool ReplaysInRks(const QString& scenario, const QString& recording, QString& output) {
  QProcess rks;
  rks.start(RKS_PROGRAM,
            {QStringLiteral("trace"), scenario, QStringLiteral("--replay"), recording});
  if (!rks.waitForFinished(60000)) return false;
  output = QString::fromUtf8(rks.readAllStandardError());
  return rks.exitStatus() == QProcess::NormalExit && rks.exitCode() == 0;
}

TEST_F(SeekTest, ARunWithKeysAtRandomTicksReplaysInRksAfterASeekBackToo) {
  const QString scenario = test::WriteFile(dir, "keys.rks", test::PaletteScenario(kKeyCounter));
  auto frame = Play(scenario.toStdString());
  ASSERT_TRUE(frame->playing());
  std::mt19937 random(7);
  const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_S, Qt::Key_A};
  for (int i = 0; i < 12; ++i) {
    const Qt::Key key = keys[random() % 3];
    const int at = 100 + static_cast<int>(random() % 2500);
    QTimer::singleShot(at, frame.get(), [&frame, key] { QTest::keyPress(frame->view(), key); });
    QTimer::singleShot(at + 30 + static_cast<int>(random() % 200), frame.get(),
                       [&frame, key] { QTest::keyRelease(frame->view(), key); });
  }
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  EXPECT_GT(frame->player().variables[2] + frame->player().variables[3], 0);

  const QString recorded = dir.filePath("live.rkrec");
  ASSERT_EQ(frame->SaveRecording(recorded), QString());
  QString output;
  EXPECT_TRUE(ReplaysInRks(scenario, recorded, output)) << output.toStdString();

  // Back to a second in (the timeline has the keys), and played on to the end: the recording is
  // the timeline's up to there and the play's after, and replays as one.
  ASSERT_TRUE(WaitFor([&] { return frame->timeline()->done(); }));
  ASSERT_TRUE(frame->Seek(1000));
  EXPECT_TRUE(frame->playing());
  EXPECT_TRUE(frame->replayingTimeline());
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  const QString sought = dir.filePath("sought.rkrec");
  ASSERT_EQ(frame->SaveRecording(sought), QString());
  EXPECT_TRUE(ReplaysInRks(scenario, sought, output)) << output.toStdString();
  // The keys came again: the counts are the timeline's at its end.
  const std::optional<TimelinePosition> last = frame->timeline()->At(RunTimeline::kCapMs);
  ASSERT_TRUE(last);
  EXPECT_EQ(frame->player().variables, last->snapshot->variables);

  // Opened again, the recording plays the same run.
  ASSERT_EQ(frame->OpenRecording(sought), QString());
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  EXPECT_EQ(frame->player().variables, last->snapshot->variables);
}

TEST_F(SeekTest, ASavedStateComesBackAndOneOfAnotherFileIsRefused) {
  const QString first = test::WriteFile(dir, "first.rks", test::PaletteScenario(kKeyCounter));
  auto frame = Play(first.toStdString());
  ASSERT_TRUE(WaitFor([&] { return frame->player().variables[1] > 50; }));
  frame->OnPause();
  const QString state = dir.filePath("first.rkstate");
  ASSERT_EQ(frame->SaveState(state), QString());
  const std::array<int16_t, kVariableCount> saved = frame->player().variables;
  const QImage shown = test::SurfaceRgb(frame->surface());
  frame->OnPause();
  ASSERT_TRUE(WaitFor([&] { return frame->player().variables[1] > saved[1] + 20; }));

  ASSERT_EQ(frame->LoadState(state), QString());
  EXPECT_EQ(frame->player().variables, saved);
  EXPECT_TRUE(test::SurfaceRgb(frame->surface()) == shown);
  EXPECT_TRUE(frame->playing());

  const QString second =
      test::WriteFile(dir, "second.rks", test::PaletteScenario("[l300 +@1,2 t@6 +@6,1 ] \\"));
  frame->OpenFile(second);
  const QString refused = frame->LoadState(state);
  EXPECT_TRUE(refused.contains(QStringLiteral("another scenario file"))) << refused.toStdString();
  EXPECT_EQ(frame->scenarioPath(), second);
  const QString notOurs = frame->OpenRecording(dir.filePath("missing.rkrec"));
  EXPECT_FALSE(notOurs.isEmpty());
}

}  // namespace
}  // namespace rkora::app
