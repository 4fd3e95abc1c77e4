#include "app/window_placement.h"

#include <algorithm>
#include <array>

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

QRect InnerForFrame(const QRect& wanted, const QMargins& frame, const QRect& area, QSize minimum) {
  const QSize size = wanted.size().shrunkBy(frame).expandedTo(minimum);
  const QPoint outer = KeptInside(QRect(wanted.topLeft(), size.grownBy(frame)), area);
  return QRect(outer + QPoint(frame.left(), frame.top()), size);
}

namespace {

enum Side { kRight, kLeft, kBelow };

// The room on one side of `main` inside `area`, a gap away from it.
QRect RoomBeside(const QRect& main, const QRect& area, Side side) {
  constexpr int kGap = 8;
  switch (side) {
    case kRight:
      return QRect(QPoint(main.right() + 1 + kGap, area.top()), area.bottomRight());
    case kLeft:
      return QRect(area.topLeft(), QPoint(main.left() - 1 - kGap, area.bottom()));
    case kBelow:
      break;
  }
  return QRect(QPoint(area.left(), main.bottom() + 1 + kGap), area.bottomRight());
}

// The tool in the room on `side`: as large as preferred where it can be, next to the main window
// and level with it.
QRect ToolIn(const QRect& main, const QRect& area, Side side, QSize preferred) {
  const QRect room = RoomBeside(main, area, side);
  const QSize size = preferred.boundedTo(room.size());
  const auto along = [](int start, int length, int lo, int hi) {
    return std::max(lo, std::min(start, hi + 1 - length));
  };
  if (side == kBelow) {
    return QRect(QPoint(along(main.left(), size.width(), room.left(), room.right()), room.top()),
                 size);
  }
  const int x = side == kRight ? room.left() : room.right() + 1 - size.width();
  return QRect(QPoint(x, along(main.top(), size.height(), room.top(), room.bottom())), size);
}

}  // namespace

SidePlacement PlaceBeside(const QRect& main, const QRect& area, QSize preferred, QSize minimum) {
  const auto fits = [](QSize room, QSize size) {
    return room.width() >= size.width() && room.height() >= size.height();
  };
  for (Side side : {kRight, kLeft, kBelow}) {
    if (fits(RoomBeside(main, area, side).size(), preferred)) {
      return {ToolIn(main, area, side, preferred), main.topLeft()};
    }
  }
  // Of the sides with room for the minimum, the one where most of the preferred size fits.
  std::optional<Side> best;
  int64_t bestArea = -1;
  for (Side side : {kRight, kLeft, kBelow}) {
    const QSize room = RoomBeside(main, area, side).size();
    if (!fits(room, minimum)) continue;
    const QSize size = preferred.boundedTo(room);
    const int64_t shown = int64_t{size.width()} * size.height();
    if (shown > bestArea) {
      best = side;
      bestArea = shown;
    }
  }
  if (best) return {ToolIn(main, area, *best, preferred), main.topLeft()};
  // No room beside it: the main window goes to the left edge, the tool to its right.
  const QRect moved(
      QPoint(area.left(),
             std::max(area.top(), std::min(main.top(), area.bottom() + 1 - main.height()))),
      main.size());
  return {ToolIn(moved, area, kRight, preferred), moved.topLeft()};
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
