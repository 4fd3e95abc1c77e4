/*
 * Works out window positions and a picture scale from Qt sizes and rectangles alone; KeptInside
 * treats each axis by itself through one shared helper.
 */
#include "app/window_placement.h"

#include <algorithm>

namespace rkora::app {

QPoint CentredIn(QSize frameSize, const QRect& area) {
  return QPoint(area.x() + (area.width() - frameSize.width()) / 2,
                area.y() + (area.height() - frameSize.height()) / 2);
}

namespace {

// One axis of KeptInside: the start of a span of `length` at `start`, moved inside
// [areaStart, areaStart + areaLength).
int KeptOnAxis(int start, int length, int areaStart, int areaLength) {
  const int areaEnd = areaStart + areaLength;
  // The end is pulled in before the start, so the start wins when both cannot fit: a span of 500
  // in [0, 400) goes to -100, then back to 0.
  if (start + length > areaEnd) start = areaEnd - length;
  return std::max(start, areaStart);
}

}  // namespace

QPoint KeptInside(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) return frame.topLeft();
  return QPoint(KeptOnAxis(frame.x(), frame.width(), area.x(), area.width()),
                KeptOnAxis(frame.y(), frame.height(), area.y(), area.height()));
}

int LargestWholeScale(QSize content, QSize room) {
  // Keeps the divisions below from dividing by zero.
  if (content.width() <= 0 || content.height() <= 0) return 1;
  const int across = room.width() / content.width();
  const int down = room.height() / content.height();
  // A room smaller than the content divides to 0, which becomes 1.
  return std::max(1, std::min(across, down));
}

}  // namespace rkora::app
