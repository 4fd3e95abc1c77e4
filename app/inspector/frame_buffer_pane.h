// The Frame buffer pane: all 640 x 600 pixels through the current colours, the eight views'
// source rectangles outlined and numbered, a zoom, and under the mouse the position, the colour
// index and its RGB.
#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "driver/run_driver.h"

class QSpinBox;

namespace rkora::app {

// The indexed frame buffer with its 256 colours, as an image of 640 x 600.
QImage FrameBufferImage(const Player& player);

class FrameBufferPane final : public QWidget {
  Q_OBJECT

 public:
  FrameBufferPane(RunDriver& driver, QWidget* parent);

  void Refresh();
  void SetZoom(int zoom);
  int zoom() const { return zoom_; }
  // What the pane says about frame buffer pixel (x, y), as it says it under the mouse.
  QString Describe(int x, int y) const;
  QLabel* info() const { return info_; }
  QWidget* canvas() const;
  const QImage& image() const { return image_; }

 private:
  class Canvas;

  RunDriver& driver_;
  QImage image_;
  int zoom_ = 1;
  Canvas* canvas_;
  QSpinBox* zoomBox_;
  QLabel* info_;
};

}  // namespace rkora::app
