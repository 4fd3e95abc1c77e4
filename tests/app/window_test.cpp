// The main window on a real X server (Xvfb): what the screen shows in the content area is the
// window surface of the run, pixel for pixel, and on a 144 dpi screen (scale 1.5, which the player
// rounds to 2) every surface pixel is a sharp 2 x 2 block.
#include <gtest/gtest.h>

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <memory>
#include <string>

#include "app/main_frame.h"
#include "app/player_app.h"
#include "tests/app/app_test_support.h"
#include "tests/app/xvfb_main.h"

// The desktop's resolution (96 dpi is scale 1, 144 dpi scale 1.5), and the suite's name, which
// must differ between the two builds.
#ifndef RKORA_TEST_DPI
#define RKORA_TEST_DPI "96"
#define RKORA_WINDOW_SUITE RealWindowTest
#endif

// The first X display number to try.
#ifndef RKORA_XVFB_DISPLAY
#define RKORA_XVFB_DISPLAY RKORA_TEST_DPI
#endif

namespace rkora::app {
namespace {

using rkora::test::Bytes;

TEST(RKORA_WINDOW_SUITE, TheScreenShowsTheSurfaceOfTheRun) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Stretched mode 0 with two views, one of them split at the frame buffer's right edge.
  const std::string body =
      "pal0 box0,0,640,600,40 box0,0,7,5,41 box600,20,40,30,42 box0,21,60,30,43 "
      "gmode0 wsize0,0,320,200 wsize100,120,100,30,1 wmove600,20,1 disp0 \\";
  const QString scenario = test::WriteFile(dir, "views.rks", test::PaletteScenario(body));
  {
    QFile ini(dir.filePath("KORA32.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[OPTIONS]\nSTRETCH=1\n[WINDOW]\nLEFT=40\nTOP=30\n");
  }
  MainFrame frame({scenario.toStdString()}, PlayerSettings(dir.filePath("KORA32.INI")));
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  frame.LoadCommandLine();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.playing(); }, 5000));
  QTest::qWait(200);  // painted and flushed to the X server

  const QImage surface = test::SurfaceRgb(frame.surface());
  ASSERT_EQ(surface.size(), QSize(640, 400));
  EXPECT_EQ(frame.pos(), QPoint(40, 30));

  const qreal ratio = frame.devicePixelRatioF();
#ifdef RKORA_FRACTIONAL_SCALE
  // 1.5 device pixels per window pixel: each surface pixel takes the nearest whole number, 2, and
  // the content area holds those 1280 x 800 device pixels.
  ASSERT_EQ(ratio, 1.5);
  const int scale = 2;
  EXPECT_EQ(frame.view()->size(), QSize(854, 534));
#else
  const int scale = static_cast<int>(ratio);
  ASSERT_EQ(ratio, scale) << "a whole number of device pixels per window pixel";
  EXPECT_EQ(scale, std::string(RKORA_TEST_DPI) == "96" ? 1 : 2);
  EXPECT_EQ(frame.view()->size(), QSize(640, 400));  // exactly the content size
#endif

  QScreen* screen = frame.windowHandle()->screen();
  const QPoint origin = frame.view()->mapToGlobal(QPoint(0, 0));
  const QImage grabbed =
      screen->grabWindow(0, origin.x(), origin.y(), frame.view()->width(), frame.view()->height())
          .toImage()
          .convertToFormat(QImage::Format_RGB888);
  if (const QByteArray shots = qgetenv("RKORA_SCREENSHOTS"); !shots.isEmpty()) {
    grabbed.save(QString::fromLocal8Bit(shots) + "/window-" + QString::number(ratio) + ".png");
  }
  ASSERT_GE(grabbed.width(), 640 * scale);
  ASSERT_GE(grabbed.height(), 400 * scale);
  const QImage shown = grabbed.copy(0, 0, 640 * scale, 400 * scale);
  const QImage expected =
      scale == 1
          ? surface
          : surface.scaled(640 * scale, 400 * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  int wrong = 0;
  for (int y = 0; y < expected.height() && wrong < 5; ++y) {
    for (int x = 0; x < expected.width() && wrong < 5; ++x) {
      if (shown.pixel(x, y) != expected.pixel(x, y)) {
        ADD_FAILURE() << "pixel " << x << "," << y;
        ++wrong;
      }
    }
  }
  // And the surface itself holds what the views show: the 7 x 5 box doubled at the origin, the
  // split view's right piece from the next rows.
  EXPECT_EQ(surface.pixelColor(13, 9), QColor(42, 214, 20));
  EXPECT_EQ(surface.pixelColor(14, 10), QColor(41, 215, 20));
  EXPECT_EQ(surface.pixelColor(200, 240), QColor(43, 213, 21));
  EXPECT_EQ(surface.pixelColor(290, 250), QColor(44, 212, 21));
}

}  // namespace
}  // namespace rkora::app

int main(int argc, char** argv) {
  return rkora::app::test::RunUnderXvfb(argc, argv, RKORA_TEST_DPI, "2048x1536x24",
                                        RKORA_XVFB_DISPLAY);
}
