// The Banks pane: every picture as a thumbnail, every palette record, and every sound with its
// kind, length and rate and a button that plays it.
//
// The thumbnails are drawn onto scratch buffers of their own with the current colours, never
// into the run's frame buffer, and only when asked (a new scenario, or the Redraw button): a
// bank of 1024 pictures takes a moment.
#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QWidget>
#include <functional>

#include "driver/run_driver.h"

namespace rkora {
class Picture;
}

namespace rkora::app {

// The pixels a picture writes when drawn at the frame buffer's top-left corner, cut to the
// rectangle around them, through `colours`; the pixels it skips inside it are grey. A picture
// that writes nothing gives a null image.
QImage PictureThumbnail(const Picture& picture, const ColourModel& colours);

class BanksPane final : public QWidget {
  Q_OBJECT

 public:
  // `sampleRate` gives the rate the wave device plays at.
  BanksPane(RunDriver& driver, std::function<uint32_t()> sampleRate, QWidget* parent);

  // Lists the banks anew: pictures (with their thumbnails), palettes, sounds.
  void Rebuild();
  // Rebuilds after a load.
  void Follow();

  QListWidget* pictures() const { return pictures_; }
  QTreeWidget* palettes() const { return palettes_; }
  QTableWidget* sounds() const { return sounds_; }

  // Exports: a picture as an indexed PNG (the current colours, what it skips transparent), a
  // palette record as a GIMP palette (a path ending in .gpl) or an indexed PNG strip, a sound as
  // a WAV file of its samples at the device's rate.
  bool ExportPicture(int index, const QString& path);
  bool ExportPalette(int index, const QString& path);
  bool ExportSound(int index, const QString& path);
  // The one selected in the list in front, asking where to.
  void ExportSelected();

 Q_SIGNALS:
  void Notice(const QString& text);

 private:
  void PlaySound(int index);

  RunDriver& driver_;
  std::function<uint32_t()> sampleRate_;
  QListWidget* pictures_;
  QTreeWidget* palettes_;
  QTableWidget* sounds_;
  QTabWidget* kinds_;
  uint64_t listedLoad_ = UINT64_MAX;  // the load whose banks are listed
};

}  // namespace rkora::app
