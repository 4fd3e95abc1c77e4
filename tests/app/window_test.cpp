// The main window on a real X server (Xvfb): what the screen shows in the content area is the
// window surface of the run, pixel for pixel, and on a 144 dpi screen (scale 1.5, which the player
// rounds to 2) every surface pixel is a sharp 2 x 2 block.
//
// The program runs itself under `xvfb-run -a` when it is not already there, so ctest needs no
// display of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/player_app.h"
#include "tests/app/app_test_support.h"

// The desktop's resolution (96 dpi is scale 1, 144 dpi scale 1.5), and the suite's name, which
// must differ between the two builds.
#ifndef RKORA_TEST_DPI
#define RKORA_TEST_DPI "96"
#define RKORA_WINDOW_SUITE RealWindowTest
#endif

namespace rkora::app {
namespace {

using rkora::test::Bytes;

Bytes PaletteScenario(std::string_view body) {
  Bytes colours;
  for (int i = 0; i < 256; ++i) {
    colours.push_back(static_cast<uint8_t>(i));
    colours.push_back(static_cast<uint8_t>(255 - i));
    colours.push_back(static_cast<uint8_t>(i / 2));
  }
  rkora::test::ImageBank images;
  images.Palette(0, colours);
  return rkora::test::Scenario(rkora::test::Script({"colours.nak"}, body))
      .Section(images.Build())
      .Build();
}

QImage SurfaceImage(const WindowSurface& surface) {
  return QImage(surface.rgb().data(), surface.width(), surface.height(), surface.width() * 3,
                QImage::Format_RGB888)
      .copy();
}

TEST(RKORA_WINDOW_SUITE, TheScreenShowsTheSurfaceOfTheRun) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Stretched mode 0 with two views, one of them split at the frame buffer's right edge.
  const std::string body =
      "pal0 box0,0,640,600,40 box0,0,7,5,41 box600,20,40,30,42 box0,21,60,30,43 "
      "gmode0 wsize0,0,320,200 wsize100,120,100,30,1 wmove600,20,1 disp0 \\";
  const QString scenario = test::WriteFile(dir, "views.rks", PaletteScenario(body));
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

  const QImage surface = SurfaceImage(frame.surface());
  ASSERT_EQ(surface.size(), QSize(640, 400));
  EXPECT_EQ(frame.view()->size(), QSize(640, 400));  // exactly the content size
  EXPECT_EQ(frame.pos(), QPoint(40, 30));

  const qreal ratio = frame.devicePixelRatioF();
  const int scale = static_cast<int>(ratio);
  ASSERT_EQ(ratio, scale) << "a whole number of device pixels per window pixel";
  EXPECT_EQ(scale, std::string(RKORA_TEST_DPI) == "96" ? 1 : 2);

  QScreen* screen = frame.windowHandle()->screen();
  const QPoint origin = frame.view()->mapToGlobal(QPoint(0, 0));
  const QImage shown = screen->grabWindow(0, origin.x(), origin.y(), 640, 400)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(shown.size(), QSize(640 * scale, 400 * scale));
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
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strncmp(argv[i], "--gtest_list", 12) == 0;
  if (!listing && std::getenv("RKORA_UNDER_XVFB") == nullptr) {
    // Start again inside a private X server.
    setenv("RKORA_UNDER_XVFB", "1", 1);
    std::vector<char*> command;
    // The two builds of this test look for a free display from different numbers, so that
    // running side by side they do not race for the same one.
    static char xvfb[] = "xvfb-run", automatic[] = "-a", first[] = "-n", number[] = RKORA_TEST_DPI,
                server[] = "-s", screen[] = "-screen 0 2048x1536x24";
    command.insert(command.end(), {xvfb, automatic, first, number, server, screen});
    command.insert(command.end(), argv, argv + argc);
    command.push_back(nullptr);
    execvp(xvfb, command.data());
    std::perror("xvfb-run");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The desktop's logical resolution, as its Xft.dpi setting would give it.
  setenv("QT_FONT_DPI", RKORA_TEST_DPI, 1);
  rkora::app::PrepareDesktopScaling();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
