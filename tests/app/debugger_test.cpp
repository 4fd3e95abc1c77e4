// The debugger on the real program: opened from the View menu and with Ctrl+I, stopping at a
// breakpoint set by a click on the script's margin, stepping, and panes that show what the
// virtual run of the same scenario holds at the same statement.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <string>

#include "app/debugger/banks_pane.h"
#include "app/debugger/debugger_window.h"
#include "app/debugger/diagnostics_pane.h"
#include "app/debugger/frame_buffer_pane.h"
#include "app/debugger/palette_pane.h"
#include "app/debugger/run_state_tree.h"
#include "app/debugger/script_pane.h"
#include "app/debugger/variables_table.h"
#include "app/main_frame.h"
#include "platform/byte_reader.h"
#include "platform/virtual_platform.h"
#include "player/script/script_views.h"
#include "tests/app/app_test_support.h"

namespace rkora::app {
namespace {

using rkora::test::Bytes;

// "テスト" in code page 932.
constexpr char kKatakana[] = "\x83\x65\x83\x58\x83\x67";

// The script's lines, counted from 0: six of the section list, then the body.
constexpr int kFirstBodyLine = 6;
constexpr int kLoopLine = kFirstBodyLine + 7;  // the body of the subroutine's counted loop

// Each round of the loop adds 1 to @4 and then the new @4 to @5, so from 0 and 0 the first round
// gives 1 and 1, the second 2 and 3. No "t" wait comes before the loop, so the variables at a stop
// do not depend on how fast the clock runs.
std::string Body() {
  return rkora::test::Lines({
      "=@1,7 =@2,9 ; the comment is shown",
      "pal0 d0,16,16 box10,10,20,20,5",
      "wsize0,0,320,200 wmove8,4",
      kKatakana,
      "call10 =@3,@4",
      "t1000 \\",
      "#10 [l3 {",
      "+@4,1 +@5,@4",
      "} ] ret",
  });
}

// One palette, one picture and one sound. The banks test repeats their figures (16 colours, a 2 x
// 1 picture whose second pixel has colour 6, 1654 bytes of sound), so a change here must be made
// there too.
Bytes ScenarioFile() {
  Bytes stream = {0xF2, 5, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes colours;
  for (int i = 0; i < 16; ++i) {
    // The components stay within a byte: i = 15 gives 240, 15, 100.
    colours.push_back(static_cast<uint8_t>(i * 16));
    colours.push_back(static_cast<uint8_t>(255 - i * 16));
    colours.push_back(100);
  }
  // Two names make the section list six lines long, which kFirstBodyLine counts. With no names, as
  // in the diagnostics test, the body comes after four lines.
  return rkora::test::Scenario(rkora::test::Script({"a.nak", "b.pkn"}, Body()))
      .Section(rkora::test::ImageBank()
                   .Palette(0, colours)
                   .Picture(rkora::test::PictureData(stream))
                   .Build())
      .Section(rkora::test::SoundBank().Record(0, Bytes(1654, 0x10)).Build())
      .Build();
}

// The same scenario on the virtual platform, stopped where the desktop stops.
class VirtualRun {
 public:
  explicit VirtualRun(const Bytes& file) : driver_(devices_.host(), 0, nullptr), file_(file) {
    // The span points into file_, this object's own copy, so it does not depend on how long the
    // caller keeps its bytes.
    MemoryReader reader(std::span<const uint8_t>(file_.data(), file_.size()));
    // EXPECT, as a constructor cannot hold an ASSERT: that returns a void expression from the
    // function it stands in.
    EXPECT_TRUE(driver_.LoadFrom(&reader));
    driver_.Start();
    driver_.breakpoints().Set(kLoopLine, true);
    driver_.ArmBreakpoints(true);
  }
  // Runs on the virtual clock until the run stops at the breakpoint again.
  void ToBreakpoint() {
    // The run is paused after a stop, so a second call would get nowhere without this.
    driver_.Resume();
    for (int i = 0; i < 1000; ++i) {
      // The virtual clock moves one tick per slice. With at most 1000 slices, a run that misses
      // the breakpoint fails the test instead of hanging it.
      devices_.clock.Set(devices_.clock.Milliseconds() + kTickMs);
      if (driver_.RunSlice() == SliceEnd::kBreak) return;
    }
    ADD_FAILURE() << "the virtual run never came to the breakpoint";
  }
  RunDriver& driver() { return driver_; }
  const Player& player() { return driver_.player(); }

 private:
  // Members are built in this order: devices_ must exist before driver_ takes its host, and file_
  // is filled before the constructor's body reads it.
  VirtualHost devices_;
  RunDriver driver_;
  Bytes file_;
};

class DebuggerTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes GoogleTest skip the test's body, so the tests can count on the
  // folder and an active main window.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = test::WriteFile(dir, "inspect.rks", ScenarioFile());
    // The settings file lies in the temporary folder, so each test starts without settings left by
    // another.
    frame = std::make_unique<MainFrame>(std::vector<std::string>{},
                                        PlayerSettings(dir.filePath("KORA32.INI")));
    frame->show();
    frame->activateWindow();
    // Qt gives a window's shortcuts only to the active window, and the first test presses Ctrl+I.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  }

  DebuggerWindow* Open() {
    frame->CommandAction(kCommandDebugger)->trigger();
    DebuggerWindow* debugger = frame->debugger();
    EXPECT_NE(debugger, nullptr);
    if (debugger != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(debugger));
    }
    return debugger;
  }

  // Every pane against the virtual run at the same statement.
  void ExpectPanesShow(DebuggerWindow& debugger, VirtualRun& run) {
    const Player& expected = run.player();
    const Player& shown = frame->player();
    ASSERT_EQ(shown.cursor, expected.cursor);
    const Breakpoints& lines = run.driver().breakpoints();
    EXPECT_EQ(debugger.script()->editor()->highlightedLine(),
              static_cast<int>(lines.LineOf(expected.cursor)));

    debugger.tabs()->setCurrentIndex(0);
    debugger.Refresh();
    VariablesTable& table = *debugger.variables();
    for (int i = 0; i < kVariableCount; ++i) {
      const int row = table.RowOf(i);
      ASSERT_GE(row, 0) << "@" << i;
      ASSERT_EQ(table.item(row, 1)->text().toInt(), expected.variables[i]) << "@" << i;
    }
    // The values that are not zero come first.
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("@1"));

    RunStateTree& state = *debugger.state();
    const QStringList calls = state.Entries(QStringLiteral("Call stack"));
    const std::vector<uint32_t> openCalls = OpenCalls(expected);
    ASSERT_EQ(calls.size(), static_cast<qsizetype>(openCalls.size()));
    for (size_t i = 0; i < openCalls.size(); ++i) {
      EXPECT_TRUE(calls[i].contains(QStringLiteral("line %1:").arg(lines.LineOf(openCalls[i]) + 1)))
          << calls[i].toStdString();
    }
    const QStringList loops = state.Entries(QStringLiteral("Loop counters"));
    const std::vector<OpenLoop> openLoops = OpenLoops(expected);
    ASSERT_EQ(loops.size(), static_cast<qsizetype>(openLoops.size()));
    for (size_t i = 0; i < openLoops.size(); ++i) {
      EXPECT_TRUE(loops[i].startsWith(QStringLiteral("%1 left").arg(openLoops[i].remaining)))
          << loops[i].toStdString();
      EXPECT_TRUE(
          loops[i].contains(QStringLiteral("line %1:").arg(lines.LineOf(openLoops[i].start) + 1)));
    }
    EXPECT_EQ(state.Entries(QStringLiteral("Block nesting")).size(),
              static_cast<qsizetype>(EnclosingBrackets(expected, expected.cursor).size()));
    const View& view = expected.views[0];
    EXPECT_EQ(state.Entries(QStringLiteral("Views")).value(0),
              QStringLiteral("view 0: from (%1, %2) %3 x %4 to (%5, %6)")
                  .arg(view.srcX)
                  .arg(view.srcY)
                  .arg(view.width)
                  .arg(view.height)
                  .arg(view.dstX)
                  .arg(view.dstY));
    EXPECT_EQ(state.Section(QStringLiteral("Screen mode"))->text(1).left(1),
              QString::number(expected.screenMode));
    EXPECT_TRUE(state.Entries(QStringLiteral("Tick clock"))
                    .value(0)
                    .startsWith(QStringLiteral("rate: %1").arg(expected.tickRate)));

    debugger.tabs()->setCurrentWidget(debugger.frameBuffer());
    const QImage& image = debugger.frameBuffer()->image();
    for (const QPoint at : {QPoint(0, 0), QPoint(16, 16), QPoint(17, 16), QPoint(15, 15)}) {
      const int index = expected.frameBits[at.y() * kFrameWidth + at.x()];
      const PaletteEntry& c = expected.colours[index];
      EXPECT_EQ(image.pixel(at), qRgb(c.red, c.green, c.blue)) << at.x() << "," << at.y();
      EXPECT_TRUE(debugger.frameBuffer()
                      ->Describe(at.x(), at.y())
                      .contains(QStringLiteral("index %1  RGB %2, %3, %4")
                                    .arg(index)
                                    .arg(c.red)
                                    .arg(c.green)
                                    .arg(c.blue)));
    }
    debugger.tabs()->setCurrentWidget(debugger.palette());
    for (int index : {0, 5, 15, 200}) {
      const PaletteEntry& c = expected.colours[index];
      EXPECT_EQ(debugger.palette()
                    ->Describe(index)
                    .left(debugger.palette()->Describe(index).indexOf('#'))
                    .trimmed(),
                QStringLiteral("index %1  RGB %2, %3, %4")
                    .arg(index)
                    .arg(c.red)
                    .arg(c.green)
                    .arg(c.blue));
    }
    debugger.tabs()->setCurrentIndex(0);
  }

  // Declared before frame and so destroyed after it: the folder with the settings and the scenario
  // is still there while the main window shuts down.
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<MainFrame> frame;
};

TEST_F(DebuggerTest, ViewMenuAndCtrlIOpenTheWindowBesideTheMainWindow) {
  const QList<QAction*> menus = frame->menuBar()->actions();
  ASSERT_GE(menus.size(), 3);
  EXPECT_EQ(menus[1]->text(), QStringLiteral("&Options"));
  EXPECT_EQ(menus[2]->text(), QStringLiteral("&View"));
  QTest::keyClick(frame.get(), Qt::Key_I, Qt::ControlModifier);
  DebuggerWindow* debugger = frame->debugger();
  ASSERT_NE(debugger, nullptr);
  EXPECT_TRUE(debugger->isVisible());
  EXPECT_EQ(debugger->windowTitle(), QStringLiteral("Debugger"));
  EXPECT_TRUE(frame->driver().breakpointsArmed());
  // To the right of the main window where the screen has room for it.
  if (frame->frameGeometry().right() + debugger->width() <
      frame->screen()->availableGeometry().right()) {
    EXPECT_GE(debugger->x(), frame->frameGeometry().right());
  }
  EXPECT_TRUE(frame->screen()->availableGeometry().contains(debugger->geometry().topLeft()));
  // Closed, it leaves the run alone: nothing armed, nothing paused.
  frame->OpenFile(path);
  debugger->Pause();
  EXPECT_TRUE(frame->driver().paused());
  debugger->close();
  EXPECT_FALSE(frame->driver().breakpointsArmed());
  EXPECT_FALSE(frame->driver().paused());
}

// At its least size (what the window manager holds it to) the debugger shows every pane
// without squeezing any of them, the script above the panes, and keeps every control in reach
// behind the tool bar's extension button; wide, the script stands beside the panes again.
TEST_F(DebuggerTest, AtItsLeastSizeEveryPaneFitsAndEveryControlIsInReach) {
  DebuggerWindow* debugger = Open();
  ASSERT_NE(debugger, nullptr);
  frame->OpenFile(path);
  // Beside a 640-pixel picture on a 1024-pixel screen.
  EXPECT_LE(debugger->minimumWidth(), 1024 - 646 - 8 - 2);
  QToolBar& controls = *debugger->controls();
  auto* extension = controls.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  ASSERT_NE(extension, nullptr);
  const auto shownWhole = [](const QWidget& widget, const QWidget& within) {
    const QRect place(widget.mapTo(&within, QPoint(0, 0)), widget.size());
    return within.rect().contains(place) &&
           widget.width() >= std::min(widget.minimumSizeHint().width(), within.width());
  };

  debugger->resize(debugger->minimumSize());
  QTest::qWait(50);
  EXPECT_EQ(debugger->size(), debugger->minimumSize());
  EXPECT_EQ(debugger->scriptAndPanes()->orientation(), Qt::Vertical);
  const QSize needed = debugger->layout()->totalMinimumSize();
  EXPECT_LE(needed.width(), debugger->width());
  EXPECT_LE(needed.height(), debugger->height());
  // Every page's buttons and fields whole inside it, wrapped onto further lines where needed.
  for (int tab = 0; tab < debugger->tabs()->count(); ++tab) {
    debugger->tabs()->setCurrentIndex(tab);
    QWidget& page = *debugger->tabs()->currentWidget();
    QTest::qWait(10);
    if (const QByteArray shots = qgetenv("RKORA_SCREENSHOTS"); !shots.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(shots));
      debugger->grab().save(
          QStringLiteral("%1/debugger-narrow-%2.png").arg(QString::fromLocal8Bit(shots)).arg(tab));
    }
    for (QWidget* field : page.findChildren<QWidget*>()) {
      if (!field->isVisible() || (qobject_cast<QAbstractButton*>(field) == nullptr &&
                                  qobject_cast<QLineEdit*>(field) == nullptr)) {
        continue;
      }
      if (field->parentWidget()->inherits("QAbstractScrollArea") ||
          field->parentWidget()->inherits("QTabBar") || qobject_cast<QTableView*>(&page)) {
        continue;  // the tab bar's scroll buttons, buttons in a table's cells
      }
      EXPECT_TRUE(shownWhole(*field, page))
          << debugger->tabs()->tabText(tab).toStdString() << ": "
          << field->objectName().toStdString() << " " << field->metaObject()->className();
    }
  }
  debugger->tabs()->setCurrentIndex(0);
  // The controls that do not fit are in the menu of the extension button, and work from there.
  const QList<QAction*> actions = controls.actions();
  ASSERT_EQ(actions.size(), 7);
  EXPECT_TRUE(extension->isVisible());
  QList<QAction*> menu;
  QTimer::singleShot(100, [&] {
    if (auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      menu = shown->actions();
      if (menu.contains(debugger->runToBreakpointAction())) {
        shown->setActiveAction(debugger->runToBreakpointAction());
        QTest::keyClick(shown, Qt::Key_Return);
      }
      shown->close();
    }
  });
  extension->click();  // returns once the menu has closed
  int inBar = 0;
  for (QAction* action : actions) {
    const bool shown = controls.widgetForAction(action)->isVisible();
    inBar += shown ? 1 : 0;
    EXPECT_NE(shown, menu.contains(action)) << action->text().toStdString();
  }
  EXPECT_GE(inBar, 2);
  // Run to breakpoint, chosen in the menu, says that there is nothing to run to.
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("No breakpoint is set")))
      << debugger->status()->text().toStdString();

  debugger->resize(1180, 720);
  QTest::qWait(50);
  EXPECT_EQ(debugger->scriptAndPanes()->orientation(), Qt::Horizontal);
  EXPECT_LE(debugger->layout()->totalMinimumSize().width(), debugger->width());
  for (QAction* action : actions) {
    EXPECT_TRUE(controls.widgetForAction(action)->isVisible()) << action->text().toStdString();
  }
}

TEST_F(DebuggerTest, StopsAtAClickedBreakpointStepsAndShowsWhatTheRunHolds) {
  DebuggerWindow* debugger = Open();
  ASSERT_NE(debugger, nullptr);
  frame->OpenFile(path);
  debugger->Pause();  // before the first timer period: no statement has run
  debugger->Refresh();
  ScriptEditor* editor = debugger->script()->editor();
  editor->ScrollToLine(kLoopLine);
  const QRect margin = editor->MarginRectOf(kLoopLine);
  ASSERT_TRUE(margin.isValid());
  QTest::mouseClick(editor->margin(), Qt::LeftButton, {}, margin.center());
  EXPECT_EQ(frame->driver().breakpoints().Lines(), std::vector<uint32_t>{kLoopLine});
  // The script is shown from code page 932, with its comments.
  EXPECT_EQ(editor->document()->findBlockByNumber(kFirstBodyLine + 3).text(),
            QStringLiteral("テスト"));
  EXPECT_EQ(editor->document()->findBlockByNumber(kFirstBodyLine).text(),
            QStringLiteral("=@1,7 =@2,9 ; the comment is shown"));

  debugger->Continue();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->driver().paused(); }, 5000));
  QTest::qWait(2 * 200);  // the panes notice the stop at their next refresh
  EXPECT_EQ(debugger->lastEnd(), SliceEnd::kBreak);
  EXPECT_TRUE(debugger->status()->text().startsWith(
      QStringLiteral("Paused at line %1").arg(kLoopLine + 1)));

  VirtualRun run(ScenarioFile());
  run.ToBreakpoint();
  ExpectPanesShow(*debugger, run);

  // One statement, then another, in both.
  for (int step = 0; step < 2; ++step) {
    debugger->StepStatement();
    EXPECT_EQ(debugger->lastEnd(), run.driver().StepStatement());
    ExpectPanesShow(*debugger, run);
  }
  EXPECT_TRUE(debugger->variables()->IsMarkedChanged(5));  // "+@5,@4" just ran
  EXPECT_FALSE(debugger->variables()->IsMarkedChanged(1));

  // The loop comes round to the line: the next stop, with one repetition less.
  debugger->RunToBreakpoint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !debugger->runningToBreakpoint(); }, 5000));
  run.ToBreakpoint();
  ExpectPanesShow(*debugger, run);

  // A variable edited while paused is the run's.
  VariablesTable& table = *debugger->variables();
  table.item(table.RowOf(100), 1)->setText(QStringLiteral("-2"));
  EXPECT_EQ(frame->player().variables[100], -2);

  if (const QByteArray shots = qgetenv("RKORA_SCREENSHOTS"); !shots.isEmpty()) {
    QDir().mkpath(QString::fromLocal8Bit(shots));
    const QStringList names = {"state", "frame", "palette", "banks", "diagnostics"};
    for (int tab = 0; tab < names.size(); ++tab) {
      debugger->tabs()->setCurrentIndex(tab);
      debugger->Refresh();
      QTest::qWait(50);
      debugger->grab().save(QString::fromLocal8Bit(shots) + "/debugger-" + names[tab] + ".png");
    }
    debugger->tabs()->setCurrentIndex(0);
  }
}

TEST_F(DebuggerTest, TheControlsKeepTheirKeysAndSayWhatTheyDo) {
  DebuggerWindow* debugger = Open();
  ASSERT_NE(debugger, nullptr);
  frame->OpenFile(path);
  debugger->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(debugger));
  // The controls follow the run at the panes' next refresh.
  ASSERT_TRUE(QTest::qWaitFor([&] { return debugger->pauseAction()->isEnabled(); }, 5000));
  // F5 pauses and continues, again and again: the key is not lost with the button's text.
  for (int press = 0; press < 4; ++press) {
    QTest::keyClick(debugger, Qt::Key_F5);
    EXPECT_EQ(frame->driver().paused(), press % 2 == 0) << press;
  }
  frame->OpenFile(path);
  debugger->Pause();  // before the first timer period: no statement has run

  // A value that is no number is refused, and the variable keeps its value.
  VariablesTable& table = *debugger->variables();
  debugger->Refresh();
  const int16_t kept = frame->player().variables[7];
  table.item(table.RowOf(7), 1)->setText(QStringLiteral("abc"));
  EXPECT_EQ(frame->player().variables[7], kept);
  EXPECT_EQ(table.item(table.RowOf(7), 1)->text(), QString::number(kept));
  EXPECT_TRUE(debugger->status()->text().contains(QStringLiteral("\"abc\" is not a value for @7")))
      << debugger->status()->text().toStdString();

  // F8 with nothing to stop at says so and runs nothing.
  const uint32_t cursor = frame->player().cursor;
  QTest::keyClick(debugger, Qt::Key_F8);
  EXPECT_FALSE(debugger->runningToBreakpoint());
  EXPECT_EQ(frame->player().cursor, cursor);
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("No breakpoint is set")));

  // A step on a wait that is not due says that it waits.
  frame->driver().breakpoints().Set(kFirstBodyLine + 5, true);  // "t1000 \\"
  debugger->RunToBreakpoint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !debugger->runningToBreakpoint(); }, 5000));
  ASSERT_EQ(debugger->lastEnd(), SliceEnd::kBreak);
  debugger->StepStatement();
  EXPECT_TRUE(debugger->status()->text().contains(QStringLiteral("\"t1000\" waits")))
      << debugger->status()->text().toStdString();

  // Running to a breakpoint that never comes ends the run, and both windows show it ended.
  frame->driver().breakpoints().Clear();
  frame->driver().breakpoints().AddData(DataBreakpoint{.variable = 900}, frame->player());
  debugger->runToBreakpointAction()->trigger();
  EXPECT_TRUE(debugger->runningToBreakpoint());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !debugger->runningToBreakpoint(); }, 20000));
  EXPECT_EQ(debugger->lastEnd(), SliceEnd::kEnded);
  EXPECT_FALSE(frame->playing());
  EXPECT_FALSE(frame->CommandAction(kCommandStop)->isEnabled());
  EXPECT_FALSE(frame->CommandAction(kCommandPause)->isEnabled());
  EXPECT_FALSE(debugger->pauseAction()->isEnabled());
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("Not playing")))
      << debugger->status()->text().toStdString();
}

TEST_F(DebuggerTest, BanksListEveryPictureEveryPaletteAndEverySound) {
  DebuggerWindow* debugger = Open();
  ASSERT_NE(debugger, nullptr);
  frame->OpenFile(path);
  debugger->tabs()->setCurrentWidget(debugger->banks());
  BanksPane& banks = *debugger->banks();
  ASSERT_EQ(banks.pictures()->count(), 1);
  EXPECT_FALSE(banks.pictures()->item(0)->icon().isNull());
  ASSERT_EQ(banks.palettes()->topLevelItemCount(), 1);
  EXPECT_EQ(banks.palettes()->topLevelItem(0)->text(1), QStringLiteral("0"));
  EXPECT_EQ(banks.palettes()->topLevelItem(0)->text(2), QStringLiteral("16"));
  ASSERT_EQ(banks.sounds()->rowCount(), 1);
  EXPECT_EQ(banks.sounds()->item(0, 1)->text(), QStringLiteral("8-bit PCM"));
  EXPECT_EQ(banks.sounds()->item(0, 2)->text(), QStringLiteral("1654"));
  auto* play = banks.sounds()->findChild<QPushButton*>(QStringLiteral("play0"));
  ASSERT_NE(play, nullptr);
  play->click();  // on the run's device; the current sound stays as the script left it
  EXPECT_EQ(frame->player().currentSound, -1);

  // The thumbnail is what the picture writes, and the frame buffer is not touched.
  const Player& player = frame->player();
  const std::vector<uint8_t> before(player.frameBits.get(), player.frameBits.get() + kFrameBytes);
  const QImage thumbnail = PictureThumbnail(*player.pictures[0], player.colours);
  EXPECT_EQ(thumbnail.size(), QSize(2, 1));
  EXPECT_EQ(thumbnail.pixel(1, 0),
            qRgb(player.colours[6].red, player.colours[6].green, player.colours[6].blue));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), player.frameBits.get()));
}

TEST_F(DebuggerTest, DiagnosticsListWhatTheRunForgaveWithWhereItFirstHappened) {
  DebuggerWindow* debugger = Open();
  ASSERT_NE(debugger, nullptr);
  const QString forgiving = test::WriteFile(
      dir, "forgiving.rks",
      rkora::test::Scenario(rkora::test::Script({}, "=@1,5 /@1,0 /@1,0 =@2000,1 t6000 \\"))
          .Build());
  frame->OpenFile(forgiving);
  QTest::qWait(100);  // a few ticks: the statements before the wait have run
  debugger->tabs()->setCurrentWidget(debugger->diagnostics());
  debugger->Refresh();
  QStringList rows;
  for (int i = 0; i < debugger->diagnostics()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = debugger->diagnostics()->topLevelItem(i);
    rows << item->text(0) + " " + item->text(1) + " " + item->text(2);
  }
  EXPECT_EQ(rows, QStringList({"5:19 a variable index outside 0-1023 1", "5:7 a division by 0 2"}))
      << rows.join('|').toStdString();
}

}  // namespace
}  // namespace rkora::app
