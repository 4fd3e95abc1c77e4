// The Frame buffer pane: all 640 x 600 pixels through the current colours, the eight views'
// source rectangles outlined and numbered, a zoom, and under the mouse the position, the colour
// index and its RGB. A click on a pixel names what last wrote it: the statement (line:column),
// the picture or rectangle, and the tick; the writes are recorded only while the pane is shown.
#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "app/debugger/pixel_provenance.h"
#include "driver/run_driver.h"

class QSpinBox;

namespace rkora::app {

// The indexed frame buffer with its 256 colours, as an image of 640 x 600.
QImage FrameBufferImage(const Player& player);

class ScriptPane;

class FrameBufferPane final : public QWidget {
  Q_OBJECT

 public:
  FrameBufferPane(RunDriver& driver, const ScriptPane& script, QWidget* parent);

  void Refresh();
  void SetZoom(int zoom);
  int zoom() const { return zoom_; }
  // What the pane says about frame buffer pixel (x, y), as it says it under the mouse.
  QString Describe(int x, int y) const;
  QLabel* info() const { return info_; }
  // What last wrote pixel (x, y), as a click on it says.
  QString DescribeWriter(int x, int y) const;
  // Says under the picture what last wrote pixel (x, y) (a click on it).
  void ShowWriter(int x, int y);
  QLabel* writer() const { return writer_; }
  const PixelProvenance& provenance() const { return provenance_; }
  // The frame buffer as an indexed PNG with the current colours.
  bool ExportPng(const QString& path);
  QWidget* canvas() const;
  const QImage& image() const { return image_; }

 Q_SIGNALS:
  // Where an export went, or why it did not.
  void Notice(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Canvas;

  RunDriver& driver_;
  const ScriptPane& script_;
  PixelProvenance provenance_;
  QImage image_;
  int zoom_ = 1;
  Canvas* canvas_;
  QSpinBox* zoomBox_;
  QLabel* info_;
  QLabel* writer_;
};

}  // namespace rkora::app
