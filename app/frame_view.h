// The main window's content area: it shows the window surface, pixel for pixel.
#pragma once

#include <QtWidgets/QWidget>

#include "codecs/window_surface.h"

namespace rkora::app {

class FrameView final : public QWidget {
  Q_OBJECT

 public:
  FrameView(const WindowSurface& surface, QWidget* parent);

  // Takes the surface's size as the fixed size of the content area.
  void FitToSurface();
  // The surface as an image (a copy), for tests and for what paint shows.
  QImage SurfaceImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const WindowSurface& surface_;
};

}  // namespace rkora::app
