// The Palette pane: the 256 current colours as swatches, 16 to a row, with the index and RGB of
// the one under the mouse.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "driver/run_driver.h"

namespace rkora::app {

class PalettePane final : public QWidget {
  Q_OBJECT

 public:
  PalettePane(RunDriver& driver, QWidget* parent);

  void Refresh();
  // What the pane says about colour `index`, as it says it under the mouse.
  QString Describe(int index) const;
  // The colour index of the swatch at a point of the grid, or -1.
  int IndexAt(QPoint at) const;
  QWidget* grid() const;
  QLabel* info() const { return info_; }
  // The current colours as a GIMP palette, and as an indexed PNG strip of 256 x 1.
  bool ExportGimpPalette(const QString& path);
  bool ExportStrip(const QString& path);

 Q_SIGNALS:
  void Notice(const QString& text);

 private:
  class Grid;

  RunDriver& driver_;
  Grid* grid_;
  QLabel* info_;
};

}  // namespace rkora::app
