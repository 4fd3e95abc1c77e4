// The main window's content area: it shows the window surface, each surface pixel as a block of
// `scale` x `scale` window pixels (1 by default: pixel for pixel), never smoothed. On a screen
// whose device pixels per window pixel are not whole (1.5), each surface pixel still takes a
// whole number of device pixels: the nearest to what the scale asks for.
#pragma once

#include <QtWidgets/QWidget>

#include "codecs/window_surface.h"

namespace rkora::app {

class FrameView final : public QWidget {
  Q_OBJECT

 public:
  FrameView(const WindowSurface& surface, QWidget* parent);

  // Takes the surface's size times the scale as the fixed size of the content area; while
  // filling, the area takes whatever size the window gives it instead.
  void FitToSurface();
  // Window pixels per surface pixel outside filling (1 and up).
  void SetScale(int scale);
  int scale() const { return scale_; }
  // Filling (fullscreen): the surface is drawn centred at the largest whole scale that fits the
  // area, black around it.
  void SetFilling(bool filling);
  bool filling() const { return filling_; }
  // Where the surface is drawn inside the area, in window pixels (rounded), and in device pixels.
  QRect PictureRect() const;
  QRect DevicePictureRect() const;
  // Device pixels per surface pixel across and down.
  int DeviceScale() const;
  // The surface as an image (a copy, Format_RGB32 for the 32-bit form), for the screenshot and
  // the tests.
  QImage SurfaceImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static int RowsPerStrip(int scale);
  qreal Ratio() const;
  // Rows [top, top + rows) of the surface as an image over its pixels, without copying them
  // (null when the surface holds fewer rows).
  QImage SurfaceRows(int top, int rows) const;

  const WindowSurface& surface_;
  int scale_ = 1;
  bool filling_ = false;
};

}  // namespace rkora::app
