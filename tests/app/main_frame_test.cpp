// The main window on Qt's offscreen platform: the menu and its states, loading from the command
// line, the open dialog and dropped files, presentation, the playback timer in both MultiTask
// modes (ESC, scripts that never wait), the options with their INI file, help and about.
#include "app/main_frame.h"

#include <QtCore/QMimeData>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <algorithm>

#include "app/about_dialog.h"
#include "tests/app/app_test_support.h"
#ifdef RKORA_HAVE_VIRTUAL_RUN
#include "headless/virtual_run.h"
#endif

namespace rkora::app {
namespace {

using rkora::test::Bytes;
using rkora::test::ImageBank;
using rkora::test::Scenario;
using rkora::test::Script;
using test::ModalWatcher;
using test::ScriptOnly;

// Counts the paint events a widget gets.
class PaintCounter final : public QObject {
 public:
  // Installing the filter gives the counter no hold on the widget. Qt drops a filter when either
  // object is destroyed, so the two may go in any order.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  // Returning false lets the event go on to the widget, so the widget paints as usual and is
  // merely counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// A script that never waits: it counts statements' passes in variables 2 (low) and 3 (high), so
// that the count does not wrap within a test.
constexpr char kCountForever[] = "#1 +@2,1 {=@2,0 +@3,1} jmp1";

// Joins the two 16-bit halves into one number. The low half goes through uint16_t because it turns
// negative past 32767: with variable 3 at 1 and variable 2 at -1 the result is 65536 + 65535 =
// 131071, whereas a sign-extended -1 would set every upper bit and hide the high half.
int32_t Count(const Player& player) {
  return (int32_t{player.variables[3]} << 16) | static_cast<uint16_t>(player.variables[2]);
}

// Gives each test its own temporary folder, with the INI file and the scenarios in it, so that no
// test sees the settings of another. The usual order is StoreIni, then Make, then LoadCommandLine;
// Play does the last two in one call.
class MainFrameTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without its folder.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // Just names the path; neither the folders nor the file exist until StoreIni or the window
  // writes them. Two tests rely on this and put a plain file where the "config" folder would go.
  QString IniPath() const { return dir.filePath("config/rkora/KORA32.INI"); }
  // Call it before Make, because a window gets its settings from this path when it is constructed.
  // Opening with WriteOnly truncates, so a second call replaces the whole file. The text reaches
  // the disk when `file` closes at the end of the function.
  void StoreIni(const std::string& text) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("config/rkora")));
    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  std::string IniText() const {
    QFile file(IniPath());
    if (!file.open(QIODevice::ReadOnly)) return "<none>";
    return file.readAll().toStdString();
  }
  // Writes `bytes` into the test's folder and returns the full path in the form the command line
  // takes.
  std::string File(const QString& name, const Bytes& bytes) {
    return test::WriteFile(dir, name, bytes).toStdString();
  }

  // Builds a window on the test's INI file and returns it shown and active. The arguments are
  // handed over but not acted on: no scenario is loaded until the caller runs LoadCommandLine or
  // OpenFile.
  std::unique_ptr<MainFrame> Make(std::vector<std::string> arguments = {}) {
    auto frame = std::make_unique<MainFrame>(std::move(arguments), PlayerSettings(IniPath()));
    frame->show();
    frame->activateWindow();
    // Keyboard shortcuts need the window to be the active one.
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    return frame;
  }
  // A frame that plays `body` from the command line.
  std::unique_ptr<MainFrame> Play(std::string_view body, std::vector<std::string> switches = {}) {
    // The scenario's path comes first and the switches follow it, the same order as on a real
    // command line. The run has already begun when the frame is returned.
    std::vector<std::string> arguments{File("play.rks", ScriptOnly(body))};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    auto frame = Make(std::move(arguments));
    frame->LoadCommandLine();
    return frame;
  }

  // Keeps the event loop turning while it tests `done`, which is what lets the playback timer run.
  // It returns false on timeout. While a held run sits inside its timer event, `done` isn't looked
  // at again until that run gives the loop back.
  static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    return QTest::qWaitFor(done, timeoutMs);
  }
  // Runs `action` from the event loop after `ms`: the way to act while a run holds the loop.
  static void Later(int ms, std::function<void()> action) { QTimer::singleShot(ms, action); }

  // As a member it outlives the frames that the test bodies create, so the folder is still there
  // when a window closes and writes its settings.
  QTemporaryDir dir;
};

// ---------------------------------------------------------------------------------------------
// Menu, title and window

TEST_F(MainFrameTest, TheMenuHasItsItemsAndTheirIdleStates) {
  auto frame = Make();
  EXPECT_EQ(frame->windowTitle(), "R-WinKORA");
  EXPECT_EQ(frame->menuBar()->objectName(), "MAINMENU");

  // Help is missing from this list on purpose: it lives in a second menu bar in the corner, which
  // is checked next.
  QStringList menus;
  for (QAction* action : frame->menuBar()->actions()) menus << action->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Options", "&View"}));
  auto* corner = qobject_cast<QMenuBar*>(frame->menuBar()->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(corner, nullptr);  // Help at the right end
  ASSERT_EQ(corner->actions().size(), 1);
  EXPECT_EQ(corner->actions().front()->text(), "&Help");

  struct Item {
    int command;
    const char* text;
    bool enabled;
    bool checked;
  };
  // isChecked() is false for an action that can't be checked at all, so plain commands such as
  // Open stand here with false as well. Scale items are numbered from kCommandScaleFit: + 0 is the
  // fit, + 2 is x2.
  const Item items[] = {
      {kCommandOpen, "&Open", true, false},
      {kCommandPlay, "&Play", false, false},  // nothing loaded yet
      {kCommandStop, "&Stop", false, false},  // nothing playing
      {kCommandExit, "e&Xit", true, false},
      {kCommandStretch, "&Stretch", true, false},
      {kCommandSkipFrames, "S&kip behind frames", true, false},
      {kCommandDebug, "&Debug", true, false},
      {kCommandMultiTask, "&MultiTask", true, true},  // on by default
      {kCommandDebugger, "&Debugger", true, false},
      {kCommandHelpIndex, "Help &index\tF1", true, false},
      {kCommandAbout, "&About", true, false},
      // The desktop's own commands around them.
      {kCommandPause, "Pa&use", false, false},
      {kCommandStepTick, "&Advance one tick", false, false},
      {kCommandScreenshot, "Save scree&nshot", true, false},
      {kCommandScaleFit + 1, "Scale x&1", true, true},
      {kCommandScaleFit + 2, "Scale x&2", true, false},
      // 1280 x 800 does not fit the offscreen screen of 800 x 600.
      {kCommandScaleFit + 4, "Scale x&4", false, false},
      {kCommandScaleFit, "Scale to &fit the screen", true, false},
      {kCommandFullscreen, "F&ullscreen", true, false},
      {kCommandVolumeFirst, "&100%", true, true},
      {kCommandMute, "&Mute", true, false},
  };
  for (const Item& item : items) {
    QAction* action = frame->CommandAction(item.command);
    ASSERT_NE(action, nullptr) << item.command;
    EXPECT_EQ(action->text(), item.text);
    EXPECT_EQ(action->isEnabled(), item.enabled) << item.text;
    EXPECT_EQ(action->isChecked(), item.checked) << item.text;
  }
  const std::pair<int, QKeySequence> keys[] = {
      {kCommandHelpIndex, QKeySequence(Qt::Key_F1)},
      {kCommandOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {kCommandExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {kCommandPause, QKeySequence(Qt::Key_Pause)},
      {kCommandFullscreen, QKeySequence(Qt::Key_F11)},
      {kCommandScreenshot, QKeySequence(Qt::Key_F12)},
  };
  // shortcut() returns just the primary key of an action, so further keys bound to the same
  // command would go unnoticed here.
  for (const auto& [command, key] : keys) {
    EXPECT_EQ(frame->CommandAction(command)->shortcut(), key) << command;
  }
  // No recent files yet: their entries and their separator are hidden.
  EXPECT_FALSE(frame->CommandAction(kCommandRecentFirst)->isVisible());
  // View sits between Options and Help; whoever adds a view adds it there.
  ASSERT_NE(frame->viewMenu(), nullptr);
  EXPECT_EQ(frame->viewMenu()->title(), "&View");
}

TEST_F(MainFrameTest, StoredOptionsSetChecksTitleAndPlayerButNotTheFirstSize) {
  // Any stretch value other than 0 counts as on, which is why 5 must give a checked item.
  // MultiTask at 0 is what puts "(ESC to stop)" into the title.
  StoreIni("[OPTIONS]\nSTRETCH=5\nSKIPFRAME=1\nRK_MULTITASK=0\n");
  auto frame = Make();
  EXPECT_EQ(frame->windowTitle(), "R-WinKORA (ESC to stop)");
  EXPECT_TRUE(frame->CommandAction(kCommandStretch)->isChecked());
  EXPECT_TRUE(frame->CommandAction(kCommandSkipFrames)->isChecked());
  EXPECT_FALSE(frame->CommandAction(kCommandDebug)->isChecked());
  EXPECT_FALSE(frame->CommandAction(kCommandMultiTask)->isChecked());
  // Compared as a whole, so a stray Debug bit would fail the test too.
  EXPECT_EQ(frame->player().options, kOptionStretch | kOptionSkipFrames);
  // The window opens at 320 x 200 however the stretch option stands.
  EXPECT_EQ(frame->view()->size(), QSize(320, 200));
}

TEST_F(MainFrameTest, TheWindowHasAFixedSizeAndNoMaximiseBox) {
  auto frame = Make();
  // Qt holds a window to a fixed size by making its minimum and maximum equal, which also takes
  // the resize handles away.
  EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(frame->acceptDrops());
}

TEST_F(MainFrameTest, AStoredPositionIsUsedOnlyWhenItLiesOnAScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  StoreIni("[WINDOW]\nLEFT=30\nTOP=40\n");
  // The temporary frame lives until the end of this statement, so it is gone before the next INI
  // text is stored.
  EXPECT_EQ(Make()->pos(), QPoint(30, 40));

  StoreIni("[WINDOW]\nLEFT=-30\nTOP=-1\n");  // negative values read as 0
  EXPECT_EQ(Make()->pos(), QPoint(0, 0));

  StoreIni("[WINDOW]\nLEFT=100000\nTOP=40\n");  // on no screen: centred instead
  // Kept in a variable this time, because the expected position is worked out from the window's
  // own frame size.
  auto centred = Make();
  const QSize size = centred->frameGeometry().size();
  // The whole frame is centred, not just the picture: a frame 320 wide on a screen 800 wide stands
  // at (800 - 320) / 2 = 240 from the screen's left edge. Adding the screen's origin keeps this
  // right for a screen that doesn't begin at 0,0.
  EXPECT_EQ(centred->pos(), QPoint(screen.x() + (screen.width() - size.width()) / 2,
                                   screen.y() + (screen.height() - size.height()) / 2));
}

// ---------------------------------------------------------------------------------------------
// Loading and playing

TEST_F(MainFrameTest, TheCommandLinePlaysItsFileWithTheSwitchesAfterIt) {
  // Variable 1 := the number of switch /t, variable 2 := whether switch x is there.
  auto frame = Play("=@1,O2t =@2,Ox t30 \\", {"/T25", "-x", "plain"});
  EXPECT_TRUE(frame->scenarioLoaded());
  EXPECT_TRUE(frame->playing());
  // The file and the three words after it; "plain" is kept although it has no switch character.
  EXPECT_EQ(frame->player().arguments.size(), 4u);
  // Variables start at 0, so a value other than 0 shows that the first statement has run.
  ASSERT_TRUE(WaitFor([&] { return frame->player().variables[1] != 0; }));
  // The script asks for a lower-case t and finds "/T25", so the letter's case doesn't matter; "-x"
  // shows that a dash introduces a switch as well as a slash.
  EXPECT_EQ(frame->player().variables[1], 25);
  EXPECT_EQ(frame->player().variables[2], 1);
}

TEST_F(MainFrameTest, PlayAndStopFollowTheRun) {
  // The script raises variable 1 once and then waits for tick 30. At 60 ticks a second that is
  // about half a second, long enough to look at the menu while the run lasts.
  auto frame = Play("=@1,@1+1 t30 \\");
  QAction* play = frame->CommandAction(kCommandPlay);
  QAction* stop = frame->CommandAction(kCommandStop);
  EXPECT_FALSE(play->isEnabled());
  EXPECT_TRUE(stop->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return frame->player().variables[1] == 1; }));

  // Play during a run does nothing: the run is not started over.
  frame->OnPlay();
  QTest::qWait(50);
  EXPECT_EQ(frame->player().variables[1], 1);

  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));  // the script ends by itself
  EXPECT_TRUE(play->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
  // kMark says that the script reached its end mark, the closing "\\" of its body, as opposed to
  // being ended by ESC.
  EXPECT_EQ(frame->player().runEnd, RunEnd::kMark);

  play->trigger();  // from the beginning again: variables start at 0
  EXPECT_TRUE(frame->playing());
  ASSERT_TRUE(WaitFor([&] { return frame->player().variables[1] == 1; }));
  // Stop works within the call: the checks below hold without another turn of the event loop.
  stop->trigger();
  EXPECT_FALSE(frame->playing());
  EXPECT_TRUE(play->isEnabled());
  EXPECT_FALSE(stop->isEnabled());
}

TEST_F(MainFrameTest, AFailedLoadShowsTheLoadersBoxOnTheWindowAndLeavesItIdle) {
  // It has to exist before the load. The error box is modal and keeps the loading call from
  // returning until somebody closes it, and the watcher is what deals with it and records what it
  // showed.
  ModalWatcher watcher;
  auto frame = Make({dir.filePath("missing.rks").toStdString()});
  frame->LoadCommandLine();
  ASSERT_EQ(watcher.seen().size(), 1u);
  EXPECT_EQ(watcher.seen()[0].caption, "Error");
  EXPECT_EQ(watcher.seen()[0].text, "Specified file is not exist.");
  EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(watcher.seen()[0].parent, frame.get());
  EXPECT_FALSE(frame->scenarioLoaded());
  EXPECT_FALSE(frame->playing());
  EXPECT_TRUE(frame->isVisible());

  // A good load, then a bad one: the previous scenario is gone and Play is off again.
  frame->OpenFile(QString::fromStdString(File("good.rks", ScriptOnly("t30 \\"))));
  EXPECT_TRUE(frame->scenarioLoaded());
  // The bytes lack the header of a scenario, so this fails differently from the missing file
  // above, and with another text.
  frame->OpenFile(QString::fromStdString(File("bad.rks", Bytes{'X', 'Y', 'Z', 0, 0, 0})));
  ASSERT_EQ(watcher.seen().size(), 2u);
  EXPECT_EQ(watcher.seen()[1].text, "This is not RKS file.");
  EXPECT_FALSE(frame->scenarioLoaded());
  EXPECT_FALSE(frame->playing());
  EXPECT_FALSE(frame->CommandAction(kCommandPlay)->isEnabled());
}

// A file that loads with repairs plays at once; the notice lists them over the picture without a
// box, keeps the keyboard with the run, goes with its close button, and the next clean load
// leaves it hidden.
TEST_F(MainFrameTest, ALoadWithRepairsShowsADismissableNoticeAndPlays) {
  ModalWatcher watcher;
  auto frame = Make();
  // The body lacks the closing "\\", which is the repair the notice names. Waiting for tick 300
  // keeps the run going for about five seconds, well past the checks.
  frame->OpenFile(QString::fromStdString(File("cut.rks", ScriptOnly("t300 d0"))));
  EXPECT_TRUE(frame->playing());
  EXPECT_TRUE(watcher.seen().empty());
  LoadNotice* notice = frame->loadNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->text().startsWith("cut.rks loaded with repairs"));
  EXPECT_TRUE(notice->text().contains("no end mark"));
  EXPECT_FALSE(notice->hasFocus());
  EXPECT_FALSE(notice->closeButton()->hasFocus());
  // For looking at the notice by eye: set the variable to a file name and the window is saved
  // there. Without it nothing is written.
  if (const char* shot = std::getenv("RKORA_NOTICE_SCREENSHOT")) frame->grab().save(shot);

  QTest::mouseClick(notice->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(notice->isVisible());
  EXPECT_TRUE(frame->playing());

  // Brings the same notice object back, so that the clean load after it has something to hide. A
  // check right after the dismissal would pass without proving anything.
  frame->OpenFile(QString::fromStdString(File("cut2.rks", ScriptOnly("t300 d0"))));
  EXPECT_TRUE(notice->isVisible());
  frame->OpenFile(QString::fromStdString(File("clean.rks", ScriptOnly("t300 \\"))));
  EXPECT_FALSE(notice->isVisible());
  EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(MainFrameTest, OpeningDuringARunStopsItAndPlaysTheNewFile) {
  // T is the current tick count and the wait is weighed against it anew, so its goal stays ten
  // ticks ahead. Opening another file is then what ends the run.
  auto frame = Play("tT+10 \\");  // never due
  ASSERT_TRUE(frame->playing());
  frame->OpenFile(QString::fromStdString(File("next.rks", ScriptOnly("=@7,7 \\"))));
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  EXPECT_EQ(frame->player().variables[7], 7);
  EXPECT_EQ(frame->player().runEnd, RunEnd::kMark);
}

TEST_F(MainFrameTest, ADroppedFileIsOpenedAndOnlyTheFirstCounts) {
  ModalWatcher watcher;
  auto frame = Make();
  QMimeData mime;
  // The second file doesn't exist. Trying to open it would raise an error box, and the watcher
  // would have recorded it.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(File("a.rks", ScriptOnly("=@3,3 \\")))),
                QUrl::fromLocalFile(dir.filePath("missing.rks"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers directly and returns after the handler, so the result can be read at once
  // and `mime` on the stack is still alive while it is used.
  QApplication::sendEvent(frame.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame.get(), &drop);
  EXPECT_TRUE(frame->scenarioLoaded());
  ASSERT_TRUE(WaitFor([&] { return frame->player().variables[3] == 3; }));
  EXPECT_TRUE(watcher.seen().empty());  // the missing second file was never tried

  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/x.rks")});
  QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  // Cleared beforehand so that the check depends on the window alone: the event stays refused
  // unless the handler accepts it. A web address is no local file and must not be accepted.
  refused.setAccepted(false);
  QApplication::sendEvent(frame.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST_F(MainFrameTest, TheOpenDialogOffersScenarioFilesInAnyLetterCase) {
  // Three spellings of the extension that must be listed, and two names that must not. "e.rksx"
  // catches a filter that compares just the beginning of the extension.
  for (const char* name : {"a.rks", "B.RKS", "c.Rks", "d.txt", "e.rksx"}) {
    test::WriteFile(dir, name, Bytes{1});
  }
  auto frame = Make();
  std::unique_ptr<QFileDialog> dialog = frame->CreateOpenDialog();
  EXPECT_EQ(dialog->nameFilters(), QStringList({"R-KORA's .RKS type (*.rks)"}));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->defaultSuffix(), "RKS");
  dialog->setDirectory(dir.path());
  dialog->show();
  // "listView" and, further down, "fileNameEdit" are object names inside Qt's own file dialog. A
  // native dialog of the platform would have no such children, and the null checks would fail.
  auto* list = dialog->findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  // Rows are read below the view's root index, because the model spans the file system and not
  // just this folder. Sorting without regard to case gives a fixed order to compare with.
  auto shown = [&] {
    QStringList names;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
      names << list->model()->index(row, 0, root).data().toString();
    }
    names.sort(Qt::CaseInsensitive);
    return names;
  };
  // Qt's file system model fills in the background, so the list is empty at first. Waiting for at
  // least three names and then comparing the whole list still catches one too many.
  EXPECT_TRUE(WaitFor([&] { return shown().size() >= 3; }));
  EXPECT_EQ(shown(), QStringList({"a.rks", "B.RKS", "c.Rks"}));
  auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(nameField, nullptr);
  EXPECT_EQ(nameField->text(), "*.RKS");
  dialog->reject();
}

// ---------------------------------------------------------------------------------------------
// Presentation

Bytes PaletteScenario(std::string_view body) {
  // Entry i is red i, green 255 - i, blue i / 2, so neighbouring entries differ and a pixel tells
  // which one painted it. Entry 40 is 40, 215, 20 and appears on the screen as 41, 215, 20, since
  // the red is raised by one; entry 41 appears as 42, 214, 20.
  Bytes colours;
  for (int i = 0; i < 256; ++i) {
    colours.push_back(static_cast<uint8_t>(i));
    colours.push_back(static_cast<uint8_t>(255 - i));
    colours.push_back(static_cast<uint8_t>(i / 2));
  }
  ImageBank images;
  images.Palette(0, colours);
  return Scenario(Script({"colours.nak"}, body)).Section(images.Build()).Build();
}

QImage Rgb(const WindowSurface& surface) {
  return test::SurfaceRgb(surface);
}

// The script fills 320 x 200 with colour 40, puts a 100 x 50 box of colour 41 at 20,10 and shows a
// view of just 200 x 100. The surface therefore has three kinds of pixel to compare: background,
// box and the black outside the view.
TEST_F(MainFrameTest, TheWindowShowsExactlyTheSurfaceOfItsRun) {
  auto frame = Make({File("boxes.rks", PaletteScenario("pal0 box0,0,320,200,40 box20,10,100,50,41 "
                                                       "wsize0,0,200,100 disp0 \\"))});
  frame->LoadCommandLine();
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  QTest::qWait(30);  // let the last update be painted

  const QImage surface = Rgb(frame->surface());
  ASSERT_EQ(surface.size(), QSize(320, 200));
  const QImage shown = frame->view()->grab().toImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(shown.size(), surface.size());
  EXPECT_TRUE(shown == surface);

  // The palette reaches the screen with its red raised by one; no view covers the black rest.
  EXPECT_EQ(surface.pixelColor(5, 5), QColor(41, 215, 20));
  // 25,15 lies inside the box, which covers 20 to 119 across and 10 to 59 down. 250,150 below lies
  // past the 200 x 100 view.
  EXPECT_EQ(surface.pixelColor(25, 15), QColor(42, 214, 20));
  EXPECT_EQ(surface.pixelColor(250, 150), QColor(0, 0, 0));

#ifdef RKORA_HAVE_VIRTUAL_RUN
  // The headless run of the same file (what `rks render` shows) ends on the same picture.
  struct LastFrame final : rkora::headless::VirtualRunObserver {
    void OnPresent(uint32_t, const Player&, const WindowSurface& shown) override {
      // Converted on every presentation and overwritten by the next, so that after the run it
      // holds the final picture. The surface itself isn't kept beyond the callback.
      last = Rgb(shown);
    }
    QImage last;
  } observer;
  // Plays the file the window played, taken from its own arguments, so both runs start from the
  // same scenario.
  ASSERT_EQ(rkora::headless::RunVirtual(frame->player().arguments.front(), {}, observer), 0);
  EXPECT_TRUE(observer.last == surface);
#endif
}

TEST_F(MainFrameTest, StretchAndDebugResizeTheContentAndTheNextPresentation) {
  auto frame = Make({File("boxes.rks", PaletteScenario("pal0 box0,0,640,600,40 box0,0,2,2,41 "
                                                       "wsize0,0,320,200 disp0 tT+10 \\"))});
  frame->LoadCommandLine();
  // The view becomes 320 wide once wsize0 has run. Stretching earlier would test a picture that
  // the script hasn't set up yet.
  ASSERT_TRUE(WaitFor(
      [&] { return frame->player().frameWaited == 0 && frame->player().views[0].width == 320; }));
  QTest::qWait(50);

  frame->OnStretch();  // mode 0 doubled, during the run
  EXPECT_EQ(frame->player().options, kOptionStretch);
  EXPECT_TRUE(frame->CommandAction(kCommandStretch)->isChecked());
  EXPECT_EQ(frame->view()->size(), QSize(640, 400));
  // Stretch widens the surface itself. The scale, in contrast, leaves the surface alone and
  // enlarges just what the window shows of it.
  EXPECT_EQ(frame->surface().width(), 640);
  QImage surface = Rgb(frame->surface());
  // The doubled box covers pixels 0 to 3 each way, so 3,3 is its last pixel and 4,4 on the next
  // line is the first one outside it.
  EXPECT_EQ(surface.pixelColor(3, 3), QColor(42, 214, 20));  // the 2 x 2 box as 4 x 4
  EXPECT_EQ(surface.pixelColor(4, 4), QColor(41, 215, 20));

  frame->OnDebug();  // the whole frame buffer
  EXPECT_EQ(frame->player().options, kOptionStretch | kOptionDebug);
  // Debug decides the size even with Stretch still on: 640 x 600, not 640 x 400.
  EXPECT_EQ(frame->view()->size(), QSize(640, 600));

  // Each handler is a toggle, so calling both again must bring back options 0 and the first size.
  frame->OnDebug();
  frame->OnStretch();
  EXPECT_EQ(frame->player().options, 0);
  EXPECT_EQ(frame->view()->size(), QSize(320, 200));

  frame->OnSkipFrames();
  EXPECT_EQ(frame->player().options, kOptionSkipFrames);
  EXPECT_TRUE(frame->CommandAction(kCommandSkipFrames)->isChecked());
  frame->OnStop();
}

// ---------------------------------------------------------------------------------------------
// The playback timer: ESC, key lists and scripts that never wait, in both MultiTask modes

class RunModeTest : public MainFrameTest, public ::testing::WithParamInterface<int> {
 protected:
  // The mode is stored before the window is made, so the run starts in it and isn't switched over
  // halfway.
  std::unique_ptr<MainFrame> PlayInMode(std::string_view body) {
    StoreIni("[OPTIONS]\nRK_MULTITASK=" + std::to_string(GetParam()) + "\n");
    return Play(body);
  }
  // RK_MULTITASK=0 is the mode in which a run holds the event loop; tests compare what they saw
  // during the run with this.
  bool Held() const { return GetParam() == 0; }
};

// A run held by MultiTask off keeps the event loop inside its timer event until it ends, so
// everything a test does during the run is scheduled before the first wait.
TEST_P(RunModeTest, EscEndsARunThatWaitsForever) {
  auto frame = PlayInMode("tT+10 \\");
  bool heldThen = false;
  // The lambda writes to locals of the test, which is fine because it fires inside the WaitFor
  // below, while they still exist. holding() must be read here, since the run is over once WaitFor
  // returns.
  Later(100, [&] {
    heldThen = frame->holding();
    // A press without its release, so the key stays down for the run to find. The release follows
    // after the run and must clear the key table.
    QTest::keyPress(frame->view(), Qt::Key_Escape);
  });
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  EXPECT_EQ(heldThen, Held());
  EXPECT_EQ(frame->player().runEnd, RunEnd::kEsc);
  QTest::keyRelease(frame->view(), Qt::Key_Escape);
  EXPECT_FALSE(frame->keys().IsDown(vk::kEscape));
}

TEST_P(RunModeTest, KeyListsSeeTheKeyboardDuringTheRun) {
  // Never waits: counts in variable 6 until Space is held, then ends at the end mark.
  auto frame = PlayInMode("#1 {=KS,1 =@5,1 \\} +@2,1 {=@2,0 +@3,1} jmp1");
  int32_t countThen = 0;
  Later(100, [&] {
    countThen = Count(frame->player());
    QTest::keyPress(frame->view(), Qt::Key_Space);
  });
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  // Shows that the script was already looping before Space went down, so the key reached a run in
  // progress.
  EXPECT_GT(countThen, 0);
  // Variable 5 is set just in the branch taken while Space is down, right before the end mark.
  EXPECT_EQ(frame->player().variables[5], 1);
  EXPECT_EQ(frame->player().runEnd, RunEnd::kMark);
  QTest::keyRelease(frame->view(), Qt::Key_Space);
}

TEST_P(RunModeTest, ARunThatNeverWaitsLeavesTheWindowAnsweringAndTheCloseBoxWorking) {
  auto frame = PlayInMode(kCountForever);
  PaintCounter paints(frame->view());
  bool heldThen = false;
  int32_t countThen = 0;
  int32_t countLater = 0;
  int paintsThen = 0;
  int paintsLater = 0;
  bool helpOpened = false;
  // Three timers share the work: at 100 ms values are noted and a repaint is asked for, at 200 ms
  // they are compared and F1 and the menu are tried, at 300 ms the window closes. They are set
  // before the first wait, because a held run would let no later line of the test execute.
  Later(100, [&] {
    heldThen = frame->holding();
    countThen = Count(frame->player());
    paintsThen = paints.count;
    // update() merely queues a paint. It has to be served between this timer and the next one,
    // which a run that never gave way would prevent.
    frame->view()->update();  // an exposed window asks to be painted
  });
  bool menuOpened = false;
  Later(200, [&] {
    paintsLater = paints.count;
    countLater = Count(frame->player());
    // While held, neither F1 nor a click on the menu does anything; otherwise both are served.
    QTest::keyClick(frame->view(), Qt::Key_F1);
    helpOpened = frame->helpWindow() != nullptr && frame->helpWindow()->isVisible();
    QMenuBar* bar = frame->menuBar();
    // Aims at the middle of the first menu title, as a user would, so the click passes through
    // whatever a held run does with mouse input.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions()[0]).center());
    // An open menu is a popup that takes the input, so it is closed again before the close box is
    // tried.
    if (QWidget* popup = QApplication::activePopupWidget()) {
      menuOpened = true;
      popup->close();
    }
  });
  Later(300, [&] { frame->close(); });  // the close box
  // Waits for the window to vanish and not for the run to stop, so that closing is what has to end
  // the run.
  ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
  EXPECT_EQ(heldThen, Held());
  EXPECT_GT(countThen, 0);
  EXPECT_GT(countLater, countThen);  // the run went on between the turns
  EXPECT_GT(paintsLater, paintsThen);
  EXPECT_EQ(helpOpened, !Held());
  EXPECT_EQ(menuOpened, !Held());
  EXPECT_FALSE(frame->playing());
  EXPECT_FALSE(frame->holding());
  // The options are written on this way out too, even when the close arrived in the middle of a
  // held run.
  EXPECT_NE(IniText().find("RK_MULTITASK=" + std::to_string(GetParam())), std::string::npos);
  // In the held mode F1 did nothing, so there may be no help window at all.
  if (frame->helpWindow() != nullptr) {
    EXPECT_FALSE(frame->helpWindow()->isVisible());  // closed with the window
  }
}

TEST_P(RunModeTest, CostlyStatementsThatNeverWaitStillLetTheWindowClose) {
  // Each "orm" passes over 600 rows of 20000 bytes, and each "disp" repaints the window: thousands
  // of them in one slice would hold the window for seconds or minutes.
  for (const char* body : {"#1 +@2,1 {=@2,0 +@3,1} orm1,0,0,0,20000,600 jmp1",
                           "gmode3 wsize0,0,640,480 #1 +@2,1 {=@2,0 +@3,1} disp0 jmp1"}) {
    // Names the script in a failure message, since both pass through the same checks.
    SCOPED_TRACE(body);
    auto frame = PlayInMode(body);
    int32_t countThen = 0;
    // The second timer is set from inside the first. Its 100 ms therefore count from the moment
    // the note was taken, even when a long slice made the first one late.
    Later(100, [&] {
      countThen = Count(frame->player());
      Later(100, [&] { frame->close(); });  // after at least one more slice
    });
    // Shorter than the usual five seconds: a slice that kept the window for long would run into
    // this limit and fail.
    ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }, 3000));
    EXPECT_GT(countThen, 0);
    // The player can still be read after the close. A higher count proves that the run went on
    // between the note and the close.
    EXPECT_GT(Count(frame->player()), countThen);
    EXPECT_FALSE(frame->playing());
  }
}

// The number goes into the INI file as it stands and also gives the test its suffix: 1 is On, 0 is
// Off.
INSTANTIATE_TEST_SUITE_P(MultiTask, RunModeTest, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(MainFrameTest, StopEndsARunThatNeverWaits) {
  auto frame = Play(kCountForever);
  // Polling works here because MultiTask is on by default, so the run returns to the event loop
  // between its slices.
  ASSERT_TRUE(WaitFor([&] { return Count(frame->player()) > 100; }));
  frame->CommandAction(kCommandStop)->trigger();
  EXPECT_FALSE(frame->playing());
  const int32_t stopped = Count(frame->player());
  // Gives a timer that was left running the time to execute another slice, which would change the
  // count.
  QTest::qWait(50);
  EXPECT_EQ(Count(frame->player()), stopped);
}

TEST_F(MainFrameTest, TurningMultiTaskOffDuringARunHoldsTheRest) {
  auto frame = Play("tT+10 \\");
  EXPECT_EQ(frame->windowTitle(), "R-WinKORA");
  // Switched while the run is under way. The title changes within the call, while the hold begins
  // once the event loop serves the run, so the ESC press below must be scheduled before the first
  // wait.
  frame->OnMultiTask();
  EXPECT_EQ(frame->windowTitle(), "R-WinKORA (ESC to stop)");
  EXPECT_FALSE(frame->CommandAction(kCommandMultiTask)->isChecked());
  bool held = false;
  Later(50, [&] {
    held = frame->holding();
    QTest::keyPress(frame->view(), Qt::Key_Escape);
  });
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  EXPECT_TRUE(held);
  QTest::keyRelease(frame->view(), Qt::Key_Escape);
}

TEST_F(MainFrameTest, KeysCountAsUpOnceTheWindowLosesTheKeyboard) {
  auto frame = Make();
  QTest::keyPress(frame->view(), Qt::Key_A);
  EXPECT_TRUE(frame->keys().IsDown(vk::kLetterA));
  // No release is sent for the key. When the window loses the keyboard the release goes elsewhere,
  // and without this clearing the key would count as down for good.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(frame.get(), &deactivate);
  EXPECT_FALSE(frame->keys().IsDown(vk::kLetterA));
}

// ---------------------------------------------------------------------------------------------
// Closing, the INI file, help and about

TEST_F(MainFrameTest, CloseWritesTheOptionsAndPositionAndKeepsTheRestOfTheFile) {
  // Leaves out SKIPFRAME, RK_MULTITASK and the window section, so that closing has keys to add,
  // and holds a comment and a foreign section that must survive.
  StoreIni("; mine\n[OPTIONS]\nSTRETCH=5\n[OTHER]\nA=B\n");
  {
    auto frame = Make();
    frame->move(50, 60);
    // Lets the move take effect before the close reads the position.
    QTest::qWait(10);
    frame->CommandAction(kCommandExit)->trigger();  // the same path as the close box
    ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
  }
  // STRETCH stays 5 although the program knows it just as on: a value that hasn't changed isn't
  // rewritten. Missing keys go to the end of their own section, and the new section follows after
  // a blank line.
  EXPECT_EQ(IniText(),
            "; mine\n[OPTIONS]\nSTRETCH=5\nSKIPFRAME=0\nRK_MULTITASK=1\n[OTHER]\nA=B\n\n"
            "[WINDOW]\nLEFT=50\nTOP=60\n");
  {
    auto frame = Make();
    EXPECT_EQ(frame->pos(), QPoint(50, 60));
    frame->OnStretch();  // toggled: 5 becomes 0
    frame->OnDebug();    // never stored
    // Minimised first, then moved: the position of a minimised window must not be stored, so the
    // file keeps 50 and 60 and doesn't take 200.
    frame->showMinimized();
    frame->move(200, 200);
    frame->close();
  }
  EXPECT_EQ(IniText(),
            "; mine\n[OPTIONS]\nSTRETCH=0\nSKIPFRAME=0\nRK_MULTITASK=1\n[OTHER]\nA=B\n\n"
            "[WINDOW]\nLEFT=50\nTOP=60\n");
}

TEST_F(MainFrameTest, TwoInstancesKeepEachOthersChangesWrittenAsTheyAreMade) {
  StoreIni("[OPTIONS]\nSTRETCH=0\n[OTHER]\nA=B\n");
  // Both windows read STRETCH=0 at the start. After the first one changes it, the second still
  // holds the old 0 in memory and must not write it back.
  auto first = Make();
  auto second = Make();
  first->OnStretch();
  EXPECT_NE(IniText().find("STRETCH=1"), std::string::npos);  // at once, not at close
  second->OnMultiTask();
  second->OnVolume(25);
  first->close();
  // The second window closes last, so if closing wrote everything it remembers, STRETCH would end
  // as 0 here.
  second->close();
  const std::string text = IniText();
  EXPECT_NE(text.find("STRETCH=1"), std::string::npos) << text;
  EXPECT_NE(text.find("RK_MULTITASK=0"), std::string::npos) << text;
  EXPECT_NE(text.find("VOLUME=25"), std::string::npos) << text;
  EXPECT_NE(text.find("[OTHER]\nA=B\n"), std::string::npos) << text;
}

TEST_F(MainFrameTest, ASettingsWriteThatFailsIsToldInTheWindowOnce) {
  test::WriteFile(dir, "config", Bytes{'x'});  // a file where the folder would go
  auto frame = Make();
  frame->OnStretch();
  // The folder can't be created below a plain file, so the write caused by the stretch change has
  // failed and the notice says so.
  ASSERT_TRUE(frame->loadNotice()->isVisible());
  EXPECT_TRUE(frame->loadNotice()->text().startsWith("The settings could not be saved"))
      << frame->loadNotice()->text().toStdString();
  frame->loadNotice()->Dismiss();
  // This write fails for the same reason, but the user has been told already, so the dismissed
  // notice must stay away.
  frame->OnSkipFrames();
  EXPECT_FALSE(frame->loadNotice()->isVisible());
  EXPECT_EQ(frame->stretchOption(), 1);  // the change itself stands
}

TEST_F(MainFrameTest, AnUnwritableConfigurationFolderIsNoObstacle) {
  test::WriteFile(dir, "config", Bytes{'x'});  // a file where the folder would go
  auto frame = Make();
  // With no INI file to read, the defaults apply, and MultiTask is on by default.
  EXPECT_EQ(frame->multiTaskOption(), 1);
  // close() returns false when a window refuses to close. A failed save must not keep the user
  // from leaving.
  EXPECT_TRUE(frame->close());
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameTest, HelpOpensTheManualAndCloseClosesIt) {
  auto frame = Make();
  QTest::keyClick(frame->view(), Qt::Key_F1);
  HelpWindow* help = frame->helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->toPlainText().contains("KORA32.INI"));
  EXPECT_TRUE(help->toPlainText().contains("MultiTask"));
  // Closing hides the help window without destroying it; the frame is still alive, so `help`
  // remains a usable pointer for the check.
  frame->close();
  EXPECT_FALSE(help->isVisible());
}

TEST_F(MainFrameTest, AboutShowsItsTextsModallyOnTheWindow) {
  auto frame = Make();
  QString caption;
  QStringList lines;
  bool okIsDefault = false;
  QWidget* parent = nullptr;
  // Runs while the About box is open, so it has to collect everything first and close the box
  // last. Without the accept() the trigger() below would never return.
  ModalWatcher watcher([&](QWidget* modal) {
    caption = modal->windowTitle();
    parent = modal->parentWidget();
    for (QLabel* label : modal->findChildren<QLabel*>()) lines << label->text();
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
      if (button->text() == "OK") okIsDefault = button->isDefault();
    }
    static_cast<QDialog*>(modal)->accept();
  });
  frame->CommandAction(kCommandAbout)->trigger();  // returns once the box is closed
  EXPECT_EQ(caption, "About R-WinKORA");
  EXPECT_EQ(parent, frame.get());
  // Counts every label in the box, so adding or removing a line there means changing this number.
  ASSERT_EQ(lines.size(), 7);  // name, version, five lines of our own
  EXPECT_EQ(lines[0], "R-WinKORA");
  EXPECT_EQ(lines[1], "Version 0.2(Build 21)");
  EXPECT_TRUE(okIsDefault);
}

// ---------------------------------------------------------------------------------------------
// The desktop's own commands

// Variable 1 follows the scripts' clock: the tick count, taken at every tick.
constexpr char kFollowTheClock[] = "#1 =@1,T t@1+1 jmp1";

TEST_F(MainFrameTest, PauseHoldsTheScriptsClockAndAdvanceStepsOneTick) {
  auto frame = Play(kFollowTheClock);
  ASSERT_TRUE(WaitFor([&] { return frame->player().variables[1] >= 3; }));
  QTest::keyClick(frame->view(), Qt::Key_Pause);
  ASSERT_TRUE(frame->paused());
  EXPECT_TRUE(frame->playing());
  EXPECT_FALSE(frame->timerRunning());  // nothing to do while paused
  EXPECT_TRUE(frame->wave().paused());
  EXPECT_TRUE(frame->CommandAction(kCommandPause)->isChecked());
  EXPECT_TRUE(frame->CommandAction(kCommandStepTick)->isEnabled());
  // Read after the pause has taken hold; the following checks measure from this value.
  const int16_t held = frame->player().variables[1];
  QTest::qWait(300);  // 18 ticks of the real clock
  EXPECT_EQ(frame->player().variables[1], held);

  // Six steps of 10 ms are 60 ms of the scripts' clock: 3 or 4 ticks at 60 a second.
  for (int i = 0; i < 6; ++i) QTest::keyClick(frame->view(), Qt::Key_Period);
  // Can be read straight after the key presses: each step runs the script within its key event, as
  // no timer is running.
  const int16_t stepped = frame->player().variables[1];
  // 60 ms at 60 ticks a second are 3.6 ticks. Whether that crosses three or four tick borders
  // depends on how far into a tick the pause fell.
  EXPECT_GE(stepped - held, 3);
  EXPECT_LE(stepped - held, 4);

  frame->CommandAction(kCommandPause)->trigger();  // the menu item resumes
  EXPECT_FALSE(frame->paused());
  EXPECT_FALSE(frame->wave().paused());
  EXPECT_FALSE(frame->CommandAction(kCommandStepTick)->isEnabled());
  QTest::qWait(100);
  // The clock goes on from where it stood: no jump by the time spent paused.
  EXPECT_GE(frame->player().variables[1], stepped);
  // 100 ms are about 6 ticks, and 12 leaves room for a slow machine. If the 300 ms of the pause
  // were counted, 18 more ticks would break the limit.
  EXPECT_LE(frame->player().variables[1], stepped + 12);
  frame->OnStop();
}

TEST_F(MainFrameTest, StopAndOpenLetGoOfAPause) {
  auto frame = Play(kFollowTheClock);
  frame->OnPause();
  ASSERT_TRUE(frame->paused());
  frame->OnStop();
  EXPECT_FALSE(frame->paused());
  EXPECT_FALSE(frame->wave().paused());
  EXPECT_FALSE(frame->timerRunning());
  EXPECT_FALSE(frame->CommandAction(kCommandPause)->isEnabled());
  // Without a run the call must not set the pause, or the next run would begin paused.
  frame->OnPause();  // nothing to pause
  EXPECT_FALSE(frame->paused());

  frame->OnPlay();
  frame->OnPause();
  // Opened while paused: if the new run took over the pause, it would never get to set variable 7
  // and the wait below would time out.
  frame->OpenFile(QString::fromStdString(File("next.rks", ScriptOnly("=@7,7 \\"))));
  EXPECT_FALSE(frame->paused());
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  EXPECT_EQ(frame->player().variables[7], 7);
}

TEST_F(MainFrameTest, EscDuringAPauseEndsTheRun) {
  auto frame = Play(kFollowTheClock);
  frame->OnPause();
  // No timer runs during a pause, so no slice of the script would notice the key. The key press
  // itself has to end the run, and the checks follow without any wait.
  QTest::keyClick(frame->view(), Qt::Key_Escape);
  EXPECT_FALSE(frame->playing());
  EXPECT_FALSE(frame->paused());
}

// A sawtooth of 2000 samples that climbs by 5 and wraps at 64: sample 12 is 60, sample 13 is 65 %
// 64 = 1. The script starts it as a loop and ends at tick 6, about a tenth of a second later, so
// the sound outlasts its run.
Bytes LoopingSoundScenario() {
  Bytes samples(2000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>((i * 5) % 64);
  rkora::test::SoundBank sounds;
  sounds.Record(0, samples);
  return Scenario(Script({"hum.pkn"}, "pcml0 t6 \\")).Section(sounds.Build()).Build();
}

TEST_F(MainFrameTest, ASoundThatPlaysOnAfterItsRunCanBeStoppedByStopOrEsc) {
  auto frame = Make({File("hum.rks", LoopingSoundScenario())});
  frame->LoadCommandLine();
  // Without an open device nothing could sound, and the checks below would mean nothing.
  ASSERT_TRUE(frame->wave().isOpen());
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  QAction* stop = frame->CommandAction(kCommandStop);
  QTest::qWait(150);
  EXPECT_TRUE(frame->wave().Sounding());  // the loop goes on, as it always did
  // Stop is normally off when no run is playing; here it stays on because there is still a sound
  // to silence.
  EXPECT_TRUE(stop->isEnabled());
  stop->trigger();
  EXPECT_FALSE(frame->wave().Sounding());
  EXPECT_FALSE(stop->isEnabled());

  frame->OnPlay();
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  EXPECT_TRUE(stop->isEnabled());
  // The same by keyboard: ESC also works when no run is there to be ended.
  QTest::keyClick(frame->view(), Qt::Key_Escape);
  EXPECT_FALSE(frame->wave().Sounding());
  EXPECT_FALSE(stop->isEnabled());
}

TEST_F(MainFrameTest, VolumeAndMuteReachTheDeviceAndTheIniFile) {
  {
    auto frame = Make();
    // The volume items count down from kCommandVolumeFirst, which is 100%; the one two places on
    // is 50%.
    frame->CommandAction(kCommandVolumeFirst + 2)->trigger();  // 50%
    EXPECT_EQ(frame->wave().volume(), 50);
    EXPECT_TRUE(frame->CommandAction(kCommandVolumeFirst + 2)->isChecked());
    EXPECT_FALSE(frame->CommandAction(kCommandVolumeFirst)->isChecked());
    QTest::keyClick(frame->view(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(frame->wave().muted());
    EXPECT_TRUE(frame->CommandAction(kCommandMute)->isChecked());
    frame->close();
  }
  // Matches the whole section at once, so the order of the keys and the defaults of scale and
  // fullscreen are checked along with the two changed values.
  EXPECT_NE(IniText().find("[RKORA]\nSCALE=1\nFULLSCREEN=0\nVOLUME=50\nMUTE=1\n"),
            std::string::npos);
  auto frame = Make();
  EXPECT_EQ(frame->wave().volume(), 50);
  EXPECT_TRUE(frame->wave().muted());
  EXPECT_TRUE(frame->CommandAction(kCommandMute)->isChecked());
}

TEST_F(MainFrameTest, RecentFilesAreListedKeptAndDroppedWhenMissing) {
  // The two scripts leave different values in variable 1, 1 and 2, which tells later which of them
  // was played.
  const QString first = QString::fromStdString(File("first.rks", ScriptOnly("=@1,1 \\")));
  const QString second = QString::fromStdString(File("second.rks", ScriptOnly("=@1,2 \\")));
  {
    ModalWatcher watcher;
    auto frame = Make();
    frame->OpenFile(first);
    frame->OpenFile(second);
    frame->OpenFile(dir.filePath("missing.rks"));  // a failed load is not listed
    QAction* latest = frame->CommandAction(kCommandRecentFirst);
    ASSERT_TRUE(latest->isVisible());
    EXPECT_TRUE(latest->text().startsWith("&1 ") && latest->text().endsWith("second.rks"));
    EXPECT_TRUE(frame->CommandAction(kCommandRecentFirst + 1)->text().endsWith("first.rks"));
    EXPECT_FALSE(frame->CommandAction(kCommandRecentFirst + 2)->isVisible());

    frame->CommandAction(kCommandRecentFirst + 1)->trigger();  // first.rks again
    ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
    EXPECT_EQ(frame->player().variables[1], 1);
    // Opening a listed file moves it to the front and doesn't list it twice: second, first has
    // become first, second.
    EXPECT_EQ(frame->desktopOptions().recentFiles, QStringList({first, second}));
    frame->close();
  }
  // Deleted between two windows. The next one still lists the file, since a missing entry is
  // dropped when it is opened and not at startup.
  ASSERT_TRUE(QFile::remove(second));
  ModalWatcher watcher;
  auto frame = Make();
  EXPECT_EQ(frame->desktopOptions().recentFiles, QStringList({first, second}));
  frame->CommandAction(kCommandRecentFirst + 1)->trigger();
  ASSERT_EQ(watcher.seen().size(), 1u);
  EXPECT_EQ(watcher.seen()[0].text, "Specified file is not exist.");
  EXPECT_EQ(frame->desktopOptions().recentFiles, QStringList({first}));
  EXPECT_FALSE(frame->CommandAction(kCommandRecentFirst + 1)->isVisible());
}

TEST_F(MainFrameTest, CtrlOOpensTheDialogAndCtrlQCloses) {
  auto frame = Make();
  QString caption;
  ModalWatcher watcher([&](QWidget* modal) {
    caption = modal->windowTitle();
    static_cast<QDialog*>(modal)->reject();
  });
  // Returns once the dialog is closed, which the watcher's callback does by rejecting it, so the
  // caption is already filled in on the next line.
  QTest::keyClick(frame->view(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(caption, "Open");
  // The dialog took over as the active window, and the shortcut for closing needs the main window
  // to be active again.
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  QTest::keyClick(frame->view(), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
  EXPECT_NE(IniText().find("RK_MULTITASK=1"), std::string::npos);  // the close path
}

TEST_F(MainFrameTest, TheOpenDialogFindsATypedNameWhateverTheCaseOfItsExtension) {
  // The dialog's default suffix is "RKS" in capitals. On a file system that tells the cases apart,
  // "rate" plus that suffix names no file, so the dialog has to find the one in lower case.
  test::WriteFile(dir, "rate.rks", ScriptOnly("\\"));
  auto frame = Make();
  std::unique_ptr<QFileDialog> dialog = frame->CreateOpenDialog();
  dialog->setDirectory(dir.path());
  dialog->show();
  auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(nameField, nullptr);
  nameField->setText("rate");
  // Called by name because accept() is protected in QFileDialog. This is the slot that the Open
  // button leads to.
  QMetaObject::invokeMethod(dialog.get(), "accept");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->selectedFiles(),
            QStringList({QFileInfo(dir.filePath("rate.rks")).absoluteFilePath()}));
}

TEST_F(MainFrameTest, ScaleMultipliesTheContentOfEveryScreenMode) {
  auto frame = Make({File("boxes.rks", PaletteScenario("pal0 box0,0,640,600,40 box0,0,2,2,41 "
                                                       "wsize0,0,320,200 disp0 tT+10 \\"))});
  frame->LoadCommandLine();
  ASSERT_TRUE(WaitFor([&] { return frame->player().frameWaited == 0; }));
  frame->CommandAction(kCommandScaleFit + 2)->trigger();
  EXPECT_EQ(frame->view()->size(), QSize(640, 400));
  EXPECT_EQ(frame->surface().width(), 320);  // the picture itself stays as it was
  // On top of the size the options give, as far as the screen (800 x 600) has room: twice
  // 640 x 400 does not fit, and the largest scale that does is taken.
  frame->OnStretch();
  // The same size as before, reached another way: the surface is now 640 x 400 and is shown once,
  // where 320 x 200 was shown twice.
  EXPECT_EQ(frame->view()->size(), QSize(640, 400));
  EXPECT_FALSE(frame->CommandAction(kCommandScaleFit + 2)->isEnabled());
  EXPECT_TRUE(frame->CommandAction(kCommandScaleFit + 2)->toolTip().contains("1280 x 800"));
  frame->OnStretch();
  EXPECT_EQ(frame->view()->size(), QSize(640, 400));  // the chosen x2 again
  EXPECT_TRUE(frame->CommandAction(kCommandScaleFit + 2)->isEnabled());
  frame->OnScale(kScaleFit);  // the offscreen screen is 800 x 600: twice 320 x 200 fits
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
  // The room below the menu bar, in whole pictures: 800 / 320 gives 2, and (600 - menu height) /
  // 200 gives 2 as well for any ordinary menu bar. The smaller number counts, and never less than
  // 1.
  const int fit = std::min(room.width() / 320, (room.height() - frame->menuBar()->height()) / 200);
  EXPECT_EQ(frame->EffectiveScale(), std::max(1, fit));
  EXPECT_EQ(frame->view()->size(), QSize(320, 200) * frame->EffectiveScale());
  QTest::qWait(50);
  // Each surface pixel is a whole block: no smoothing.
  const QImage shown = frame->view()->grab().toImage().convertToFormat(QImage::Format_RGB888);
  // The fast transformation repeats the nearest pixel and blends nothing, so comparing for
  // equality shows any smoothing in the window.
  const QImage expected =
      Rgb(frame->surface())
          .scaled(frame->view()->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  EXPECT_TRUE(shown == expected);
  frame->OnStop();
}

TEST_F(MainFrameTest, ScaleAndFullscreenAreKeptInTheIniFile) {
  {
    auto frame = Make();
    frame->OnScale(2);
    EXPECT_NE(IniText().find("SCALE=2"), std::string::npos);  // written at once
    frame->close();
  }
  {
    auto frame = Make();
    EXPECT_EQ(frame->EffectiveScale(), 2);
    EXPECT_EQ(frame->view()->size(), QSize(640, 400));
    EXPECT_TRUE(frame->CommandAction(kCommandScaleFit + 2)->isChecked());
  }
  // A stored scale that does not fit the screen (800 x 600) opens at the largest that does, and
  // the fit found at startup is the one the menu finds.
  StoreIni("[RKORA]\nSCALE=4\n");
  {
    auto frame = Make();
    // x4 would need 1280 x 800 and x3 would need 960 x 600, both wider than 800; x2 needs 640 x
    // 400 and fits.
    EXPECT_EQ(frame->EffectiveScale(), 2);
    EXPECT_EQ(frame->view()->size(), QSize(640, 400));
  }
  StoreIni("[RKORA]\nSCALE=0\n");
  auto frame = Make();
  // Taken before the menu's own fit is asked for, so that the two ways of finding the scale can be
  // compared. A stored 0 stands for the fit.
  const int atStartup = frame->EffectiveScale();
  EXPECT_EQ(frame->view()->size(), QSize(320, 200) * atStartup);
  frame->OnScale(kScaleFit);
  EXPECT_EQ(frame->EffectiveScale(), atStartup);
  EXPECT_EQ(atStartup, 2);
}

TEST_F(MainFrameTest, FullscreenCentresThePictureAtTheLargestWholeScale) {
  auto frame = Make();
  const QPoint before = frame->pos();
  QTest::keyClick(frame->view(), Qt::Key_F11);
  ASSERT_TRUE(frame->fullscreen());
  EXPECT_TRUE(frame->CommandAction(kCommandFullscreen)->isChecked());
  EXPECT_FALSE(frame->menuBar()->isVisible());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(WaitFor([&] { return frame->view()->size() == screen.size(); }));
  // The menu bar is hidden, so its height isn't taken off here: 800 / 320 = 2 and 600 / 200 = 3
  // give a scale of 2.
  const int scale = std::min(screen.width() / 320, screen.height() / 200);
  const QRect picture = frame->view()->PictureRect();
  EXPECT_EQ(picture.size(), QSize(320, 200) * scale);
  // On 800 x 600 the picture covers 80 to 719 across and 100 to 499 down, so both centres come out
  // as 399,299.
  EXPECT_EQ(picture.center(), frame->view()->rect().center());

  QTest::keyClick(frame->view(), Qt::Key_F11);  // back, where it was
  EXPECT_FALSE(frame->fullscreen());
  EXPECT_TRUE(frame->menuBar()->isVisible());
  EXPECT_EQ(frame->view()->size(), QSize(320, 200));
  EXPECT_EQ(frame->pos(), before);
}

TEST_F(MainFrameTest, AScreenshotIsTheSurfaceAtOneToOneOnDiskAndOnTheClipboard) {
  auto frame = Make({File("boxes.rks", PaletteScenario("pal0 box0,0,320,200,40 box20,10,100,50,41 "
                                                       "wsize0,0,200,100 disp0 \\"))});
  frame->LoadCommandLine();
  ASSERT_TRUE(WaitFor([&] { return !frame->playing(); }));
  // Enlarges the window beforehand, because at x1 a picture of the window and one of the surface
  // would have the same size.
  frame->OnScale(2);
  ASSERT_TRUE(QDir().mkpath(dir.filePath("shots")));
  const QString path = frame->SaveScreenshot(dir.filePath("shots"));
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith("rkora-"));
  // A loaded PNG may come in another pixel format, and images of different formats don't compare
  // as equal, so both sides are brought to RGB888.
  const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB888);
  EXPECT_TRUE(saved == Rgb(frame->surface()));  // 320 x 200, whatever the scale
  EXPECT_TRUE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888) ==
              saved);
}

TEST_F(MainFrameTest, F12SavesIntoThePicturesFolder) {
  // xdg-user-dir reads the folder from the user's user-dirs.dirs; without the tool, the home
  // folder is taken.
  const QString pictures = dir.filePath("Bilder");
  ASSERT_TRUE(QDir().mkpath(pictures));
  ASSERT_TRUE(QDir().mkpath(dir.filePath("xdg")));
  {
    QFile dirs(dir.filePath("xdg/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(("XDG_PICTURES_DIR=\"" + pictures + "\"\n").toUtf8());
  }
  const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("xdg")));
  // Points the home folder at the test's own folder as well, so that the picture lands there even
  // without the tool.
  qputenv("HOME", QFile::encodeName(dir.path()));
  const bool haveTool = !QStandardPaths::findExecutable("xdg-user-dir").isEmpty();
  auto frame = Make();
  QTest::keyClick(frame->view(), Qt::Key_F12);
  // Put back before the first assertion, since a failing one leaves the test at once and the
  // changed environment would reach the tests after it. The key click has saved the picture by
  // then.
  qputenv("XDG_CONFIG_HOME", savedConfig);
  qputenv("HOME", savedHome);
  const QStringList shots =
      QDir(haveTool ? pictures : dir.path()).entryList({"rkora-*.png"}, QDir::Files);
  // Exactly one file, so a single key press doesn't save twice; the name is then looked for in the
  // notice.
  ASSERT_EQ(shots.size(), 1);
  // And the window says so, with the name.
  EXPECT_TRUE(frame->loadNotice()->isVisible());
  EXPECT_TRUE(frame->loadNotice()->text().startsWith("Screenshot saved as " + shots[0]))
      << frame->loadNotice()->text().toStdString();
}

}  // namespace
}  // namespace rkora::app
