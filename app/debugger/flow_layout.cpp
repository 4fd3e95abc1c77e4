/*
 * Places items from left to right and starts a new line when the next one would overrun the width.
 * Arrange does this both for measuring and for moving: heightForWidth runs it without touching the
 * items, setGeometry runs it with `apply`, so the height promised and the lines laid out follow
 * the same breaks. The items and their stretches sit in items_, and each change to that list
 * invalidates the layout so that Qt asks for sizes again.
 */
#include "app/debugger/flow_layout.h"

#include <QtWidgets/QStyle>
#include <algorithm>

namespace rkora::app {

namespace {

// A hidden widget takes no room; a stretch always may.
bool Skipped(const QLayoutItem* item) {
  // A spacer item reports itself as empty at all times, so without the widget test the stretches
  // would be dropped too.
  return item->widget() != nullptr && item->isEmpty();
}

}  // namespace

// The layout owns its items but not the widgets in them; an item given out by takeAt has left the
// list and is the caller's.
FlowLayout::~FlowLayout() {
  for (const Entry& entry : items_) delete entry.item;
}

void FlowLayout::addWidget(QWidget* widget, int stretch) {
  addChildWidget(widget);
  items_.push_back({new QWidgetItem(widget), stretch});
  invalidate();
}

void FlowLayout::addStretch(int stretch) {
  items_.push_back({new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), stretch});
  invalidate();
}

// Items that come in through Qt's own interface carry no stretch and keep to their own width.
void FlowLayout::addItem(QLayoutItem* item) {
  items_.push_back({item, 0});
  invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].item : nullptr;
}

// Ownership passes to the caller, and the items behind it move down by one index.
QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<size_t>(index)].item;
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

int FlowLayout::heightForWidth(int width) const {
  return Arrange(QRect(0, 0, width, 0), false);
}

// As narrow as its widest item: the others go onto lines of their own.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const Entry& entry : items_) {
    if (!Skipped(entry.item)) size = size.expandedTo(entry.item->minimumSize());
  }
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// Everything on one line.
QSize FlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  bool first = true;
  for (const Entry& entry : items_) {
    if (Skipped(entry.item)) continue;
    const QSize hint = entry.item->sizeHint();
    width += hint.width() + (first ? 0 : Spacing(Qt::Horizontal));
    height = std::max(height, hint.height());
    first = false;
  }
  const QMargins margins = contentsMargins();
  return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

// A spacing that is set serves both directions; otherwise the style is asked for each, and 6
// stands in without a parent or when the style answers with a negative number.
int FlowLayout::Spacing(Qt::Orientation orientation) const {
  if (spacing() >= 0) return spacing();
  const QWidget* parent = parentWidget();
  if (parent == nullptr) return 6;
  const QStyle::PixelMetric metric = orientation == Qt::Horizontal
                                         ? QStyle::PM_LayoutHorizontalSpacing
                                         : QStyle::PM_LayoutVerticalSpacing;
  const int spacing = parent->style()->pixelMetric(metric, nullptr, parent);
  return spacing >= 0 ? spacing : 6;
}

int FlowLayout::Arrange(const QRect& rect, bool apply) const {
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const int across = Spacing(Qt::Horizontal);
  const int down = Spacing(Qt::Vertical);
  // The items at their size hints (cut to the line where a hint is wider), line by line; then
  // the room left on each line goes to the items with a stretch.
  std::vector<const Entry*> line;
  int y = inner.top();
  int used = 0;
  const auto finishLine = [&] {
    if (line.empty()) return;
    int stretches = 0;
    int height = 0;
    for (const Entry* entry : line) {
      stretches += entry->stretch;
      height = std::max(height, entry->item->sizeHint().height());
    }
    const int spare = std::max(0, inner.width() - used);
    if (apply) {
      int x = inner.left();
      int given = 0;
      int stretchSeen = 0;
      for (const Entry* entry : line) {
        const int hint = std::min(entry->item->sizeHint().width(), inner.width());
        // The minimum wins over the cut to the line, so an item may reach past the right edge. The
        // width must be worked out as in the loop below, or `used` and `spare` would not match
        // what is placed.
        int width = std::max(hint, entry->item->minimumSize().width());
        if (entry->stretch > 0 && stretches > 0) {
          stretchSeen += entry->stretch;
          // Shares are taken from the running total so that rounding loses no pixel: 10 spare over
          // three stretches of 1 gives 3, 3 and 4.
          const int share = spare * stretchSeen / stretches - given;
          given += share;
          width += share;
        }
        entry->item->setGeometry(QRect(x, y, width, height));
        x += width + across;
      }
    }
    y += height + down;
    line.clear();
    used = 0;
  };
  for (const Entry& entry : items_) {
    if (Skipped(entry.item)) continue;
    const int width = std::max(std::min(entry.item->sizeHint().width(), inner.width()),
                               entry.item->minimumSize().width());
    const int needed = line.empty() ? width : used + across + width;
    // With 200 to fill, a gap of 6 and widths 90, 80 and 60, the second ends at 176 and the third
    // would end at 242, so it opens a new line.
    if (!line.empty() && needed > inner.width()) finishLine();
    used = line.empty() ? width : used + across + width;
    line.push_back(&entry);
  }
  finishLine();
  // Each finished line has added a gap below itself; the last one is taken off again. Two lines of
  // 24 with a gap of 6 give 60 - 6 = 54.
  const int height = y == inner.top() ? 0 : y - down - inner.top();
  const QMargins margins = contentsMargins();
  return height + margins.top() + margins.bottom();
}

}  // namespace rkora::app
