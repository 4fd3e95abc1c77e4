#include "app/position_bar.h"

#include <QtWidgets/QHBoxLayout>

namespace rkora::app {

PositionBar::PositionBar(QWidget* parent)
    : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this)), label_(new QLabel(this)) {
  setObjectName(QStringLiteral("Position"));
  slider_->setAccessibleName(QStringLiteral("Position"));
  slider_->setRange(0, 0);
  slider_->setSingleStep(1000);
  slider_->setPageStep(5000);
  slider_->setFocusPolicy(Qt::NoFocus);  // the keys belong to the scripts
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(slider_, 1);
  layout->addWidget(label_);
  label_->setText(TimeText(0) + QStringLiteral(" / ") + TimeText(0));
  // A drag seeks at every move; a click beside the handle, when the handle lands.
  connect(slider_, &QSlider::sliderMoved, this, [this](int ms) { Q_EMIT Sought(uint32_t(ms)); });
  connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
    if (action == QAbstractSlider::SliderMove) return;  // sliderMoved has it
    Q_EMIT Sought(static_cast<uint32_t>(slider_->sliderPosition()));
  });
}

void PositionBar::Show(uint32_t ms, uint32_t endMs) {
  endMs = std::max(endMs, ms);
  if (slider_->isSliderDown()) return;  // the user holds it
  const QSignalBlocker quiet(slider_);
  slider_->setRange(0, static_cast<int>(endMs));
  slider_->setValue(static_cast<int>(ms));
  label_->setText(TimeText(ms) + QStringLiteral(" / ") + TimeText(endMs));
}

QString PositionBar::TimeText(uint32_t ms) {
  return QStringLiteral("%1:%2.%3")
      .arg(ms / 60000)
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 100 % 10);
}

}  // namespace rkora::app
