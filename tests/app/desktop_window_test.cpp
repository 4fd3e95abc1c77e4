// The main window on a 1024 x 768 X screen (Xvfb), as someone with an ordinary screen sees it: a
// window that grows stays on the screen, fullscreen shows the picture centred at the largest
// whole scale with black around it, and the scales draw every surface pixel as a sharp block.
// Built twice: on the bare X server, and with a window manager that puts a frame and a title bar
// around the window (openbox, when it is installed).
#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenuBar>
#include <memory>
#include <string>

#include "app/debugger/debugger_window.h"
#include "app/main_frame.h"
#include "tests/app/app_test_support.h"
#include "tests/app/xvfb_main.h"

#ifndef RKORA_WINDOW_SUITE
#define RKORA_WINDOW_SUITE DesktopWindowTest
#define RKORA_WINDOW_MANAGER nullptr
#define RKORA_FIRST_DISPLAY "200"
#endif

namespace rkora::app {
namespace {

using rkora::test::Bytes;

// Opens in mode 0 (320 x 200), then switches to mode 3 (640 x 480) as the demo does.
constexpr char kGrowing[] =
    "pal0 box0,0,640,600,40 box0,0,8,6,41 disp0 t30 gmode3 wsize0,0,640,480 disp0 tT+10 \\";

class RKORA_WINDOW_SUITE : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qgetenv("RKORA_WINDOW_MANAGER") == "0") GTEST_SKIP() << "no window manager to run";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(dir.isValid());
    screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 768));
  }
  std::unique_ptr<MainFrame> Open(std::string_view body, const std::string& ini = "") {
    if (!ini.empty()) {
      QFile file(dir.filePath("KORA32.INI"));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(ini.data(), static_cast<qint64>(ini.size()));
    }
    const QString scenario = test::WriteFile(dir, "play.rks", test::PaletteScenario(body));
    auto frame = std::make_unique<MainFrame>(std::vector<std::string>{scenario.toStdString()},
                                             PlayerSettings(dir.filePath("KORA32.INI")));
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->LoadCommandLine();
    return frame;
  }
  // What the screen shows at `area` (in screen pixels).
  static QImage Shown(const QRect& area) {
    QTest::qWait(200);  // painted and flushed to the X server
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB888);
  }

  QTemporaryDir dir;
  QRect screen;
};

TEST_F(RKORA_WINDOW_SUITE, AWindowThatGrowsPastTheScreenMovesJustEnoughToStayOnIt) {
  auto frame = Open(kGrowing);
  const QPoint centred = frame->pos();
  // Centred with its whole frame, the title bar of a window manager included.
  EXPECT_EQ(centred.y(), (768 - frame->frameGeometry().height()) / 2);
  EXPECT_EQ(centred.x(), (1024 - frame->frameGeometry().width()) / 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->view()->size() == QSize(640, 480); }, 5000));
  QTest::qWait(100);
  const QRect grown = frame->frameGeometry();
  EXPECT_TRUE(screen.contains(grown))
      << grown.x() << "," << grown.y() << " " << grown.width() << "x" << grown.height();
  EXPECT_EQ(grown.bottom(), screen.bottom());  // moved up only as far as needed
  EXPECT_EQ(grown.x(), centred.x());           // it fitted across: the left stays
  frame->OnStop();
}

// Opened as the program starts, before the scenario's screen mode makes the main window grow to
// 640 x 480: the debugger ends beside the picture, inside the screen (at least as wide as the
// window manager holds it to, with nothing of it cut), and opens where it was, as big as it was,
// when it opens again and after a restart.
TEST_F(RKORA_WINDOW_SUITE, TheDebuggerStandsBesideThePictureInsideTheScreen) {
  const auto text = [](const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
  };
  const auto expectBeside = [&](MainFrame& frame) {
    const DebuggerWindow& debugger = *frame.debugger();
    const QRect tool = debugger.frameGeometry();
    const QRect main = frame.frameGeometry();
    EXPECT_TRUE(screen.contains(tool)) << text(tool);
    EXPECT_FALSE(tool.intersects(main)) << text(tool) << " over " << text(main);
    EXPECT_GE(debugger.width(), debugger.minimumWidth());
    EXPECT_LE(debugger.layout()->totalMinimumSize().width(), debugger.width());
  };
  const auto openDebugger = [](MainFrame& frame) {
    frame.OnDebugger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.debugger()));
    QTest::qWait(300);  // framed and placed by the window manager
  };
  QRect place;
  {
    auto frame = Open(kGrowing);
    openDebugger(*frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->view()->size() == QSize(640, 480); }, 5000));
    QTest::qWait(300);
    expectBeside(*frame);
    place = frame->debugger()->frameGeometry();
    frame->debugger()->close();
    EXPECT_EQ(frame->debuggerPlace(), place);
    openDebugger(*frame);
    EXPECT_EQ(frame->debugger()->frameGeometry(), place) << text(place);
    frame->OnStop();
    frame->close();
  }
  auto again = Open(kGrowing);
  openDebugger(*again);
  ASSERT_TRUE(QTest::qWaitFor([&] { return again->view()->size() == QSize(640, 480); }, 5000));
  QTest::qWait(300);
  EXPECT_EQ(again->debugger()->frameGeometry(), place) << text(place);
  expectBeside(*again);
  again->OnStop();
}

TEST_F(RKORA_WINDOW_SUITE, AWindowThatStillFitsKeepsItsLeftAndTop) {
  auto frame = Open(kGrowing, "[WINDOW]\nLEFT=40\nTOP=30\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->view()->size() == QSize(640, 480); }, 5000));
  QTest::qWait(100);
  EXPECT_EQ(frame->pos(), QPoint(40, 30));
  frame->OnStop();
}

TEST_F(RKORA_WINDOW_SUITE, ScaleTwoShowsEverySurfacePixelAsATwoByTwoBlock) {
  auto frame =
      Open("pal0 box0,0,640,600,40 box0,0,7,5,41 box100,50,3,3,42 wsize0,0,320,200 disp0 tT+10 \\",
           "[RKORA]\nSCALE=2\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->player().views[0].width == 320; }, 5000));
  EXPECT_EQ(frame->view()->size(), QSize(640, 400));
  const QPoint origin = frame->view()->mapToGlobal(QPoint(0, 0));
  const QImage shown = Shown(QRect(origin, QSize(640, 400)));
  const QImage expected = test::SurfaceRgb(frame->surface())
                              .scaled(640, 400, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  EXPECT_TRUE(shown == expected);
  EXPECT_EQ(shown.pixelColor(13, 9), QColor(42, 214, 20));
  EXPECT_EQ(shown.pixelColor(14, 10), QColor(41, 215, 20));
  frame->OnStop();
}

TEST_F(RKORA_WINDOW_SUITE, FullscreenCentresThePictureAtTheLargestWholeScaleOnBlack) {
  auto frame = Open("pal0 box0,0,640,600,40 box0,0,7,5,41 wsize0,0,320,200 disp0 tT+10 \\");
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->player().views[0].width == 320; }, 5000));
  const QPoint before = frame->pos();
  QTest::keyClick(frame->view(), Qt::Key_F11);
  const bool covers = QTest::qWaitFor(
      [&] { return frame->geometry() == QGuiApplication::primaryScreen()->geometry(); }, 5000);
  ASSERT_TRUE(covers) << frame->geometry().x() << "," << frame->geometry().y() << " "
                      << frame->geometry().width() << "x" << frame->geometry().height();
  // 320 x 200 three times is 960 x 600 on 1024 x 768: 32 and 84 pixels of black around it.
  const QImage shown = Shown(QRect(0, 0, 1024, 768));
  EXPECT_EQ(frame->view()->PictureRect(), QRect(32, 84, 960, 600));
  const QImage expected = test::SurfaceRgb(frame->surface())
                              .scaled(960, 600, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  EXPECT_TRUE(shown.copy(32, 84, 960, 600) == expected);
  for (const QPoint p :
       {QPoint(0, 0), QPoint(31, 400), QPoint(1023, 767), QPoint(500, 83), QPoint(500, 684)}) {
    EXPECT_EQ(shown.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
  }
  EXPECT_EQ(shown.pixelColor(32 + 20, 84 + 14), QColor(42, 214, 20));  // the 7 x 5 box, x3

  QTest::keyClick(frame->view(), Qt::Key_F11);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->view()->size() == QSize(320, 200); }, 5000));
  EXPECT_EQ(frame->pos(), before);
  EXPECT_TRUE(frame->menuBar()->isVisible());
  frame->OnStop();
}

}  // namespace
}  // namespace rkora::app

int main(int argc, char** argv) {
  return rkora::app::test::RunUnderXvfb(argc, argv, "96", "1024x768x24", RKORA_FIRST_DISPLAY,
                                        RKORA_WINDOW_MANAGER);
}
