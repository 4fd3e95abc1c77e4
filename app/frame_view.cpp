#include "app/frame_view.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

namespace rkora::app {

FrameView::FrameView(const WindowSurface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface) {
  // The surface covers every pixel, so Qt need not erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  FitToSurface();
}

void FrameView::FitToSurface() {
  setFixedSize(surface_.width(), surface_.height());
}

QImage FrameView::SurfaceImage() const {
  if (surface_.width() <= 0 || surface_.height() <= 0) return QImage();
  // Wraps the surface's bytes without copying, then detaches into an image of its own.
  const QImage view(surface_.rgb().data(), surface_.width(), surface_.height(),
                    surface_.width() * 3, QImage::Format_RGB888);
  return view.copy();
}

void FrameView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area(0, 0, width(), height());
  if (surface_.width() <= 0 || surface_.height() <= 0 ||
      static_cast<qsizetype>(surface_.rgb().size()) <
          qsizetype{surface_.width()} * surface_.height() * 3) {
    painter.fillRect(event->rect(), Qt::black);
    return;
  }
  const QImage image(surface_.rgb().data(), surface_.width(), surface_.height(),
                     surface_.width() * 3, QImage::Format_RGB888);
  // Each surface pixel becomes a whole block of device pixels: no smoothing, so a high-DPI screen
  // (whose scale the application rounds to a whole number) shows it sharp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(0, 0, surface_.width(), surface_.height()), image);
  if (surface_.width() < area.width() || surface_.height() < area.height()) {
    const QRegion rest = QRegion(area) - QRegion(0, 0, surface_.width(), surface_.height());
    for (const QRect& r : rest) painter.fillRect(r, Qt::black);
  }
}

}  // namespace rkora::app
