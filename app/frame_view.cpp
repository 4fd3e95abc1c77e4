#include "app/frame_view.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <algorithm>

#include "app/window_placement.h"

namespace rkora::app {

FrameView::FrameView(const WindowSurface& surface, QWidget* parent)
    : QWidget(parent), surface_(surface) {
  // The surface and the black around it cover every pixel, so Qt need not erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  FitToSurface();
}

void FrameView::FitToSurface() {
  if (filling_) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    setFixedSize(surface_.width() * scale_, surface_.height() * scale_);
  }
  update();
}

void FrameView::SetScale(int scale) {
  scale_ = std::max(1, scale);
  FitToSurface();
}

void FrameView::SetFilling(bool filling) {
  filling_ = filling;
  FitToSurface();
}

QRect FrameView::PictureRect() const {
  const QSize size(surface_.width(), surface_.height());
  if (!filling_) return QRect(QPoint(0, 0), size * scale_);
  const int scale = LargestWholeScale(size, this->size());
  const QSize shown = size * scale;
  return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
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
  // (whose scale the application rounds to a whole number) and the larger scales show it sharp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect picture = PictureRect();
  painter.drawImage(picture, image);
  if (!picture.contains(area)) {
    const QRegion rest = QRegion(area) - QRegion(picture);
    for (const QRect& r : rest) painter.fillRect(r, Qt::black);
  }
}

}  // namespace rkora::app
