// A row of controls that wraps onto further lines when the pane is too narrow for it, so that a
// pane's buttons stay in reach in a narrow debugger. Items with a stretch share the room left on
// their line, as in a box layout.
#pragma once

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>
#include <vector>

namespace rkora::app {

class FlowLayout final : public QLayout {
 public:
  FlowLayout() = default;
  ~FlowLayout() override;

  void addWidget(QWidget* widget, int stretch = 0);
  // Room that takes its share of what is left on its line, as the box layout's.
  void addStretch(int stretch = 1);

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item;
    int stretch;
  };
  // Lays the items out in `rect` (moving them when `apply`); the height the lines take.
  int Arrange(const QRect& rect, bool apply) const;
  int Spacing(Qt::Orientation orientation) const;

  std::vector<Entry> items_;
};

}  // namespace rkora::app
