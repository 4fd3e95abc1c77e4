#include "app/frame_view.h"

#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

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

qreal FrameView::Ratio() const {
  const qreal ratio = devicePixelRatioF();
  return ratio > 0 ? ratio : 1;
}

int FrameView::DeviceScale() const {
  const QSize size(surface_.width(), surface_.height());
  if (filling_) {
    return LargestWholeScale(size, (QSizeF(this->size()) * Ratio()).toSize());
  }
  return std::max(1, static_cast<int>(std::lround(scale_ * Ratio())));
}

void FrameView::FitToSurface() {
  if (filling_) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Enough window pixels to hold the whole device pixels of the picture.
    const qreal ratio = Ratio();
    const int device = DeviceScale();
    setFixedSize(static_cast<int>(std::ceil(surface_.width() * device / ratio - 1e-9)),
                 static_cast<int>(std::ceil(surface_.height() * device / ratio - 1e-9)));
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

QRect FrameView::DevicePictureRect() const {
  const QSize shown = QSize(surface_.width(), surface_.height()) * DeviceScale();
  if (!filling_) return QRect(QPoint(0, 0), shown);
  const QSize area = (QSizeF(size()) * Ratio()).toSize();
  return QRect(QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2),
               shown);
}

QRect FrameView::PictureRect() const {
  const QRect device = DevicePictureRect();
  const qreal ratio = Ratio();
  return QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                device.height() / ratio)
      .toRect();
}

QImage FrameView::SurfaceRows(int top, int rows) const {
  const int w = surface_.width();
  if (surface_.pixels() == SurfacePixels::kXrgb32) {
    // The words are 0xFFRRGGBB, which is exactly what Format_RGB32 holds.
    if (static_cast<qsizetype>(surface_.xrgb().size()) < qsizetype{w} * (top + rows)) {
      return QImage();
    }
    return QImage(reinterpret_cast<const uchar*>(surface_.xrgb().data() + qsizetype{top} * w), w,
                  rows, qsizetype{w} * 4, QImage::Format_RGB32);
  }
  if (static_cast<qsizetype>(surface_.rgb().size()) < qsizetype{w} * (top + rows) * 3) {
    return QImage();
  }
  return QImage(surface_.rgb().data() + qsizetype{top} * w * 3, w, rows, qsizetype{w} * 3,
                QImage::Format_RGB888);
}

QImage FrameView::SurfaceImage() const {
  if (surface_.width() <= 0 || surface_.height() <= 0) return QImage();
  // A view of the surface's pixels, detached into an image of its own.
  return SurfaceRows(0, surface_.height()).copy();
}

// Window rows per strip of the picture that paint draws at a time. Qt's raster painter splits a
// drawing of 96 rows or more across its thread pool; for one frame, waking those threads costs
// more than the drawing itself, so the picture goes in strips below that.
int FrameView::RowsPerStrip(int scale) {
  constexpr int kWindowRows = 64;
  return std::max(1, kWindowRows / std::max(1, scale));
}

void FrameView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area(0, 0, width(), height());
  const int w = surface_.width();
  const int h = surface_.height();
  if (w <= 0 || h <= 0 || SurfaceRows(0, h).isNull()) {
    painter.fillRect(event->rect(), Qt::black);
    return;
  }
  // Each surface pixel becomes a whole block of device pixels: no smoothing, so a high-DPI screen
  // and the larger scales show it sharp. The painting is done in device pixels, so that a ratio
  // such as 1.5 cannot make the blocks 1 and 2 device pixels wide by turns.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const qreal ratio = Ratio();
  if (ratio != 1) painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
  const QRect deviceArea(QPoint(0, 0), (QSizeF(area.size()) * ratio).toSize() + QSize(1, 1));
  const QRegion damaged = ratio != 1 ? QRegion(deviceArea) : event->region();
  const QRect picture = DevicePictureRect();
  const int scale = DeviceScale();
  const int strip = RowsPerStrip(scale);
  for (int top = 0; top < h; top += strip) {
    const int rows = std::min(strip, h - top);
    const QRect target(picture.x(), picture.y() + top * scale, picture.width(), rows * scale);
    if (!damaged.intersects(target)) continue;
    painter.drawImage(target, SurfaceRows(top, rows));
  }
  if (!picture.contains(deviceArea)) {
    const QRegion rest = QRegion(deviceArea) - QRegion(picture);
    for (const QRect& r : rest) painter.fillRect(r, Qt::black);
  }
}

}  // namespace rkora::app
