// Where the main window goes on the desktop and how many screen pixels each picture pixel may
// take. Plain geometry, so that it can be checked without a display.
#pragma once

#include <QtCore/QMargins>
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
// is shown, and a frame may differ from another window's): the geometry inside the frame, now
// that its margins `frame` are known, that gives the whole window the place `wanted`, moved
// inside `area` as KeptInside moves it. Never smaller than `minimum`.
QRect InnerForFrame(const QRect& wanted, const QMargins& frame, const QRect& area, QSize minimum);

// Where a tool window (the debugger) goes beside the main window, both with their frames, inside
// `area` and never over the main window: on the side with room for `preferred` (right, then
// left, then below), else on the side with room for `minimum` where most of `preferred` fits, its
// size cut to that room. When no side has room for `minimum`, the main window moves to the
// area's left edge (`mainTopLeft`), and the tool goes to its right.
struct SidePlacement {
  QRect tool;
  QPoint mainTopLeft;
};
SidePlacement PlaceBeside(const QRect& main, const QRect& area, QSize preferred, QSize minimum);

// The largest whole number n >= 1 for which `content` times n fits in `room`.
int LargestWholeScale(QSize content, QSize room);

}  // namespace rkora::app
