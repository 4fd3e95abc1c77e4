// The position bar under the picture: the run time of the play, from 0 to the run's end, and a
// slider that seeks.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QWidget>
#include <cstdint>

namespace rkora::app {

class PositionBar final : public QWidget {
  Q_OBJECT

 public:
  explicit PositionBar(QWidget* parent);

  // The play stands at `ms` of a run `endMs` long (as far as known).
  void Show(uint32_t ms, uint32_t endMs);
  QSlider* slider() const { return slider_; }
  QLabel* label() const { return label_; }

  // "m:ss.t"
  static QString TimeText(uint32_t ms);

 Q_SIGNALS:
  // The user moved the slider to `ms`.
  void Sought(uint32_t ms);

 private:
  QSlider* slider_;
  QLabel* label_;
};

}  // namespace rkora::app
