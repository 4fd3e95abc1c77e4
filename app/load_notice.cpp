/*
 * Builds one panel with a label and a close button, and reuses it for load reports and short
 * messages. Each sets the text first, then sizes, shows and raises the panel. A message starts the
 * single-shot timer and a report stops it; timer and button both end in Dismiss.
 */
#include "app/load_notice.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <algorithm>

namespace rkora::app {

namespace {

constexpr int kMargin = 6;
constexpr int kMaxLines = 8;  // a long report shows its first notes and how many more there are

}  // namespace

LoadNotice::LoadNotice(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("loadNotice"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
  label_ = new QLabel(this);
  label_->setWordWrap(true);
  // File names and notes are shown as they are, so a "<" in them must not be read as markup.
  label_->setTextFormat(Qt::PlainText);
  close_ = new QToolButton(this);
  close_->setText(QStringLiteral("\u00d7"));
  close_->setToolTip(tr("Dismiss"));
  close_->setFocusPolicy(Qt::NoFocus);
  close_->setAutoRaise(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->addWidget(label_, 1);
  layout->addWidget(close_, 0, Qt::AlignTop);
  connect(close_, &QToolButton::clicked, this, &LoadNotice::Dismiss);
  expiry_.setSingleShot(true);
  connect(&expiry_, &QTimer::timeout, this, &LoadNotice::Dismiss);
  hide();
}

void LoadNotice::ShowReport(const LoadReport& report, const QString& fileName) {
  if (report.empty()) {
    Dismiss();
    return;
  }
  QString text = tr("%1 loaded with repairs, and plays:").arg(fileName);
  // With 11 notes, 8 are listed and the last line counts 3 more.
  const int shown = std::min<int>(static_cast<int>(report.notes.size()), kMaxLines);
  for (int i = 0; i < shown; ++i) {
    text += QStringLiteral("\n\u2022 ") +
            QString::fromStdString(DescribeLoadNote(report.notes[static_cast<size_t>(i)]));
  }
  if (static_cast<int>(report.notes.size()) > shown) {
    text += QStringLiteral("\n") + tr("and %1 more").arg(report.notes.size() - shown);
  }
  // An earlier message's timer may still be running and would hide this report.
  expiry_.stop();
  label_->setText(text);
  Place();
  show();
  raise();
}

void LoadNotice::ShowMessage(const QString& text) {
  label_->setText(text);
  Place();
  show();
  raise();
  expiry_.start(kMessageMs);
}

void LoadNotice::Dismiss() {
  expiry_.stop();
  hide();
}

QString LoadNotice::text() const {
  return label_->text();
}

// Across the top of the parent, as wide as it is less the margins.
void LoadNotice::Place() {
  const QWidget* owner = parentWidget();
  // A parent 320 wide gives 308; one 200 wide gives 200, not 188.
  const int width = std::max(owner != nullptr ? owner->width() - 2 * kMargin : 0, 200);
  setFixedWidth(width);
  // The wrapped label's height depends on the width, so the width is fixed first.
  adjustSize();
  move(kMargin, kMargin);
}

}  // namespace rkora::app
