// What the desktop player's tests share: one QApplication for the test program, scenario files
// written into a temporary folder, and a watcher that answers the modal boxes a test provokes.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codecs/window_surface.h"
#include "tests/support/scenario_writer.h"

namespace rkora::app::test {

using rkora::test::Bytes;

// Built when the tests start (not while ctest lists them, which needs no display).
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "rkora-test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const Bytes& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QString();
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  return path;
}

// A scenario of only a script body (given as is; end it with a backslash to mark its end).
inline Bytes ScriptOnly(std::string_view body) {
  return rkora::test::Scenario(rkora::test::Script({}, body)).Build();
}

// A scenario whose palette 0 sets all 256 colours (index i: i, 255 - i, i / 2), with the body
// given.
inline Bytes PaletteScenario(std::string_view body) {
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

// A surface's pixels as an RGB888 image (a copy), whichever form it keeps them in: the desktop's
// 32-bit words and the headless run's bytes compare alike.
inline QImage SurfaceRgb(const WindowSurface& surface) {
  if (surface.pixels() == SurfacePixels::kXrgb32) {
    return QImage(reinterpret_cast<const uchar*>(surface.xrgb().data()), surface.width(),
                  surface.height(), qsizetype{surface.width()} * 4, QImage::Format_RGB32)
        .convertToFormat(QImage::Format_RGB888);
  }
  return QImage(surface.rgb().data(), surface.width(), surface.height(),
                qsizetype{surface.width()} * 3, QImage::Format_RGB888)
      .copy();
}

// Answers every modal box that opens while it lives: records it, then `answer` closes it (by
// default with its default button, as a user pressing Enter would).
class ModalWatcher {
 public:
  struct Seen {
    QString caption;
    QString text;
    QWidget* parent;
    QMessageBox::Icon icon;
  };

  explicit ModalWatcher(std::function<void(QWidget*)> answer = {}) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(20);
  }

  const std::vector<Seen>& seen() const { return seen_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    Seen seen{modal->windowTitle(), QString(), modal->parentWidget(), QMessageBox::NoIcon};
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.text = box->text();
      seen.icon = box->icon();
    }
    seen_.push_back(seen);
    if (answer_) {
      answer_(modal);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->accept();
    } else {
      modal->close();
    }
  }

  std::function<void(QWidget*)> answer_;
  QTimer timer_;
  std::vector<Seen> seen_;
};

}  // namespace rkora::app::test
