// Where the main window goes on the desktop and how many screen pixels each picture pixel may
// take. Plain geometry, so that it can be checked without a display.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <optional>

namespace rkora::app {

// The top left of a window of `frameSize` (its frame included) centred in `area`, both halves
// truncated toward zero.
QPoint CentredIn(QSize frameSize, const QRect& area);

// The top left that keeps `frame` (the window with its frame) inside `area`: the same as now when
// it fits, otherwise moved just as far as needed. A window larger than the area keeps its top
// left corner on it, so that the title bar and the menu stay in reach.
QPoint KeptInside(const QRect& frame, const QRect& area);

// For a window placed before its frame was known (a window manager adds the frame once the window
// is shown): the top left of its inner geometry `inner` that keeps its `frame` inside `area`, as
// KeptInside moves it; nothing while the frame is not known yet (the same as the inner geometry).
std::optional<QPoint> FramedKeptInside(const QRect& inner, const QRect& frame, const QRect& area);

// Where a tool window (the inspector) goes beside the main window, both with their frames, inside
// `area` and never over the main window: on the side with room for `preferred` (right, then
// left, then below), else on the side with the most room, its size cut to that room. When no side
// has room for `minimum`, the main window moves to the area's left edge (`mainTopLeft`), and the
// tool goes to its right.
struct SidePlacement {
  QRect tool;
  QPoint mainTopLeft;
};
SidePlacement PlaceBeside(const QRect& main, const QRect& area, QSize preferred, QSize minimum);

// The largest whole number n >= 1 for which `content` times n fits in `room`.
int LargestWholeScale(QSize content, QSize room);

}  // namespace rkora::app
